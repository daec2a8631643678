#include "cli/FitCommand.h"

#include "cli/Draw.h"
#include "cli/ExitStatus.h"
#include "cli/OutputFile.h"
#include "cli/OutputPart.h"
#include "cli/ProgressBar.h"
#include "cli/TransmissionOutcome.h"
#include "fit/DesignLimit.h"
#include "fit/HeatProgramDesign.h"
#include "fit/HeatZoneRecipe.h"
#include "fit/SimulatedProfile.h"
#include "fit/TaperDesign.h"
#include "fit/TraceFit.h"
#include "fit/TransmissionDesign.h"
#include "optics/Adiabaticity.h"
#include "optics/TransmissionRun.h"
#include "plot/FitPlot.h"
#include "plot/TransmissionPlot.h"
#include "text/ParameterText.h"

#include <QChart>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

namespace taper {

namespace {

std::string um(double v)
{
    return significantNumber(v) + " um";
}

// "fit: 57 simulations, best RMS 0.0123 um, 0:07", redrawn in place on
// standard error while it is a terminal. The fit calls it from each of its
// threads.
class FitProgress {
public:
    explicit FitProgress(bool withPeak)
        : stream(isatty(fileno(stderr)) ? stderr : nullptr),
          what(withPeak ? "best merit " : "best RMS "),
          start(std::chrono::steady_clock::now())
    {
    }
    FitProgress(const FitProgress&) = delete;
    FitProgress& operator=(const FitProgress&) = delete;
    ~FitProgress() { finish(); }

    void update(std::uint64_t simulations, double best)
    {
        if (!stream)
            return;
        const auto now = std::chrono::steady_clock::now();
        const std::lock_guard lock(mutex);
        if (drawn && now - lastDraw < std::chrono::milliseconds(100))
            return;
        lastDraw = now;
        drawn = true;
        const std::string line =
            "\rfit: " + std::to_string(simulations) + " simulations, " + what + um(best) + ", "
            + durationText(std::chrono::duration<double>(now - start).count()) + "\033[K";
        std::fputs(line.c_str(), stream);
        std::fflush(stream);
    }

