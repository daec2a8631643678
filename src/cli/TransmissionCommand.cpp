#include "cli/TransmissionCommand.h"

#include "cli/CommandLine.h"
#include "cli/Draw.h"
#include "cli/OpticsCommand.h"
#include "cli/OutputFile.h"
#include "cli/OutputPart.h"
#include "cli/PlotOutputPart.h"
#include "cli/Sweep.h"
#include "cli/WordOption.h"
#include "optics/ModeSolver.h"
#include "plot/TransmissionPlot.h"
#include "text/NumberText.h"
#include "text/ParameterText.h"

#include <QChart>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace taper {

namespace {

QString latin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

QCommandLineOption valued(QCommandLineParser& parser, const char* name)
{
    QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    parser.addOption(o);
    return o;
}

// The outer radius of the untapered fiber, um.
double r0Of(const FormValues& values)
{
    return toSimulation(values).r0;
}

TransmissionResult computeFor(const CliRequest& request, const FormValues& values,
                              const SimulationResult& result, bool recordPowers)
{
    TransmissionOptions options;
    options.modes = request.transmission.modes;
    options.recordPowers = recordPowers;
    return computeTransmission(result.profile, toOptics(request.optics), r0Of(values), options);
}

}  // namespace

TransmissionCommandLine::TransmissionCommandLine(QCommandLineParser& parser)
    : transmission(valued(parser, "transmission")),
      coupledModes(valued(parser, "coupled-modes")),
      trace(valued(parser, "transmission-trace")),
      tracePoints(valued(parser, "trace-points")),
      plotTrace(valued(parser, "plot-transmission")),
      plotSpectrogram(valued(parser, "plot-spectrogram")),
      spectrum(valued(parser, "spectrum")),
      plotSpectrum(valued(parser, "plot-spectrum")),
      dispersion(valued(parser, "dispersion")),
      measuredTrace(valued(parser, "measured-trace")),
      pullSpeed(valued(parser, "pull-speed")),
      traceStart(valued(parser, "trace-start")),
      beats(valued(parser, "beats"))
{
}

bool TransmissionCommandLine::plotsGiven(const QCommandLineParser& parser) const
{
    return parser.isSet(plotTrace) || parser.isSet(plotSpectrogram) || parser.isSet(plotSpectrum);
}

QString TransmissionCommandLine::parseFiles(const QCommandLineParser& parser, QSize size,
                                            TransmissionRequest& t) const
{
    if (parser.isSet(transmission)) {
        t.path = parser.value(transmission);
        if (t.path.isEmpty())
            return QStringLiteral("--transmission: needs a file name, or - for standard output");
    }
    const std::pair<const QCommandLineOption*, QString*> tables[] = {{&trace, &t.tracePath},
                                                                     {&beats, &t.beatsPath}};
    for (const auto& [option, path] : tables) {
        if (!parser.isSet(*option))
            continue;
        *path = parser.value(*option);
        if (path->isEmpty())
            return QStringLiteral("--%1: needs a file name, or - for standard output")
                .arg(option->names().first());
    }
    const std::pair<const QCommandLineOption*, QString*> plots[] = {
        {&plotTrace, &t.tracePlotPath},
        {&plotSpectrogram, &t.spectrogramPath},
        {&plotSpectrum, &t.spectrumPlotPath}};
    for (const auto& [option, path] : plots) {
        if (!parser.isSet(*option))
            continue;
        *path = parser.value(*option);
        if (!pictureFormatFor(*path))
            return QStringLiteral("--%1: '%2' does not end in .png or .svg")
                .arg(option->names().first(), *path);
    }
    if (parser.isSet(QStringLiteral("size")) && plotsGiven(parser)) {
        t.plotSize = size;
        const QString why = validatePlotSize(t.plotSize);
        if (!why.isEmpty())
            return QStringLiteral("--size: the %1 (with --plot-transmission, --plot-spectrogram or "
                                  "--plot-spectrum)")
                .arg(why);
    }
    return {};
}

