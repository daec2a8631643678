#include "cli/OpticsCommand.h"

#include "cli/CliRequest.h"
#include "cli/ExitStatus.h"
#include "cli/OptionTable.h"
#include "cli/OutputFile.h"
#include "cli/OutputPart.h"
#include "cli/PlotOutputPart.h"
#include "cli/SweepColumn.h"
#include "cli/WordOption.h"
#include "optics/ModeSolver.h"
#include "optics/OpticsWords.h"
#include "plot/AdiabaticityPlot.h"
#include "plot/ProfilePlot.h"
#include "text/ParameterText.h"

#include <QChart>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace taper {

namespace {

// The manual's text before the optics options.
constexpr const char* opticsText = R"(Optics
  The light in the taper: the fundamental mode and the next mode of its
  symmetry, solved exactly for the three-layer guide (core, cladding,
  outside) that the fiber becomes where its outer radius is r. The vector
  model (default) gives the hybrid modes HE11 and HE12, the scalar model the
  weakly guiding LP01 and LP02. The core keeps its share of the cladding: at
  radius r its radius is core-radius x r / r0. These outputs use the optics
  parameters above, which must then satisfy n-core >= n-cladding >
  n-outside and core-radius < r0. The m-th mode is counted, not searched
  for: LP0m is where the scalar field has m - 1 radial zeros, HE1m the
  m-th hybrid root that is HE rather than EH. Where the second mode is cut
  off, its index is taken as n-outside (the limit then uses n_eff_1 -
  n-outside). A radius so thin that the fundamental's index lies within
  rounding of n-outside is refused (--modes: exit status 2).

)";

}  // namespace

const char* modeModelName(ModeModel model)
{
    return wordOf(modeModelWords, model);
}

QString OpticsOptions::parseChoices(const QCommandLineParser& parser, OpticsRequest& o) const
{
    if (const QString error = readWordOption(parser, modeModel, "a mode model", modeModelWords, o.model);
        !error.isEmpty())
        return error;
    if (parser.isSet(factor)) {
        const QString text = parser.value(factor);
        const auto v = finiteIn(text);
        if (!v || !(*v > 0))
            return QStringLiteral("--adiabatic-factor: '%1' is not a positive number").arg(text);
        o.factor = *v;
    }
    return {};
}

QString OpticsOptions::parseModes(const QCommandLineParser& parser, double r0, OpticsRequest& o) const
{
    if (!parser.isSet(modes))
        return {};
    for (const QString& item : parser.value(modes).split(QLatin1Char(','))) {
        const auto v = finiteIn(item);
        if (!v || !(*v > 0) || *v > largestFiberRadius(r0))
            return QStringLiteral("--modes: '%1' is not an outer radius above 0 and at most "
                                  "r0 = %2 [um]")
                .arg(item, latin1(fixedNumber(r0)));
        o.modeRadii.push_back(*v);
    }
    return {};
}

QString OpticsOptions::parseFiles(const QCommandLineParser& parser, QSize size, OpticsRequest& o) const
{
    if (parser.isSet(adiabaticity)) {
        o.adiabaticityPath = parser.value(adiabaticity);
        if (o.adiabaticityPath.isEmpty())
            return QStringLiteral("--adiabaticity: needs a file name, or - for standard output");
    }
    const std::pair<const QCommandLineOption*, QString*> plots[] = {
        {&plotAdiabaticity, &o.adiabaticityPlotPath}, {&plotProfile, &o.profilePlotPath}};
    for (const auto& [option, path] : plots) {
        if (!parser.isSet(*option))
            continue;
        *path = parser.value(*option);
        if (!pictureFormatFor(*path))
            return QStringLiteral("--%1: '%2' does not end in .png or .svg")
                .arg(option->names().first(), *path);
    }
    if (parser.isSet(QStringLiteral("size")) && o.plotsAsked()) {
        o.plotSize = size;
        const QString why = validatePlotSize(o.plotSize);
        if (!why.isEmpty())
            return QStringLiteral("--size: the %1 (with --plot-adiabaticity or --plot-profile)")
                .arg(why);
    }
    return {};
}