    void finish()
    {
        const std::lock_guard lock(mutex);
        if (stream && drawn)
            std::fputs("\r\033[K", stream);  // the report follows on a clean line
        stream = nullptr;
    }

private:
    std::FILE* stream;
    std::string what;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
    bool drawn = false;
    std::mutex mutex;
};

std::string parameterName(int index)
{
    return std::string(parameterTable[index].name);
}

// "--L0 7.98812 --x0 12.0003": the values of the fitted parameters as options.
std::string optionFragment(const std::vector<FitBounds>& bounds, const FormValues& values, bool rounded)
{
    std::string out;
    for (const FitBounds& b : bounds) {
        const ParameterInfo& p = parameterTable[b.index];
        out += (out.empty() ? "--" : " --") + parameterName(b.index) + " "
               + (rounded ? fixedNumber(values[b.index], p.decimals) : shortestNumber(values[b.index]));
    }
    return out;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// How a fit's misfit reads: its unit in the text and in the JSON keys
// (rms_um), and what the data is.
struct MisfitTerms {
    std::string unit = "um";
    std::string key = "um";
    std::string data = "profile";
    std::string pointsWord = "points";
};

// points: of the target, aboveR0 of them measured above the fiber's r0.
void describeFit(const FitRequest& request, const FitResult& r, std::size_t points, std::size_t aboveR0,
                 const std::string& source, FitOutcome& out, const MisfitTerms& terms = {})
{
    auto misfit = [&terms](double v) { return significantNumber(v) + " " + terms.unit; };
    std::vector<std::string> names;
    for (const FitBounds& b : r.bounds)
        names.push_back(parameterName(b.index));
    const std::string fitted = optionFragment(r.bounds, r.values, false);
    out.summary = "fitted: " + fitted;

    std::string& t = out.text;
    t += "Fit of " + joined(names) + " to " + source + " (" + std::to_string(points) + " " + terms.pointsWord
         + (aboveR0 > 0 ? ", " + std::to_string(aboveR0) + " of them above r0, taken as measured" : "")
         + ")\n";
    t += "Fitted values: " + fitted + "\n";
    t += "Rounded to the window's decimals: " + optionFragment(r.bounds, r.rounded, true) + " (RMS "
         + misfit(r.rounded_rms_um) + ")\n";
    t += "RMS difference: " + misfit(r.rms_um) + ", largest " + misfit(r.largest_um) + "\n";
    if (request.peakTempC)
        t += "Peak temperature: " + significantNumber(r.peak_temp_c) + " C simulated, "
             + significantNumber(*request.peakTempC) + " C measured\n";
    t += "Simulations: " + std::to_string(r.simulations) + " in " + significantNumber(r.elapsed_s, 3)
         + " s\n";
    if (!r.undetermined.empty()) {
        const bool one = r.undetermined.size() == 1;
        t += "Not determined by the " + terms.data + ": " + joined(r.undetermined) + " (kept at "
             + (one ? "its start value" : "their start values") + "; "
             + (request.peakTempC ? std::string("the measured peak temperature does not fix ")
                                        + (one ? "it either" : "them either")
                                  : std::string("a --peak-temp reading of the pyrometer fixes ")
                                        + (one ? "it" : "them"))
             + ")\n";
    }
    t += std::string(r.converged ? "Converged: " : "Not converged: ") + r.message + "\n";

    Json values = Json::object();
    Json rounded = Json::object();
    for (const FitBounds& b : r.bounds) {
        values[parameterName(b.index)] = r.values[b.index];
        rounded[parameterName(b.index)] = r.rounded[b.index];
    }
    Json& f = out.fit;
    f["target"] = source;
    f["points"] = points;
    f["points_above_r0"] = aboveR0;
    f["fitted"] = names;
    f["values"] = values;
    f["rounded"] = rounded;
    f["rounded_rms_" + terms.key] = r.rounded_rms_um;
    f["rms_" + terms.key] = r.rms_um;
    f["largest_" + terms.key] = r.largest_um;
    f["peak_temp_c"] = r.peak_temp_c;
    if (request.peakTempC)
        f["measured_peak_temp_c"] = *request.peakTempC;
    f["undetermined"] = r.undetermined;
    f["simulations"] = r.simulations;
    f["elapsed_s"] = r.elapsed_s;
    f["converged"] = r.converged;
    f["message"] = r.message;

    out.values = r.values;
    out.result = r.best;
    out.converged = r.converged;
    out.message = r.message;
}

// The design's lengths and the fitted taper's adiabaticity; spec is the
// design's (for a transmission target, at the factor found).
void describeDesign(const FitRequest& request, const DesignSpec& spec, const DesignResult& d,
                    const FiberOptics& fiber, double r0_um, FitOutcome& out)
{
    const double factor = spec.transition == DesignSpec::Transition::adiabatic ? spec.factor : 1.0;
    std::string& t = out.text;
    t += "Design length: " + um(d.fitted_length_um) + " fitted, " + um(d.target_length_um) + " asked\n";
    t += "Design waist diameter: " + um(d.fitted_waist_um) + " fitted, " + um(d.target_waist_um)
         + " asked\n";

    Json& j = out.design;
    j["spec"] = request.designText.toStdString();
    j["target_length_um"] = d.target_length_um;
    j["fitted_length_um"] = d.fitted_length_um;
    j["target_waist_diameter_um"] = d.target_waist_um;
    j["fitted_waist_diameter_um"] = d.fitted_waist_um;
    j["adiabaticity_factor"] = factor;

    try {
        const AdiabaticitySummary a =
            profileAdiabaticity(d.fit.best.profile, fiber, r0_um, ModeModel::vector, factor).summary;
        t += "Worst adiabaticity ratio: " + significantNumber(a.worstRatio, 3) + " at radius "
             + um(a.worstRadius_um) + " (local angle / limit; the design asks for at most "
             + significantNumber(factor, 3) + ")\n";
        j["worst_adiabaticity_ratio"] = a.worstRatio;
        j["worst_radius_um"] = a.worstRadius_um;
    } catch (const std::invalid_argument& e) {
        t += std::string("Worst adiabaticity ratio: not evaluated (") + e.what() + ")\n";
        j["worst_adiabaticity_ratio"] = nullptr;
    }
}

// The factor a transmission target chose and the figure it was decided by.
void describeTransmissionDesign(const TransmissionDesign& t, FitOutcome& out)
{
    const double e = t.figure.resolutionError;
    const int segments = int(t.values[parameterAt("segments")]);
    const int steps = int(t.values[parameterAt("steps")]);
    out.text += transmissionDesignLine(t);
    out.design["transmission"] = {{"target", t.spec.transmission},
                                  {"reached", t.figure.transmission},
                                  {"resolution_error", e},
                                  {"segments", segments},
                                  {"steps", steps},
                                  {"factors_tried", t.factorsTried},
                                  {"failed_factor", t.failedFactor}};
}

// A design for a transmission target, the transmission computed as
// --transmission computes it. The draw it reports is at the resolution the
// figure was decided at.
int designForTransmission(const CliRequest& request, const LimitAngle& limit, const FitOptions& options,
                          const FiberOptics& fiber, FitOutcome& out)
{
    const FitRequest& fr = request.fit;
    // As --transmission computes it, but the draw beside its comparison at
    // the other resolution: above 30000 segments alone a draw keeps one core
    // busy, and the comparison takes the other instead of following it.
    TransmissionOfDraw evaluate = [&request](const DrawSpec& draw) {
        TransmissionOptions figureOnly = request.transmission.options();
        figureOnly.recordPowers = false;
        ResolvedTransmission r = transmissionWithResolutionError(draw, toOptics(request.optics), figureOnly);
        return TransmissionFigure{r.transmission.fundamental, r.resolutionError,
                                  std::make_shared<const SimulationResult>(std::move(r.draw))};
    };
    TransmissionDesignOptions o;
    o.fit = options;
    TransmissionDesign t;
    try {
        t = taper::designForTransmission(*fr.design, request.values, limit, evaluate, o);
    } catch (const std::invalid_argument& e) {  // FitError, DesignSpecError
        printError(std::string("--design: ") + e.what());
        return exit_usage;
    }
    FitResult& fit = t.design.fit;
    fit.values = t.values;
    out.heat = t.heat;
    // The figure's own draw: the design at t.values, at the resolution it was decided at.
    fit.best = t.figure.draw ? *t.figure.draw : simulate(request.drawAt(t.values).withHeat(t.heat), false);
    describeFit(fr, fit, t.design.target.size(), t.design.target.aboveR0,
                "the design " + fr.designText.toStdString(), out);
    describeDesign(fr, t.spec, t.design, fiber, r0_um(request.values), out);
    describeTransmissionDesign(t, out);
    out.target = t.design.target;
    return exit_ok;
}

// --fit ... --to-trace: the beats of the simulated pull fitted to the
// measured trace's (and the profile of --to with them, when given); the
// waist at the end of the pull with the interval the fit allows.
int fitToTrace(const CliRequest& request, const FitOptions& options, FitProgress& progress, FitOutcome& out)
{
    const FitRequest& fr = request.fit;
    const bool withProfile = !fr.targetPath.isEmpty();
    TraceFitOptions o;
    o.fit = options;
    o.transmission = request.transmission.options();
    o.tracePoints = request.transmission.tracePoints;
    TraceFitResult r;
    try {
        r = withProfile ? fitProfileAndTrace(fr.target, *fr.trace, toOptics(request.optics), request.values,
                                             fr.parameters, o)
                        : fitTrace(*fr.trace, toOptics(request.optics), request.values, fr.parameters, o);
    } catch (const std::invalid_argument& e) {  // a trace without beats, bad bounds
        progress.finish();
        printError(std::string("--to-trace: ") + e.what());
        return exit_usage;
    }
    progress.finish();
    if (withProfile) {
        describeFit(fr, r.fit, fr.target.size(), fr.target.aboveR0, fr.targetPath.toStdString() + " and "
                    + fr.tracePath.toStdString(), out);
        out.text += "RMS phase difference from the trace: " + significantNumber(r.phaseRms_cycles) + " cycles\n";
    } else {
        const MisfitTerms terms{"cycles", "cycles", "trace's beats", "windows of its beats"};
        describeFit(fr, r.fit, r.measured.size(), 0, fr.tracePath.toStdString(), out, terms);
        out.fit.erase("points_above_r0");
    }
    out.text += traceWaistLine(r) + traceErrorsLine(r);
    out.fit["target"] = withProfile ? "profile+trace" : "trace";
    out.fit["trace"] = fr.tracePath.toStdString();
    out.fit["rms_phase_cycles"] = r.phaseRms_cycles;
    out.fit["waist_radius_um"] = r.waist_um;
    out.fit["waist_error_um"] = r.waistError_um;
    Json errors = Json::object();
    for (std::size_t j = 0; j < r.fit.bounds.size() && j < r.errors.size(); ++j)
        errors[std::string(parameterName(r.fit.bounds[j].index))] = r.errors[j];
    out.fit["errors"] = errors;
    out.design = nullptr;
    if (withProfile)
        out.target = fr.target;
    out.measuredBeats = std::move(r.measured);
    out.fittedBeats = std::move(r.simulated);
    return exit_ok;
}

}  // namespace

int runFit(const CliRequest& request, FitOutcome& out)
{
    const FitRequest& fr = request.fit;
    FitOptions options;
    options.peakTempC = fr.peakTempC;
    options.jobs = request.jobs > 0 ? request.jobs : std::max(1, QThread::idealThreadCount());
    options.starts = std::max(options.starts, options.jobs);
    options.maxEvaluations = fr.maxEvaluations;
    options.engine = request.engine;
    FitProgress progress(fr.peakTempC.has_value());
    options.onEvaluation = [&progress](std::uint64_t simulations, double best) {
        progress.update(simulations, best);
    };

    if (fr.trace)
        return fitToTrace(request, options, progress, out);
    if (!fr.design) {
        const FitResult r = fitProfile(fr.target, request.values, fr.parameters, options);
        progress.finish();
        describeFit(fr, r, fr.target.size(), fr.target.aboveR0, fr.targetPath.toStdString(), out);
        out.design = nullptr;
        out.target = fr.target;
        return exit_ok;
    }

    const double r0 = r0_um(request.values);
    const FiberOptics fiber = toOptics(request.optics);
    const DesignSpec& spec = *fr.design;
    LimitAngle limit;
    if (spec.transition == DesignSpec::Transition::adiabatic) {
        const std::string why = validateFiberOptics(fiber, r0);
        if (!why.empty()) {
            printError("--design: " + why);
            return exit_usage;
        }
        // The transitions run from the waist radius to r0; a waist as thick as
        // the fiber is refused by the design itself.
        const double waistRadius = std::min(spec.waist_um / 2, r0);
        limit = adiabaticDesignLimit(fiber, r0, waistRadius, ModeModel::vector);
    }
    if (spec.transmission > 0) {
        const int status = designForTransmission(request, limit, options, fiber, out);
        progress.finish();
        return status;
    }
    DesignResult d;
    try {
        if (spec.program == DesignSpec::Program::table) {
            FitDraw how = options.draw();
            how.stop = nullptr;
            ProgramDesign p = designHeatProgram(spec, request.values, how, limit);
            d = std::move(p.design);
            out.heat = HeatProgram(std::make_shared<const HotZoneProgram>(std::move(p.program)));
        } else {
            d = designTaper(spec, request.values, options, limit, fr.parameters);
        }
    } catch (const DesignSpecError& e) {
        printError(std::string("--design: ") + e.what());
        return exit_usage;
    } catch (const FitError& e) {
        printError(std::string("--design: ") + e.what());
        return exit_usage;
    }
    progress.finish();
    describeFit(fr, d.fit, d.target.size(), d.target.aboveR0,
                "the design " + fr.designText.toStdString(), out);
    describeDesign(fr, spec, d, fiber, r0, out);
    out.target = d.target;
    return exit_ok;
}

bool recipeCsv(const DrawSpec& draw, std::string& csv, std::string& error)
{
    try {
        std::ostringstream text;
        writeRecipeCsv(text, heatZoneRecipe(draw));
        csv = text.str();
        return true;
    } catch (const FitError& e) {
        error = e.what();
        return false;
    }
}

namespace {

// Markers drawn of a target at most: a design's hundreds of points would
// hide the fitted line under them.
constexpr std::size_t maxPlottedTargetPoints = 80;

// --plot-fit: the target's points (evenly thinned) and the fitted profile.
class FitPlotOutput final : public OutputPart {
public:
    QString option() const override { return QStringLiteral("--plot-fit"); }
    QString path(const CliRequest& request) const override { return request.fit.plotPath; }
    bool drawsPicture() const override { return true; }
    std::string noun() const override { return "fit plot"; }
    bool render(const CliRequest& request, const RunOutcome& run, QByteArray& out,
                QString& why) const override
    {
        const PictureFormat format = pictureFormatFor(request.fit.plotPath).value_or(PictureFormat::png);
        if (request.fit.trace) {
            out = plotPicture([&] { return beatsFitChart(run.fit->measuredBeats, run.fit->fittedBeats); },
                              request.fit.plotPath, request.fit.plotSize, why);
            return !out.isEmpty();
        }
        const SimulatedProfile fitted(run.fit->result.profile);
        std::vector<double> z, radius;
        const TargetProfile& target = run.fit->target;
        const std::size_t n = target.size();
        const std::size_t stride = (n + maxPlottedTargetPoints - 1) / maxPlottedTargetPoints;
        for (std::size_t i = 0; i < n; i += std::max<std::size_t>(stride, 1)) {
            z.push_back(target.z_um[i]);
            radius.push_back(target.radius_um[i]);
        }
        why = validateFitPlot(z, radius, fitted.z(), fitted.radius());
        if (!why.isEmpty())
            return false;
        out = chartPicture(*fitChart(z, radius, fitted.z(), fitted.radius()), format,
                           request.fit.plotSize, why);
        return !out.isEmpty();
    }
};

// --recipe: the heat-zone length against the extrusion, of the draw made.
class RecipeOutput final : public OutputPart {
public:
    QString option() const override { return QStringLiteral("--recipe"); }
    QString path(const CliRequest& request) const override { return request.fit.recipePath; }
    std::string noun() const override { return "recipe"; }
    bool render(const CliRequest&, const RunOutcome& run, QByteArray& out, QString& why) const override
    {
        std::string csv, error;
        if (!recipeCsv(run.draw, csv, error)) {
            why = QString::fromStdString(error);
            return false;
        }
        out = QByteArray::fromStdString(csv);
        return true;
    }
};

// The fit's report: lines before the four results, "fit" and "design" in
// the JSON, the fitted values on standard error when it holds a file.
class FitOutput final : public OutputPart {
public:
    bool asked(const CliRequest& request) const override { return request.fit.active(); }
    void addJson(const CliRequest&, const RunOutcome& run, Json& report) const override
    {
        report["fit"] = run.fit->fit;
        if (!run.fit->design.is_null())
            report["design"] = run.fit->design;
    }
    void addLines(const CliRequest&, const RunOutcome& run, std::string& before,
                  std::string&) const override
    {
        before += run.fit->text;
    }
    void noteOnStderr(const CliRequest&, const RunOutcome& run) const override
    {
        printError(run.fit->summary);
    }
};

}  // namespace

const OutputPart& fitPlotOutput()
{
    return onePart<FitPlotOutput>();
}

const OutputPart& recipeOutput()
{
    return onePart<RecipeOutput>();
}

const OutputPart& fitOutput()
{
    return onePart<FitOutput>();
}

}  // namespace taper