QString TransmissionCommandLine::parseSpectrum(const QCommandLineParser& parser,
                                               TransmissionRequest& t) const
{
    if (parser.isSet(spectrum)) {
        const QString text = parser.value(spectrum);
        std::string why;
        if (!parseRangeValues(text.toStdString(), maxSpectrumWavelengths, t.wavelengths_um, why))
            return QStringLiteral("--spectrum %1: %2 (wavelengths in um)").arg(text, latin1(why));
        const ParameterInfo& w = opticsParameters.rows[opticsParameters.indexOf("wavelength")];
        for (const double lambda : t.wavelengths_um) {
            const std::string_view fault = valueFault(w, lambda);
            if (!fault.empty())
                return QStringLiteral("--spectrum %1: %2 %3; allowed: %4")
                    .arg(text, latin1(shortestNumber(lambda)), latin1(std::string(fault)),
                         latin1(allowedText(w)));
        }
    }
    static constexpr OptionWord<Dispersion> laws[] = {{"none", Dispersion::none},
                                                      {"silica", Dispersion::silica}};
    if (const QString error = readWordOption(parser, dispersion, "a dispersion law", laws, t.dispersion);
        !error.isEmpty())
        return error;
    if (parser.isSet(dispersion) && !t.spectrumAsked())
        return QStringLiteral("--dispersion sets how the indices follow the wavelength in --spectrum; "
                              "give it too");
    if (parser.isSet(plotSpectrum) && !t.spectrumAsked())
        return QStringLiteral("--plot-spectrum plots the rows of --spectrum; give it too");
    return {};
}

QString TransmissionCommandLine::parseCounts(const QCommandLineParser& parser,
                                             TransmissionRequest& t) const
{
    if (parser.isSet(tracePoints)) {
        const QString text = parser.value(tracePoints);
        const auto n = parseWhole(text.trimmed().toStdString());
        if (!n || *n < 2 || *n > maxTracePoints)
            return QStringLiteral("--trace-points: '%1' is not a whole number from 2 to %2")
                .arg(text)
                .arg(maxTracePoints);
        if (!t.traceAsked() && !parser.isSet(QStringLiteral("to-trace")))
            return QStringLiteral("--trace-points sets the rows of --transmission-trace, "
                                  "--plot-transmission, --plot-spectrogram, --beats and the traces "
                                  "of --to-trace; give one of them");
        t.tracePoints = int(*n);
    }
    if ((!t.spectrogramPath.isEmpty() || !t.beatsPath.isEmpty()) && t.tracePoints < minSpectrogramRows)
        return QStringLiteral("--%1 needs at least %2 trace rows; --trace-points is %3")
            .arg(t.spectrogramPath.isEmpty() ? QStringLiteral("beats") : QStringLiteral("plot-spectrogram"))
            .arg(minSpectrogramRows)
            .arg(t.tracePoints);
    if (parser.isSet(coupledModes)) {
        const QString text = parser.value(coupledModes);
        const auto n = parseWhole(text.trimmed().toStdString());
        if (!n || *n < 1 || *n > ModeValues::maxModes)
            return QStringLiteral("--coupled-modes: '%1' is not a whole number from 1 to %2")
                .arg(text)
                .arg(ModeValues::maxModes);
        if (!t.anyAsked() && !parser.isSet(QStringLiteral("to-trace")))
            return QStringLiteral("--coupled-modes sets the modes of --transmission, its trace "
                                  "and plots, --spectrum and --to-trace; give one of them");
        t.modes = int(*n);
    }
    return {};
}

namespace {

// Each wavelength of the spectrum: its optics pass the guide's rules and
// the untapered fiber's fundamental mode can be solved. Empty, or why not.
// The mode is solved at the shortest and the longest wavelength only (a
// solve costs about a millisecond, and a parse must stay quick): the fault
// it finds, a fundamental too weakly guided to tell from the outside, grows
// with the wavelength under either law (V falls as 1 / lambda, and with
// silica the core's index falls too), and the shortest one stands for the
// other end.
QString checkSpectrum(const QString& text, const TransmissionRequest& t, const FiberOptics& fiber,
                      double r0)
{
    const auto [shortest, longest] = std::minmax_element(t.wavelengths_um.begin(), t.wavelengths_um.end());
    for (const double lambda : t.wavelengths_um) {
        std::string why = spectrumFault(fiber, r0, lambda, t.dispersion);
        if (why.empty() && (lambda == *shortest || lambda == *longest)) {
            try {
                (void)ModeSolver(opticsAt(fiber, lambda, t.dispersion), r0, ModeModel::scalar).solve(r0);
            } catch (const std::domain_error& e) {
                why = "spectrum at " + shortestNumber(lambda) + " um: the untapered fiber's " + e.what();
            }
        }
        if (!why.empty())
            return QStringLiteral("--spectrum %1: %2").arg(text, latin1(why));
    }
    return {};
}

}  // namespace