QString OpticsOptions::parseNeeds(const QCommandLineParser& parser, const OpticsRequest& o) const
{
    if (parser.isSet(modeModel) && !o.opticsAsked())
        return QStringLiteral("--mode-model chooses the modes of --modes, --adiabaticity and "
                              "--plot-adiabaticity; give one of them");
    if (parser.isSet(factor) && !o.adiabaticityAsked())
        return QStringLiteral("--adiabatic-factor sets F of --adiabaticity and "
                              "--plot-adiabaticity; give one of them");
    return {};
}

namespace {

// The fiber must be solvable at every r0 that runs: the one given and each
// of a sweep over r0. Empty, or why not.
QString checkFiber(const CliRequest& req)
{
    std::vector<double> radii{r0_um(req.values)};
    for (const SweepAxis& a : req.sweeps)
        if (a.parameter == parameterAt("r0"))
            for (const double v : a.values) {
                FormValues point = req.values;
                point[a.parameter] = v;
                radii.push_back(r0_um(point));
            }
    const FiberOptics fiber = toOptics(req.optics);
    // The untapered fiber itself must guide a mode that can be told apart.
    for (const double r : radii)
        if (const std::string why = fiberFault(fiber, r, req.opticsOutputs.model); !why.empty())
            return latin1(why);
    return {};
}

}  // namespace

QString OpticsOptions::parse(const QCommandLineParser& parser, CliRequest& req) const
{
    OpticsRequest& o = req.opticsOutputs;
    const double r0 = r0_um(req.values);
    QString error = parseChoices(parser, o);
    if (error.isEmpty())
        error = parseModes(parser, r0, o);
    if (error.isEmpty())
        error = parseFiles(parser, req.outlineSize, o);
    if (error.isEmpty())
        error = parseNeeds(parser, o);
    if (error.isEmpty() && o.opticsAsked())
        error = checkFiber(req);
    return error;
}

const OptionTable& opticsOptions()
{
    static const OptionTable rows = {
        {.name = "modes",
         .valueName = "R[,R...]",
         .help = QStringLiteral("For each outer radius R in um (above 0, at most r0,\n"
                                "or a part in 10^9 above it as taper-sim prints r0),\n"
                                "without a draw: CSV with the header\n"
                                "radius_um,n_eff_1,n_eff_2,beat_length_um, the beat\n"
                                "length being wavelength / (n_eff_1 - n_eff_2). Where\n"
                                "the second mode is cut off, n_eff_2 and beat_length_um\n"
                                "are empty. With --json: \"parameters\" (r0 and the\n"
                                "optics), \"model\" and a \"modes\" array of objects with\n"
                                "those keys (null where cut off).")},
        {.name = "adiabaticity",
         .valueName = "FILE",
         .help = QStringLiteral("The length-scale criterion along the drawn profile:\n"
                                "CSV with the header index,z_um,radius_um,\n"
                                "slope_mrad,angle_mrad,limit_mrad,ratio (one line) and\n"
                                "a row per segment 1 to n-1. z_um is the segment's\n"
                                "centre from the outer end; slope_mrad the raw slope\n"
                                "from the segment before; angle_mrad the local half\n"
                                "angle, the slope of the profile from a quarter beat\n"
                                "length before the segment to a quarter beat length\n"
                                "after it (at least a segment each way); limit_mrad the\n"
                                "length-scale limit r (n_eff_1 - n_eff_2) / wavelength;\n"
                                "ratio = |angle| / limit. The taper is adiabatic where\n"
                                "the ratio stays below F everywhere. Adds the line\n"
                                "\"Adiabaticity: worst ratio ... at radius ... [um]\" to\n"
                                "the results (with --json: \"adiabaticity\" with model,\n"
                                "factor, worst_ratio, z_um, radius_um,\n"
                                "max_local_angle_mrad and adiabatic, and the optics in\n"
                                "\"parameters\"). FILE - writes the table to standard\n"
                                "output instead of the results. With --sweep, give\n"
                                "--adiabaticity - : each row gains the column\n"
                                "%1 instead.")
                     .arg(QLatin1String(adiabaticityColumn)),
         .flags = needsDraw,
         .stdoutConflict = "--adiabaticity - takes standard output; it does not go with %1 (write "
                           "the table to a file)",
         .sweepColumn = adiabaticityColumn},
        {.name = "plot-adiabaticity",
         .valueName = "FILE",
         .help = QStringLiteral("Plots the local angle against the radius on log-log\n"
                                "axes under the limit (and F times it), as PNG or SVG by\n"
                                "the extension of FILE."),
         .flags = singleRun | needsDraw | picture},
        {.name = "plot-profile",
         .valueName = "FILE",
         .help = QStringLiteral("Plots the radius and temperature of the drawn profile\n"
                                "against z, as PNG or SVG.\n"
                                "--size sets the size of both plots too: each side %1\n"
                                "to %2 pixels (default %3x%4).")
                     .arg(minPlotSide)
                     .arg(maxPlotSide)
                     .arg(defaultPlotSize.width())
                     .arg(defaultPlotSize.height()),
         .flags = singleRun | needsDraw | picture},
        {.name = "mode-model",
         .valueName = "NAME",
         .help = QStringLiteral("vector (default) or scalar.")},
        {.name = "adiabatic-factor",
         .valueName = "F",
         .help = QStringLiteral("The criterion's F, above 0 (default 1): adiabatic\n"
                                "where angle < F x limit.")},
    };
    return rows;
}

