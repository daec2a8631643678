#include "cli/ToleranceCommand.h"
#include "cli/ToleranceCommandLine.h"

#include "cli/CliRequest.h"
#include "cli/OutputFile.h"
#include "cli/OutputPart.h"
#include "cli/PlotOutputPart.h"
#include "cli/ProgressBar.h"
#include "cli/RunOutcome.h"
#include "fit/FitLimits.h"
#include "paint/PictureFile.h"
#include "plot/TolerancePlot.h"
#include "text/NumberText.h"
#include "text/ParameterText.h"

#include <QChart>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace taper {

namespace {

// Whole numbers a seed may be: those a double and a JSON reader hold exactly.
constexpr long long maxToleranceSeed = (1LL << 53) - 1;

const char* const followers[] = {"samples", "seed", "tolerance-samples", "plot-tolerance"};

// --samples, --seed: the counts of the study.
QString parseCounts(const QCommandLineParser& parser, ToleranceRequest& t)
{
    if (parser.isSet(QStringLiteral("samples"))) {
        const QString text = parser.value(QStringLiteral("samples"));
        const auto n = wholeIn(text);
        if (!n || *n < 2 || std::size_t(*n) > maxToleranceSamples)
            return QStringLiteral("--samples: '%1' is not a whole number from 2 to %2")
                .arg(text)
                .arg(maxToleranceSamples);
        t.samples = std::size_t(*n);
    }
    if (parser.isSet(QStringLiteral("seed"))) {
        const QString text = parser.value(QStringLiteral("seed"));
        const auto s = wholeIn(text);
        if (!s || *s < 0 || *s > maxToleranceSeed)
            return QStringLiteral("--seed: '%1' is not a whole number from 0 to %2")
                .arg(text)
                .arg(maxToleranceSeed);
        t.seed = std::uint64_t(*s);
    }
    return {};
}

// --tolerance-samples, --plot-tolerance and the plot's --size.
QString parseFiles(const QCommandLineParser& parser, QSize size, ToleranceRequest& t)
{
    if (parser.isSet(QStringLiteral("tolerance-samples"))) {
        t.samplesPath = parser.value(QStringLiteral("tolerance-samples"));
        if (t.samplesPath.isEmpty())
            return QStringLiteral("--tolerance-samples: needs a file name, or - for standard output");
    }
    if (parser.isSet(QStringLiteral("plot-tolerance"))) {
        t.plotPath = parser.value(QStringLiteral("plot-tolerance"));
        if (!pictureFormatFor(t.plotPath))
            return QStringLiteral("--plot-tolerance: '%1' does not end in .png or .svg").arg(t.plotPath);
        if (parser.isSet(QStringLiteral("size"))) {
            t.plotSize = size;
            if (const QString why = validatePlotSize(size); !why.isEmpty())
                return QStringLiteral("--size: the %1 (with --plot-tolerance)").arg(why);
        }
    }
    return {};
}

}  // namespace

QString parseTolerance(const QCommandLineParser& parser, CliRequest& req)
{
    ToleranceRequest& t = req.tolerance;
    if (!parser.isSet(QStringLiteral("tolerance"))) {
        for (const char* name : followers)
            if (parser.isSet(QLatin1String(name)))
                return QStringLiteral("--%1 goes with --tolerance; give it too").arg(QLatin1String(name));
        return {};
    }
    const QString text = parser.value(QStringLiteral("tolerance"));
    std::string why;
    if (!parseToleranceSpreads(text.toStdString(), t.spreads, why))
        return QStringLiteral("--tolerance %1: %2").arg(text, utf8(why));
    for (const ToleranceSpread& s : t.spreads)
        if (req.heat.replacesPolynomial() && s.parameter >= parameterAt("L0") && s.parameter <= parameterAt("L5"))
            return QStringLiteral("--tolerance %1: %2 replaces the polynomial L0 to L5").arg(text, req.heatTableWords());
    if (const std::string problem = toleranceProblem(t.spreads, req.values); !problem.empty())
        return QStringLiteral("--tolerance %1: %2").arg(text, utf8(problem));
    if (QString error = parseCounts(parser, t); !error.isEmpty())
        return error;
    return parseFiles(parser, req.outlineSize, t);
}