QString readPullOptions(const QCommandLineParser& parser, MeasuredTraceOptions& options)
{
    const std::pair<const char*, std::optional<double>*> values[] = {
        {"pull-speed", &options.pullSpeed_um_per_s}, {"trace-start", &options.start_s}};
    for (const auto& [name, value] : values) {
        if (!parser.isSet(QString::fromLatin1(name)))
            continue;
        const QString text = parser.value(QString::fromLatin1(name));
        *value = parseFinite(text.trimmed().toStdString());
        if (!*value || (**value <= 0 && std::string_view(name) == "pull-speed"))
            return QStringLiteral("--%1: '%2' is not a %3").arg(QString::fromLatin1(name), text,
                std::string_view(name) == "pull-speed" ? QStringLiteral("positive number (um/s)")
                                                       : QStringLiteral("finite number (s)"));
    }
    return {};
}

QString readMeasuredTraceFile(const QString& path, const MeasuredTraceOptions& options,
                              std::shared_ptr<const MeasuredTrace>& out)
{
    try {
        out = std::make_shared<const MeasuredTrace>(readMeasuredTrace(path.toStdString(), options));
    } catch (const MeasuredTraceError& e) {
        return latin1(e.what());
    }
    return {};
}

// --measured-trace is drawn in the plots and its beats listed; read last,
// after every other check.
QString TransmissionCommandLine::parseMeasured(const QCommandLineParser& parser,
                                               TransmissionRequest& t) const
{
    if (!parser.isSet(measuredTrace)) {
        for (const QCommandLineOption* o : {&pullSpeed, &traceStart})
            if (parser.isSet(*o) && !parser.isSet(QStringLiteral("to-trace")))
                return QStringLiteral("--%1 applies to the time axis of --measured-trace or "
                                      "--to-trace; give one of them")
                    .arg(o->names().first());
        return {};
    }
    t.measuredPath = parser.value(measuredTrace);
    if (t.tracePlotPath.isEmpty() && t.spectrogramPath.isEmpty() && t.beatsPath.isEmpty())
        return QStringLiteral("--measured-trace is compared in --plot-transmission, "
                              "--plot-spectrogram and --beats; give one of them");
    MeasuredTraceOptions options;
    if (QString why = readPullOptions(parser, options); !why.isEmpty())
        return why;
    return readMeasuredTraceFile(t.measuredPath, options, t.measured);
}

QString TransmissionCommandLine::parse(const QCommandLineParser& parser, CliRequest& req) const
{
    TransmissionRequest& t = req.transmission;
    QString error = parseFiles(parser, req.outlineSize, t);
    if (error.isEmpty())
        error = parseSpectrum(parser, t);
    if (error.isEmpty())
        error = parseCounts(parser, t);
    if (error.isEmpty())
        error = parseMeasured(parser, t);
    if (!error.isEmpty() || !t.anyAsked())
        return error;
    // The fiber must be solvable at every r0 that runs.
    std::vector<double> radii{r0Of(req.values)};
    for (const SweepAxis& a : req.sweeps)
        if (a.parameter == parameterAt("r0"))
            for (const double v : a.values) {
                FormValues point = req.values;
                point[a.parameter] = v;
                radii.push_back(r0Of(point));
            }
    const FiberOptics fiber = toOptics(req.optics);
    for (const double r : radii) {
        const std::string why = validateFiberOptics(fiber, r);
        if (!why.empty())
            return latin1(why);
        try {
            (void)ModeSolver(fiber, r, ModeModel::scalar).solve(r);
        } catch (const std::domain_error& e) {
            return latin1(std::string("fiber optics: the untapered fiber's ") + e.what());
        }
    }
    return {};
}