QString opticsManual()
{
    return QLatin1String(opticsText) + manualRows(opticsOptions());
}

int runModes(const CliRequest& request)
{
    const OpticsRequest& o = request.opticsOutputs;
    std::vector<ModePair> pairs;
    try {
        pairs = solveModes(toOptics(request.optics), r0_um(request.values), o.model, o.modeRadii);
    } catch (const std::domain_error& e) {  // a radius too thin to solve
        printError(std::string("--modes: ") + e.what());
        return exit_usage;
    } catch (const std::exception& e) {  // the parameters were checked: not expected
        printError(e.what());
        return exit_failed;
    }
    std::string out;
    if (request.json) {
        Json report;
        Json& parameters = report["parameters"] = Json::object();
        constexpr int r0 = parameterAt("r0");
        parameters[std::string(parameterTable[r0].name)] = request.values[r0];
        addOpticsParameters(parameters, request.optics);
        report["model"] = modeModelName(o.model);
        Json& modes = report["modes"] = Json::array();
        for (const ModePair& p : pairs)
            modes.push_back(
                {{"radius_um", p.radius_um},
                 {"n_eff_1", p.nEff1},
                 {"n_eff_2", p.secondGuided ? Json(p.nEff2) : Json(nullptr)},
                 {"beat_length_um", p.secondGuided ? Json(p.beatLength_um) : Json(nullptr)}});
        out = jsonText(report);
    } else {
        out = "radius_um,n_eff_1,n_eff_2,beat_length_um\n";
        for (const ModePair& p : pairs) {
            out += shortestNumber(p.radius_um) + ',' + shortestNumber(p.nEff1) + ',';
            if (p.secondGuided)
                out += shortestNumber(p.nEff2) + ',' + shortestNumber(p.beatLength_um);
            else
                out += ',';
            out += '\n';
        }
    }
    writeStdout(out);
    return flushStdout() ? exit_ok : exit_output_failed;
}

AdiabaticityOutcome adiabaticityOf(const CliRequest& request, const FormValues& values,
                                   const SimulationResult& result)
{
    const OpticsRequest& o = request.opticsOutputs;
    AdiabaticityOutcome outcome;
    try {
        outcome.report =
            profileAdiabaticity(result.profile, toOptics(request.optics), r0_um(values), o.model, o.factor);
    } catch (const std::invalid_argument& e) {  // a profile or factor the criterion refuses
        outcome.error = e.what();
    }
    return outcome;
}

std::string adiabaticityLine(const AdiabaticityReport& report, ModeModel model)
{
    const AdiabaticitySummary& s = report.summary;
    return "Adiabaticity: worst ratio " + significantNumber(s.worstRatio, 3) + " at radius "
           + significantNumber(s.worstRadius_um, 3) + " [um] (factor " + significantNumber(s.factor, 6)
           + ", " + modeModelName(model) + " modes)"
           + (s.unresolved > 0
                  ? "; not adiabatic: " + std::to_string(s.unresolved) + " segments too thin to solve"
                  : std::string())
           + "\n";
}

Json adiabaticityJson(const AdiabaticityReport& report, ModeModel model)
{
    const AdiabaticitySummary& s = report.summary;
    return {{"model", modeModelName(model)},       {"factor", s.factor},
            {"worst_ratio", s.worstRatio},         {"z_um", s.worstZ_um},
            {"radius_um", s.worstRadius_um},       {"max_local_angle_mrad", s.maxLocalAngle_mrad},
            {"unresolved_segments", s.unresolved}, {"adiabatic", s.adiabatic}};
}