std::string studyTolerance(const CliRequest& request, RunOutcome& run, bool progress)
{
    const ToleranceRequest& t = request.tolerance;
    ToleranceStudy study;
    TolerancePlan& plan = study.plan;
    plan.nominal = run.values;
    plan.spreads = t.spreads;
    plan.seed = t.seed;
    plan.samples = t.samples;
    plan.engine = run.draw.engine.kind;
    plan.heat = run.draw.heat;
    plan.fiber = toOptics(request.optics);
    plan.model = request.opticsOutputs.model;
    plan.factor = request.opticsOutputs.factor;
    plan.transmissionModes = request.transmission.asked() ? request.transmission.modes : 0;
    // A searched or fitted draw is the nominal one: its values are checked anew.
    if (const std::string problem = toleranceProblem(plan.spreads, plan.nominal); !problem.empty())
        return "--tolerance around the draw found: " + problem;
    prepareTolerance(plan);
    std::optional<ProgressBar> bar;
    if (progress)
        bar.emplace(stderr, plan.samples, "samples");
    const int threads = request.jobs > 0 ? request.jobs : std::max(1, QThread::idealThreadCount());
    try {
        study.samples = runTolerance(plan, 0, plan.samples, threads, [&bar](std::size_t done) {
            if (bar)
                bar->update(done);
        });
    } catch (const std::runtime_error& e) {
        return std::string("the tolerance study failed at ") + e.what();
    }
    if (bar)
        bar->finish();
    study.summary = summarizeTolerance(plan, study.samples);
    run.tolerance = std::move(study);
    return {};
}

namespace {

std::string parameterName(const ToleranceSpread& s)
{
    return std::string(parameterTable[std::size_t(s.parameter)].name);
}

// "laserpower 2 % (sd 0.06 W)" or "L0 sd 0.1 mm".
std::string spreadText(const ToleranceSpread& s, const FormValues& nominal)
{
    const std::string_view unit = parameterTable[std::size_t(s.parameter)].unit;
    std::string sd = "sd " + significantNumber(s.sigma(nominal)) + (unit.empty() ? "" : " ")
                     + std::string(unit);
    if (s.relative)
        return parameterName(s) + " " + shortestNumber(100 * s.spread) + " % (" + sd + ")";
    return parameterName(s) + " " + sd;
}

std::string padded(std::string s, std::size_t width)
{
    if (s.size() < width)
        s.resize(width, ' ');
    else
        s += ' ';
    return s;
}

// Who moves a figure most: "laserpower (rank correlation 0.998)"; "none"
// when the figure or every varied parameter stands still.
std::string strongestText(const ToleranceStudy& study, const ToleranceStatistics& s)
{
    if (s.strongest < 0)
        return "none: it does not move";
    return parameterName(study.plan.spreads[std::size_t(s.strongest)]) + " (rank correlation "
           + significantNumber(s.rankCorrelation[std::size_t(s.strongest)], 3) + ")";
}

}  // namespace

std::string toleranceLines(const ToleranceStudy& study)
{
    const TolerancePlan& plan = study.plan;
    std::string out = "Tolerance: " + std::to_string(study.samples.size()) + " samples (seed "
                      + std::to_string(plan.seed) + ") of ";
    for (std::size_t k = 0; k < plan.spreads.size(); ++k)
        out += (k ? ", " : "") + spreadText(plan.spreads[k], plan.nominal);
    out += "\n";
    constexpr std::size_t labelWidth = 30, numberWidth = 13;
    out += padded("  figure", labelWidth);
    for (const char* head : {"mean", "sd", "5 %", "50 %", "95 %"})
        out += padded(head, numberWidth);
    out += "moved most by\n";
    for (int f = 0; f < toleranceFigureCount; ++f) {
        if (!study.summary.reported[std::size_t(f)])
            continue;
        const ToleranceFigureInfo& info = toleranceFigureInfo[std::size_t(f)];
        const ToleranceStatistics& s = study.summary.figures[std::size_t(f)];
        const std::string unit = *info.unit ? std::string(" [") + info.unit + "]" : std::string();
        out += padded("  " + std::string(info.label) + unit, labelWidth);
        for (const double v : {s.mean, s.std, s.p5, s.p50, s.p95})
            out += padded(significantNumber(v), numberWidth);
        out += strongestText(study, s);
        if (s.finite < study.samples.size())
            out += "; " + std::to_string(study.samples.size() - s.finite) + " samples without it";
        out += "\n";
    }
    return out;
}