QString TransmissionCommandLine::parseWavelengths(const QCommandLineParser& parser,
                                                  const CliRequest& req) const
{
    const TransmissionRequest& t = req.transmission;
    if (!t.spectrumAsked())
        return {};
    return checkSpectrum(parser.value(spectrum), t, toOptics(req.optics), r0Of(req.values));
}

QString transmissionManual()
{
    // The delimiter lets the text quote the result line, which ends in ")".
    return QStringLiteral(
        R"manual(Transmission
  The power the drawn taper passes in its fundamental mode. The whole taper
  (the half profile and its mirror image, the radius linear between segment
  centres) is a chain of three-layer guides; light enters in LP01 at the
  untapered end and the scalar coupled local-mode equations for LP01 ..
  LP0N carry it to the far end. A mode cut off somewhere along the taper
  radiates there: its power counts as lost. The figure is the power left in
  LP01, so it counts what the thickening fiber strips as lost too.

  The figure depends on the draw's resolution far more than the profile
  does: a coarse draw's radius carries a small sawtooth where the hot zone's
  edge steps over whole segments, and a ripple with the period of a beat
  length couples modes like a grating. Every figure therefore comes with
  its resolution error, the difference from the same draw at twice the
  segments and steps (at the table's limit, half), and a warning on
  standard error when that exceeds 0.1 %. A transmission needs a fine
  draw: the defaults (1000 segments, 1000 steps) are too coarse for most
  tapers; start at 4000 x 4000 and raise both until the error is below a
  tenth of the margin that matters to you.

  --transmission FILE CSV with the header z_um,radius_um,power_1,...,
                      power_N and one row per node of the whole taper,
                      input end first (z_um from the input end; the power
                      in each mode, 1 entered). Adds the line
                      "Transmission: T % (+-E %) in the fundamental mode
                      (loss L dB)" after the results (with --json:
                      "transmission" with model, modes, fundamental,
                      loss_db, powers (each mode's at the far end, 0 where
                      cut off), resolution_error (fractions of the power
                      entered) and resolution_compared (the segments and
                      steps of the other draw), and the optics in
                      "parameters"). FILE - writes the table to standard
                      output instead of the results. With --sweep, give
                      --transmission - : each row gains the column
                      transmission instead (no resolution error).
  --coupled-modes N   The modes LP01 .. LP0N coupled, 1 to 20 (default 5).
  --transmission-trace FILE
                      The transmission during the pull, as a photodiode at
                      the far end shows it: the same figure for the profile
                      as it stands after each recorded pass, CSV with the
                      header pass,extrusion_um,elongation_um,
                      waist_radius_um,transmission,loss_db (extrusion of
                      both halves as x0; elongation the growth of the whole
                      fiber's length). The last row is the final figure.
                      FILE - writes it to standard output instead of the
                      results.
  --trace-points N    At most N rows, 2 to 1000000 (default 500), evenly
                      spread over the passes, the first and last always;
                      also the points of the two plots below (at least 8
                      for --plot-spectrogram).
  --plot-transmission FILE
                      Plots the trace: the transmission in % against the
                      elongation in mm, and the waist radius (right axis),
                      as PNG or SVG by the extension of FILE.
  --plot-spectrogram FILE
                      Plots the trace's beats as labs follow the waist: a
                      short-time Fourier transform of the transmission
                      against the elongation (resampled evenly; Hann
                      windows of a power of two of rows, 8 to 256, the
                      largest up to a quarter of the rows, 64 for 500;
                      each window's mean removed; windows an eighth of a
                      window apart), as a heat map of the beat frequency
                      (cycles per mm of elongation) against the
                      elongation, in dB below the strongest cell down to
                      -40 dB. The trace, its table and both plots come
                      from one draw.
  --spectrum START:STOP:STEP
                      The final taper's transmission against the
                      wavelength in um (as --sweep reads a range; at most
                      10000 wavelengths): CSV with the header
                      wavelength_um,transmission,loss_db on standard
                      output instead of the results.
  --plot-spectrum FILE
                      Plots the spectrum, as PNG or SVG.
                      --size sets the size of the three plots too.
  --dispersion LAW    How the indices follow the wavelength in the
                      spectrum: none (default; every index as given) or
                      silica: the cladding follows fused silica's
                      Sellmeier law (Malitson, 0.21 to 3.71 um) shifted to
                      n-cladding at the stated wavelength, the core keeps
                      its step n-core - n-cladding, and the medium outside
                      keeps n-outside. At the stated wavelength the
                      spectrum's figure is the --transmission figure.
  --measured-trace FILE
                      A lab's photodiode trace, drawn under the simulated
                      trace in --plot-transmission, its beats above the
                      simulated ones in --plot-spectrogram (same axes and
                      colour scale) and listed by --beats. CSV with a
                      header: the pull axis elongation_um, or time_s with
                      --pull-speed; the light power (any linear unit,
                      divided by its median over the first 0.2 mm of
                      elongation, at least the first 1 % of the rows),
                      transmission (a fraction) or loss_db. Other columns
                      are ignored, '#' lines skipped, numbers take a
                      decimal point. Refused, naming the line and column:
                      a missing or ambiguous column, an axis that does not
                      increase, a value that is not a finite number, a
                      power that is not positive, fewer than 32 rows or
                      more than 10000000. A gap in the axis stays a gap.
  --pull-speed UM_PER_S
                      The rate at which the fiber's length grows (both
                      stages together), for a time_s axis of
                      --measured-trace or --to-trace.
  --trace-start S     The time the pull began (default: the first row);
                      rows before it are left out.
  --beats FILE        The ridge of the beats: per window of the
                      spectrogram, the strongest beat, interpolated
                      between frequency bins; CSV with the header
                      source,elongation_um,frequency_per_mm,amplitude_db
                      (source simulated or measured; amplitude_db 20 log10
                      of the beat's amplitude as a fraction of the power).
                      No window spans a gap of the measured rows (a step
                      over 5 times the median). FILE - writes it to
                      standard output instead of the results.
)manual");
}

TransmissionAttempt transmissionOf(const CliRequest& request, const FormValues& values,
                                   std::shared_ptr<const HotZoneProgram> hotZone,
                                   const SimulationResult& result, bool recordPowers)
{
    TransmissionAttempt attempt;
    try {
        TransmissionOptions options;
        options.modes = request.transmission.modes;
        options.recordPowers = recordPowers;
        RunOptions run;
        run.engine = request.engine;
        run.hotZone = std::move(hotZone);
        ResolvedTransmission r = transmissionWithResolutionError(
            toSimulation(values), toOptics(request.optics), options, run, &result);
        TransmissionOutcome t;
        t.result = std::move(r.transmission);
        t.resolutionError = r.resolutionError;
        t.errorSegments = int(r.compareSegments);
        t.errorSteps = int(r.compareSteps);
        attempt.outcome = std::move(t);
    } catch (const std::exception& e) {  // a waist too thin to solve, a profile not finite
        attempt.error = e.what();
    }
    return attempt;
}

std::string transmissionLine(const TransmissionOutcome& t)
{
    const double e = t.resolutionError;
    return "Transmission: " + transmissionPercent(t.result.fundamental, e) + " % (+-"
           + transmissionPercent(e, e) + " %) in the fundamental mode (loss "
           + significantNumber(t.result.loss_db, 3) + " dB)\n";
}

std::string transmissionCsv(const TransmissionResult& r)
{
    std::string out = "z_um,radius_um";
    for (int m = 1; m <= r.modes; ++m)
        out += ",power_" + std::to_string(m);
    out += '\n';
    const std::size_t n = static_cast<std::size_t>(r.modes);
    out.reserve(out.size() + r.z_um.size() * (40 + 22 * n));  // characters a row, about
    for (std::size_t i = 0; i < r.z_um.size(); ++i) {
        out += shortestNumber(r.z_um[i]);
        out += ',';
        out += shortestNumber(r.radius_um[i]);
        for (std::size_t m = 0; m < n; ++m) {
            out += ',';
            out += shortestNumber(r.powerAlong[i * n + m]);
        }
        out += '\n';
    }
    return out;
}

Json transmissionJson(const TransmissionOutcome& t)
{
    return {{"model", "scalar"},
            {"modes", t.result.modes},
            {"fundamental", t.result.fundamental},
            {"loss_db", t.result.loss_db},
            {"powers", t.result.powers},
            {"resolution_error", t.resolutionError},
            {"resolution_compared", {{"segments", t.errorSegments}, {"steps", t.errorSteps}}}};
}

std::string resolutionWarningText(const TransmissionOutcome& t)
{
    const std::string warning = resolutionWarning(t.resolutionError, t.errorSegments, t.errorSteps);
    return warning.empty() ? warning : "warning: " + warning + "; draw with more --segments and --steps";
}

std::string transmissionCell(const CliRequest& request, const FormValues& values,
                             const SimulationResult& result)
{
    double t = std::nan("");
    try {
        t = computeFor(request, values, result, false).fundamental;
    } catch (const std::exception&) {  // the cell says nan
    }
    return ',' + shortestNumber(t);
}

TraceAttempt traceOf(const CliRequest& request, const FormValues& values,
                     std::shared_ptr<const HotZoneProgram> hotZone, bool progress)
{
    TraceAttempt attempt;
    try {
        TransmissionOptions options;
        options.modes = request.transmission.modes;
        const FiberOptics fiber = toOptics(request.optics);
        const int points = request.transmission.tracePoints;
        simulate(values, request.engine, progress, std::move(hotZone),
                 [&](const SimulationParameters& params, const RunOptions& run) {
                     attempt.trace = transmissionTrace(params, fiber, options, points, run);
                     return attempt.trace->draw;
                 });
    } catch (const std::exception& e) {
        attempt.trace.reset();
        attempt.error = e.what();
    }
    return attempt;
}

std::string traceCsv(const std::vector<TransmissionTracePoint>& points)
{
    std::string out = "pass,extrusion_um,elongation_um,waist_radius_um,transmission,loss_db\n";
    for (const TransmissionTracePoint& p : points) {
        out += std::to_string(p.pass);
        for (const double v :
             {p.extrusion_um, p.elongation_um, p.waist_radius_um, p.transmission, p.loss_db}) {
            out += ',';
            out += shortestNumber(v);
        }
        out += '\n';
    }
    return out;
}

SpectrumAttempt spectrumOf(const CliRequest& request, const FormValues& values,
                           const SimulationResult& result)
{
    SpectrumAttempt attempt;
    try {
        TransmissionOptions options;
        options.modes = request.transmission.modes;
        options.recordPowers = false;
        attempt.spectrum =
            transmissionSpectrum(result.profile, toOptics(request.optics), r0Of(values), options,
                                 request.transmission.wavelengths_um, request.transmission.dispersion);
    } catch (const std::exception& e) {  // a waist too thin to solve at a wavelength
        attempt.error = e.what();
    }
    return attempt;
}

std::string spectrumCsv(const std::vector<SpectrumPoint>& points)
{
    std::string out = "wavelength_um,transmission,loss_db\n";
    for (const SpectrumPoint& p : points)
        out += shortestNumber(p.wavelength_um) + ',' + shortestNumber(p.transmission) + ','
               + shortestNumber(p.loss_db) + '\n';
    return out;
}

namespace {

MeasuredCurve measuredCurve(const CliRequest& request)
{
    const MeasuredTrace* m = request.transmission.measured.get();
    return m ? MeasuredCurve{m->elongation_um, m->transmission} : MeasuredCurve{};
}

class TransmissionTraceOutput final : public OutputPart {
public:
    QString option() const override { return QStringLiteral("--transmission-trace"); }
    QString path(const CliRequest& request) const override { return request.transmission.tracePath; }
    bool needsTrace() const override { return true; }
    std::string noun() const override { return "transmission trace"; }
    bool render(const CliRequest&, const RunOutcome& run, QByteArray& out, QString&) const override
    {
        out = QByteArray::fromStdString(traceCsv(run.trace->points));
        return true;
    }
};

class TransmissionTableOutput final : public OutputPart {
public:
    QString option() const override { return QStringLiteral("--transmission"); }
    QString path(const CliRequest& request) const override { return request.transmission.path; }
    bool needsTransmission() const override { return true; }
    std::string noun() const override { return "transmission"; }
    bool render(const CliRequest&, const RunOutcome& run, QByteArray& out, QString&) const override
    {
        out = QByteArray::fromStdString(transmissionCsv(run.transmission->result));
        return true;
    }
};

// The figure: a result line, a JSON member with the optics among the
// parameters, and a warning when the draw is too coarse for it.
class TransmissionOutput final : public OutputPart {
public:
    bool asked(const CliRequest& request) const override { return request.transmission.asked(); }
    bool needsTransmission() const override { return true; }
    void addJson(const CliRequest& request, const RunOutcome& run, Json& report) const override
    {
        addOpticsParameters(report["parameters"], request.optics);
        report["transmission"] = transmissionJson(*run.transmission);
    }
    void addLines(const CliRequest&, const RunOutcome& run, std::string&,
                  std::string& after) const override
    {
        after += transmissionLine(*run.transmission);
    }
    void warn(const CliRequest&, const RunOutcome& run) const override
    {
        const std::string warning = resolutionWarningText(*run.transmission);
        if (!warning.empty())
            printError(warning);
    }
};

// The three plots: the trace, its beats, the spectrum.
class TransmissionPlotOutput final : public PlotOutputPart {
public:
    QString option() const override { return QStringLiteral("--plot-transmission"); }
    QString path(const CliRequest& request) const override
    {
        return request.transmission.tracePlotPath;
    }
    bool needsTrace() const override { return true; }
    std::string noun() const override { return "transmission plot"; }

protected:
    std::unique_ptr<QChart> chart(const CliRequest& request, const RunOutcome& run) const override
    {
        return transmissionTraceChart(run.trace->points, measuredCurve(request));
    }
    QSize plotSize(const CliRequest& request) const override { return request.transmission.plotSize; }
};

class SpectrogramPlotOutput final : public PlotOutputPart {
public:
    QString option() const override { return QStringLiteral("--plot-spectrogram"); }
    QString path(const CliRequest& request) const override
    {
        return request.transmission.spectrogramPath;
    }
    bool needsTrace() const override { return true; }
    std::string noun() const override { return "spectrogram"; }

protected:
    std::unique_ptr<QChart> chart(const CliRequest& request, const RunOutcome& run) const override
    {
        return transmissionSpectrogramChart(run.trace->points, measuredCurve(request));
    }
    QSize plotSize(const CliRequest& request) const override { return request.transmission.plotSize; }
};

// The spectrum's rows hold standard output, as a sweep's rows do.
class SpectrumOutput final : public OutputPart {
public:
    QString option() const override { return QStringLiteral("--spectrum"); }
    QString path(const CliRequest& request) const override
    {
        return request.transmission.spectrumAsked() ? QStringLiteral("-") : QString();
    }
    bool needsSpectrum() const override { return true; }
    std::string noun() const override { return "spectrum"; }
    bool render(const CliRequest&, const RunOutcome& run, QByteArray& out, QString&) const override
    {
        out = QByteArray::fromStdString(spectrumCsv(*run.spectrum));
        return true;
    }
};

class SpectrumPlotOutput final : public PlotOutputPart {
public:
    QString option() const override { return QStringLiteral("--plot-spectrum"); }
    QString path(const CliRequest& request) const override
    {
        return request.transmission.spectrumPlotPath;
    }
    bool needsSpectrum() const override { return true; }
    std::string noun() const override { return "spectrum plot"; }

protected:
    std::unique_ptr<QChart> chart(const CliRequest&, const RunOutcome& run) const override
    {
        return transmissionSpectrumChart(*run.spectrum);
    }
    QSize plotSize(const CliRequest& request) const override { return request.transmission.plotSize; }
};

}  // namespace

const OutputPart& transmissionPlotOutput()
{
    return onePart<TransmissionPlotOutput>();
}

const OutputPart& spectrogramPlotOutput()
{
    return onePart<SpectrogramPlotOutput>();
}

const OutputPart& spectrumOutput()
{
    return onePart<SpectrumOutput>();
}

const OutputPart& spectrumPlotOutput()
{
    return onePart<SpectrumPlotOutput>();
}

const OutputPart& transmissionTableOutput()
{
    static const TransmissionTableOutput part;
    return part;
}

const OutputPart& transmissionTraceOutput()
{
    static const TransmissionTraceOutput part;
    return part;
}

const OutputPart& transmissionOutput()
{
    static const TransmissionOutput part;
    return part;
}

}  // namespace taper