namespace {

class AdiabaticitySweepColumn final : public SweepColumn {
public:
    const char* name() const override { return adiabaticityColumn; }
    bool asked(const CliRequest& request) const override
    {
        return request.opticsOutputs.adiabaticityAsked();
    }
    std::string cell(const CliRequest& request, const FormValues& values,
                     const SimulationResult& result) const override
    {
        const AdiabaticityOutcome a = adiabaticityOf(request, values, result);
        return ',' + shortestNumber(a.report ? a.report->summary.worstRatio : std::nan(""));
    }
};

class AdiabaticityTableOutput final : public OutputPart {
public:
    QString option() const override { return QStringLiteral("--adiabaticity"); }
    QString path(const CliRequest& request) const override
    {
        return request.opticsOutputs.adiabaticityPath;
    }
    bool needsAdiabaticity() const override { return true; }
    std::string noun() const override { return "adiabaticity"; }
    bool render(const CliRequest&, const RunOutcome& run, QByteArray& out, QString&) const override
    {
        out = QByteArray::fromStdString(adiabaticityCsv(*run.adiabaticity));
        return true;
    }
};

class AdiabaticityPlotOutput final : public PlotOutputPart {
public:
    QString option() const override { return QStringLiteral("--plot-adiabaticity"); }
    QString path(const CliRequest& request) const override
    {
        return request.opticsOutputs.adiabaticityPlotPath;
    }
    bool needsAdiabaticity() const override { return true; }
    std::string noun() const override { return "adiabaticity plot"; }

protected:
    std::unique_ptr<QChart> chart(const CliRequest& request, const RunOutcome& run) const override
    {
        return adiabaticityChart(*run.adiabaticity, {request.opticsOutputs.model, true});
    }
    QSize plotSize(const CliRequest& request) const override { return request.opticsOutputs.plotSize; }
};

class ProfilePlotOutput final : public PlotOutputPart {
public:
    QString option() const override { return QStringLiteral("--plot-profile"); }
    QString path(const CliRequest& request) const override
    {
        return request.opticsOutputs.profilePlotPath;
    }
    std::string noun() const override { return "profile plot"; }

protected:
    // Throws std::invalid_argument for a profile the plot cannot show.
    std::unique_ptr<QChart> chart(const CliRequest&, const RunOutcome& run) const override
    {
        std::vector<double> z, radius, temperature;
        double at = 0;  // where the segment starts, um from the outer end
        for (const Segment& s : run.result.profile) {
            z.push_back(at);
            radius.push_back(s.radius);
            temperature.push_back(s.temperature);
            at += s.length;
        }
        return profileChart(z, radius, temperature);
    }
    QSize plotSize(const CliRequest& request) const override { return request.opticsOutputs.plotSize; }
};

// The criterion's summary: a result line, and a JSON member with the
// optics among the parameters.
class AdiabaticityOutput final : public OutputPart {
public:
    bool asked(const CliRequest& request) const override
    {
        return request.opticsOutputs.adiabaticityAsked();
    }
    bool needsAdiabaticity() const override { return true; }
    void addJson(const CliRequest& request, const RunOutcome& run, Json& report) const override
    {
        addOpticsParameters(report["parameters"], request.optics);
        report["adiabaticity"] = adiabaticityJson(*run.adiabaticity, request.opticsOutputs.model);
    }
    void addLines(const CliRequest& request, const RunOutcome& run, std::string&,
                  std::string& after) const override
    {
        after += adiabaticityLine(*run.adiabaticity, request.opticsOutputs.model);
    }
};

}  // namespace

const SweepColumn& adiabaticitySweepColumn()
{
    static const AdiabaticitySweepColumn column;
    return column;
}

const OutputPart& adiabaticityTableOutput()
{
    return onePart<AdiabaticityTableOutput>();
}

const OutputPart& adiabaticityPlotOutput()
{
    return onePart<AdiabaticityPlotOutput>();
}

const OutputPart& profilePlotOutput()
{
    return onePart<ProfilePlotOutput>();
}

const OutputPart& adiabaticityOutput()
{
    return onePart<AdiabaticityOutput>();
}

}  // namespace taper