std::string toleranceCsv(const ToleranceStudy& study)
{
    const TolerancePlan& plan = study.plan;
    const bool transmission = study.summary.reported[transmissionFigure];
    std::string out = "sample";
    for (const ToleranceSpread& s : plan.spreads)
        (out += ',') += parameterName(s);
    for (int f = 0; f < toleranceFigureCount; ++f)
        if (f != transmissionFigure || transmission)
            out += std::string(",") + toleranceFigureInfo[std::size_t(f)].column;
    out += "\n";
    for (std::size_t i = 0; i < study.samples.size(); ++i) {
        const ToleranceSample& sample = study.samples[i];
        out += std::to_string(i);
        for (const ToleranceSpread& s : plan.spreads)
            (out += ',') += shortestNumber(sample.values[std::size_t(s.parameter)]);
        for (int f = 0; f < toleranceFigureCount; ++f)
            if (f != transmissionFigure || transmission)
                (out += ',') += shortestNumber(sample.figures[std::size_t(f)]);
        out += "\n";
    }
    return out;
}

Json toleranceJson(const ToleranceStudy& study)
{
    const TolerancePlan& plan = study.plan;
    Json json;
    json["samples"] = study.samples.size();
    json["seed"] = plan.seed;
    Json spreads = Json::array();
    for (const ToleranceSpread& s : plan.spreads)
        spreads.push_back({{"name", parameterName(s)},
                           {"sd", s.sigma(plan.nominal)},
                           {"relative", s.relative ? Json(s.spread) : Json(nullptr)}});
    json["spreads"] = spreads;
    Json figures;
    for (int f = 0; f < toleranceFigureCount; ++f) {
        if (!study.summary.reported[std::size_t(f)])
            continue;
        const ToleranceStatistics& s = study.summary.figures[std::size_t(f)];
        Json figure{{"finite", s.finite}, {"mean", s.mean}, {"sd", s.std},
                    {"p5", s.p5},         {"p50", s.p50},   {"p95", s.p95}};
        Json rho;
        for (std::size_t k = 0; k < plan.spreads.size(); ++k)
            rho[parameterName(plan.spreads[k])] = s.rankCorrelation[k];
        figure["rank_correlation"] = rho;
        figure["moved_most_by"] =
            s.strongest < 0 ? Json(nullptr) : Json(parameterName(plan.spreads[std::size_t(s.strongest)]));
        figures[toleranceFigureInfo[std::size_t(f)].column] = figure;
    }
    json["figures"] = figures;
    return json;
}

namespace {

// The percentiles of one figure in percent away from its median.
ToleranceBox boxOf(const ToleranceStudy& study, int figure)
{
    std::vector<double> v;
    for (const ToleranceSample& s : study.samples)
        if (std::isfinite(s.figures[std::size_t(figure)]))
            v.push_back(s.figures[std::size_t(figure)]);
    std::sort(v.begin(), v.end());
    const double median = percentileOfSorted(v, 0.5);
    auto at = [&](double p) { return 100 * (percentileOfSorted(v, p) / median - 1); };
    return {QString::fromLatin1(toleranceFigureInfo[std::size_t(figure)].label),
            at(0.05), at(0.25), at(0.5), at(0.75), at(0.95)};
}

class ToleranceOutput final : public OutputPart {
public:
    bool asked(const CliRequest& request) const override { return request.tolerance.asked(); }
    bool needsTolerance() const override { return true; }
    void addJson(const CliRequest&, const RunOutcome& run, Json& report) const override
    {
        report["tolerance"] = toleranceJson(*run.tolerance);
    }
    void addLines(const CliRequest&, const RunOutcome& run, std::string&,
                  std::string& after) const override
    {
        after += toleranceLines(*run.tolerance);
    }
};

class ToleranceSamplesOutput final : public OutputPart {
public:
    QString option() const override { return QStringLiteral("--tolerance-samples"); }
    QString path(const CliRequest& request) const override { return request.tolerance.samplesPath; }
    bool needsTolerance() const override { return true; }
    std::string noun() const override { return "tolerance samples"; }
    bool render(const CliRequest&, const RunOutcome& run, QByteArray& out, QString&) const override
    {
        out = QByteArray::fromStdString(toleranceCsv(*run.tolerance));
        return true;
    }
};

class TolerancePlotOutput final : public PlotOutputPart {
public:
    QString option() const override { return QStringLiteral("--plot-tolerance"); }
    QString path(const CliRequest& request) const override { return request.tolerance.plotPath; }
    bool needsTolerance() const override { return true; }
    std::string noun() const override { return "tolerance plot"; }

protected:
    std::unique_ptr<QChart> chart(const CliRequest&, const RunOutcome& run) const override
    {
        const ToleranceStudy& study = *run.tolerance;
        std::vector<ToleranceBox> boxes;
        for (int f = 0; f < toleranceFigureCount; ++f)
            if (study.summary.reported[std::size_t(f)])
                boxes.push_back(boxOf(study, f));
        std::string title = std::to_string(study.samples.size()) + " samples of ";
        for (std::size_t k = 0; k < study.plan.spreads.size(); ++k)
            title += (k ? ", " : "") + spreadText(study.plan.spreads[k], study.plan.nominal);
        return toleranceChart(boxes, utf8(title));
    }
    QSize plotSize(const CliRequest& request) const override { return request.tolerance.plotSize; }
};

}  // namespace

const OutputPart& toleranceOutput()
{
    return onePart<ToleranceOutput>();
}

const OutputPart& toleranceSamplesOutput()
{
    return onePart<ToleranceSamplesOutput>();
}

const OutputPart& tolerancePlotOutput()
{
    return onePart<TolerancePlotOutput>();
}

const OptionTable& toleranceOptions()
{
    static const OptionTable rows = {
        {.name = "tolerance",
         .valueName = "NAME=SD[,NAME=SD...]",
         .help = QStringLiteral(
                     "How sure the draw is: draws it again --samples times\n"
                     "with each parameter NAME drawn from a normal around its\n"
                     "value, SD its standard deviation in the parameter's\n"
                     "unit, or a percentage of the value (2%). Adds a table\n"
                     "after the results: for the waist diameter, taper\n"
                     "length, steepest angle, peak temperature, worst\n"
                     "adiabaticity ratio (of --adiabaticity's modes and\n"
                     "factor) and, with --transmission, the transmission:\n"
                     "mean, standard deviation, 5/50/95 % percentiles and the\n"
                     "parameter that moves it most (largest Spearman rank\n"
                     "correlation). With --json: \"tolerance\". A spread that\n"
                     "would leave a parameter's range in more than %1 % of\n"
                     "the samples is refused; a value drawn outside it is\n"
                     "drawn again. Samples run on every core (--jobs).")
                     .arg(latin1(shortestNumber(100 * maxOutsideShare))),
         .flags = singleRun | needsDraw},
        {.name = "samples",
         .valueName = "N",
         .help = QStringLiteral("Draws of the study, 2 to %1 (default %2).")
                     .arg(maxToleranceSamples)
                     .arg(defaultToleranceSamples)},
        {.name = "seed",
         .valueName = "S",
         .help = QStringLiteral("Seeds the study's random draws (default %1): sample i\n"
                                "depends on S and i alone, so the same S gives the same\n"
                                "samples on any number of threads, and in Python.")
                     .arg(defaultToleranceSeed)},
        {.name = "tolerance-samples",
         .valueName = "FILE",
         .help = QStringLiteral("CSV of the samples: sample (from 0), each varied\n"
                                "parameter (form units), then waist_diameter_um,\n"
                                "taper_length_um, steepest_angle_mrad, peak_temp_k,\n"
                                "worst_adiabaticity_ratio (and transmission). FILE -\n"
                                "writes it to standard output instead of the results."),
         .flags = singleRun | needsDraw,
         .stdoutConflict = "--tolerance-samples - takes standard output; it does not go with %1 "
                           "(write the samples to a file)"},
        {.name = "plot-tolerance",
         .valueName = "FILE",
         .help = QStringLiteral("Plots the spread of each figure as a box (5, 25, 50,\n"
                                "75 and 95 % of the samples) in percent away from its\n"
                                "median."),
         .flags = singleRun | needsDraw | picture},
    };
    return rows;
}

}  // namespace taper
