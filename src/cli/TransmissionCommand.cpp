/*
 * Takes the transmission options from command line to output. TransmissionCommandLine checks them
 * into a TransmissionRequest: parse() goes through files, spectrum and counts in that order, since
 * the later checks ask what the earlier ones stored, and parseWavelengths() then tests the
 * spectrum against the fiber. After a draw, traceOf() and spectrumOf() compute the costlier
 * results and hand failures back as text instead of throwing. The output parts at the end turn
 * what the RunOutcome holds into CSV, JSON, result lines and charts; they keep no state of their
 * own and read the request afresh on each call.
 */
#include "cli/TransmissionCommand.h"

#include "cli/CliRequest.h"
#include "cli/Draw.h"
#include "cli/OptionTable.h"
#include "cli/OutputFile.h"
#include "cli/OutputPart.h"
#include "cli/PlotOutputPart.h"
#include "cli/Sweep.h"
#include "cli/SweepColumn.h"
#include "cli/WordOption.h"
#include "optics/BeatRidge.h"
#include "optics/ModeSolver.h"
#include "optics/OpticsWords.h"
#include "optics/ShortTimeFourier.h"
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

// The manual's text before the transmission options; %1 the resolution
// error that brings a warning, in percent, %2 and %3 the default segments
// and steps. (The delimiter lets the text quote a result line, which ends in ")".)
constexpr const char* transmissionText = R"manual(Transmission
  The power the drawn taper passes in its fundamental mode. The whole taper
  (the half profile and its mirror image, the radius linear between segment
  centres) is a chain of three-layer guides; light enters in the fundamental
  mode at the untapered end and the coupled local-mode equations for HE11
  and its azimuthal order's next modes (or LP01 .. LP0N, --coupled-model
  scalar) carry it to the far end. A mode cut off somewhere along the taper
  radiates there: its power counts as lost. The figure is the power left in
  the fundamental, so it counts what the thickening fiber strips as lost too.

  The figure depends on the draw's resolution far more than the profile
  does: a coarse draw's radius carries a small sawtooth where the hot zone's
  edge steps over whole segments, and a ripple with the period of a beat
  length couples modes like a grating. Every figure therefore comes with
  its resolution error, estimated from the same draw at twice the segments
  and steps (where either would pass the table's limit, at half of both:
  the line then names that draw). The figure converges about as 1/N, so
  the difference from the doubled draw is about half the figure's own
  error: the error given is a grid convergence index, the first-order
  Richardson estimate (twice the difference, or the difference itself
  against the halved draw) times 1.25. A warning goes to standard error
  when it exceeds %1 %. A transmission needs a fine
  draw: the defaults (%2 segments, %3 steps) are too coarse for most
  tapers; start at 4000 x 4000 and raise both until the error is below a
  tenth of the margin that matters to you.

)manual";

// The outer radius of the untapered fiber, um.
double r0Of(const FormValues& values)
{
    // Goes through toSimulation() rather than reading the form's r0 itself, so the radius used for
    // the optics is the one the draw works with.
    return toSimulation(values).r0;
}

// Solves one drawn profile with the request's optics and options. The radius comes from values,
// not from request.values: a sweep over r0 draws a different fiber at each point, and the modes
// must be solved for that fiber. recordPowers replaces whatever options() gave; a caller that
// needs only the final figure passes false.
TransmissionResult computeFor(const CliRequest& request, const FormValues& values,
                              const SimulationResult& result, bool recordPowers)
{
    TransmissionOptions options = request.transmission.options();
    options.recordPowers = recordPowers;
    return computeTransmission(result.profile, toOptics(request.optics), r0Of(values), options);
}

}  // namespace

// Decides whether --size concerns this group. --beats and --transmission-trace are left out
// because they write tables, which have no picture size.
bool TransmissionCommandLine::plotsGiven(const QCommandLineParser& parser) const
{
    return parser.isSet(plotTrace) || parser.isSet(plotSpectrogram) || parser.isSet(plotSpectrum);
}

// Stores the paths and the plot size in t and stops at the first error, leaving t partly filled,
// so a caller must drop the request when the text is not empty. The paths are only checked as text
// here; --transmission-of is opened later, in parse().
QString TransmissionCommandLine::parseFiles(const QCommandLineParser& parser, QSize size,
                                            TransmissionRequest& t) const
{
    // isSet() comes first because QCommandLineParser::value() also gives an empty string for an
    // option that was not given; only together do they tell a missing option from one with an
    // empty name.
    if (parser.isSet(transmission)) {
        t.path = parser.value(transmission);
        if (t.path.isEmpty())
            return QStringLiteral("--transmission: needs a file name, or - for standard output");
    }
    // This file is read, not written, so unlike the tables its message offers no - for standard
    // output.
    if (parser.isSet(transmissionOf)) {
        t.ofPath = parser.value(transmissionOf);
        if (t.ofPath.isEmpty())
            return QStringLiteral("--transmission-of: needs a file name");
    }
    // Each option is paired with the field that receives its path, so one loop checks them alike.
    // The message takes the name from the option itself and so follows a renamed option.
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
    // A plot's name has to end in a known picture extension, since the extension picks the format.
    // Checking it at parse time reports a wrong name before a long draw has been spent on it.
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
    // size is the outline's size, handed in by parse(). It is copied and validated only when a
    // plot of this group is given; otherwise t.plotSize keeps its default and no error about these
    // plots is raised for a --size meant for another picture.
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

// Reads the range first, then the dispersion law, and only then tests whether the options that
// depend on --spectrum have one. These are checks of the words and numbers alone; whether the
// fiber guides at the wavelengths is left to parseWavelengths().
QString TransmissionCommandLine::parseSpectrum(const QCommandLineParser& parser,
                                               TransmissionRequest& t) const
{
    if (parser.isSet(spectrum)) {
        const QString text = parser.value(spectrum);
        std::string why;
        // Fills t.wavelengths_um directly and refuses a range of more than maxSpectrumWavelengths
        // values; why holds the reason, which the message puts behind the range as typed.
        if (!parseRangeValues(text.toStdString(), maxSpectrumWavelengths, t.wavelengths_um, why))
            return QStringLiteral("--spectrum %1: %2 (wavelengths in um)").arg(text, latin1(why));
        // The spectrum is held to the same limits as the optics parameter "wavelength", taken from
        // its table row, so a changed limit applies to both. The message names the single
        // wavelength at fault, because the user typed only start, stop and step.
        const ParameterInfo& w = opticsParameters.rows[opticsParameters.indexOf("wavelength")];
        for (const double lambda : t.wavelengths_um) {
            const std::string_view fault = valueFault(w, lambda);
            if (!fault.empty())
                return QStringLiteral("--spectrum %1: %2 %3; allowed: %4")
                    .arg(text, latin1(shortestNumber(lambda)), latin1(std::string(fault)),
                         latin1(allowedText(w)));
        }
    }
    if (const QString error =
            readWordOption(parser, dispersion, "a dispersion law", dispersionWords, t.dispersion);
        !error.isEmpty())
        return error;
    // A law without a spectrum would have no effect on any figure, so it is refused rather than
    // silently ignored. The same goes for --plot-spectrum below, which has no rows to plot without
    // --spectrum.
    if (parser.isSet(dispersion) && !t.spectrumAsked())
        return QStringLiteral("--dispersion sets how the indices follow the wavelength in --spectrum; "
                              "give it too");
    if (parser.isSet(plotSpectrum) && !t.spectrumAsked())
        return QStringLiteral("--plot-spectrum plots the rows of --spectrum; give it too");
    return {};
}

// Must run after parseFiles() and parseSpectrum(): it asks t which traces, beats, plots and
// spectra are wanted, and with those fields still empty it would refuse valid combinations such as
// --trace-points with --beats.
QString TransmissionCommandLine::parseCounts(const QCommandLineParser& parser,
                                             TransmissionRequest& t) const
{
    if (parser.isSet(tracePoints)) {
        const QString text = parser.value(tracePoints);
        const auto n = wholeIn(text);
        // The range is tested before int() narrows the number below, so an oversized entry ends as
        // an error and not as a wrapped count. Two is the least because the first and the last
        // pass always have a row.
        if (!n || *n < 2 || *n > maxTracePoints)
            return QStringLiteral("--trace-points: '%1' is not a whole number from 2 to %2")
                .arg(text)
                .arg(maxTracePoints);
        // --to-trace is asked by name from the parser because t has no field for it, yet its
        // traces use the same number of rows.
        if (!t.traceAsked() && !parser.isSet(QStringLiteral("to-trace")))
            return QStringLiteral("--trace-points sets the rows of --transmission-trace, "
                                  "--plot-transmission, --plot-spectrogram, --beats and the traces "
                                  "of --to-trace; give one of them");
        t.tracePoints = int(*n);
    }
    // Tests the stored count, not the typed one, so it runs after the assignment above and also
    // covers a default that was left alone. When both the spectrogram and the beats are asked for,
    // the message names --plot-spectrogram.
    if ((!t.spectrogramPath.isEmpty() || !t.beatsPath.isEmpty()) && t.tracePoints < minSpectrogramRows)
        return QStringLiteral("--%1 needs at least %2 trace rows; --trace-points is %3")
            .arg(t.spectrogramPath.isEmpty() ? QStringLiteral("beats") : QStringLiteral("plot-spectrogram"))
            .arg(minSpectrogramRows)
            .arg(t.tracePoints);
    if (parser.isSet(coupledModes)) {
        const QString text = parser.value(coupledModes);
        const auto n = wholeIn(text);
        if (!n || *n < 1 || *n > ModeValues::maxModes)
            return QStringLiteral("--coupled-modes: '%1' is not a whole number from 1 to %2")
                .arg(text)
                .arg(ModeValues::maxModes);
        // Accepted with anything that solves modes: a transmission, its trace, beats or plots, a
        // spectrum, or --to-trace. The same condition guards --coupled-model below.
        if (!t.anyAsked() && !parser.isSet(QStringLiteral("to-trace")))
            return QStringLiteral("--coupled-modes sets the modes of --transmission, its trace "
                                  "and plots, --spectrum and --to-trace; give one of them");
        t.modes = int(*n);
    }
    // The word is checked before the question whether it has a use, so a misspelt model is
    // reported as such even when no transmission is asked for.
    if (const QString error = readWordOption(parser, coupledModel, "a mode model", modeModelWords, t.model);
        !error.isEmpty())
        return error;
    if (parser.isSet(coupledModel) && !t.anyAsked() && !parser.isSet(QStringLiteral("to-trace")))
        return QStringLiteral("--coupled-model sets the modes of --transmission, its trace "
                              "and plots, --spectrum and --to-trace; give one of them");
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
    // The ends are searched for instead of taken from front and back, so the order of the
    // wavelengths does not matter. For 1.5, 1.55 and 1.6 um the mode is solved at 1.5 and 1.6,
    // while 1.55 gets only the rules check. The iterators are read only inside the loop, so an
    // empty list does no harm.
    const auto [shortest, longest] = std::minmax_element(t.wavelengths_um.begin(), t.wavelengths_um.end());
    for (const double lambda : t.wavelengths_um) {
        // The guide's rules come first and the solve runs only if they pass, so a wavelength that
        // breaks a rule is reported with the rule's own text instead of a solver error.
        std::string why = spectrumFault(fiber, r0, lambda, t.dispersion);
        if (why.empty() && (lambda == *shortest || lambda == *longest)) {
            // The mode itself is thrown away; the solve is made for the exception it raises when
            // there is no usable fundamental. Only std::domain_error becomes a message, and other
            // exceptions pass through to the caller.
            try {
                (void)ModeSolver(opticsAt(fiber, lambda, t.dispersion), r0, t.model).solve(r0);
            } catch (const std::domain_error& e) {
                // what() is appended straight after "fiber's", so the solver's text has to read as
                // the rest of that sentence.
                why = "spectrum at " + shortestNumber(lambda) + " um: the untapered fiber's " + e.what();
            }
        }
        if (!why.empty())
            return QStringLiteral("--spectrum %1: %2").arg(text, latin1(why));
    }
    return {};
}

}  // namespace

// Runs the three readers in order, each only if the one before found no error, then tests the
// fiber and last reads the measured taper. It needs req.values, req.optics, req.sweeps and
// req.outlineSize filled beforehand. On an error req.transmission may be half filled.
QString TransmissionCommandLine::parse(const QCommandLineParser& parser, CliRequest& req) const
{
    TransmissionRequest& t = req.transmission;
    QString error = parseFiles(parser, req.outlineSize, t);
    if (error.isEmpty())
        error = parseSpectrum(parser, t);
    if (error.isEmpty())
        error = parseCounts(parser, t);
    // With no transmission asked for, the fiber is not tested at all: a draw that never solves a
    // mode must not fail because its optics would not guide. error is empty in that case.
    if (!error.isEmpty() || !t.anyAsked())
        return error;
    // The fiber must be solvable at every r0 that runs.
    std::vector<double> radii{r0Of(req.values)};
    // A sweep over r0 adds one radius per value; other axes add none. With r0 at 62.5 and a sweep
    // over 40 and 50, the radii tested are 62.5, 40 and 50. The request's own r0 stays first,
    // which the --transmission-of branch below relies on.
    for (const SweepAxis& a : req.sweeps)
        if (a.parameter == parameterAt("r0"))
            for (const double v : a.values) {
                // Each value is set in a copy of the form, so the other parameters stay as
                // requested and req.values is not touched.
                FormValues point = req.values;
                point[a.parameter] = v;
                radii.push_back(r0Of(point));
            }
    const FiberOptics fiber = toOptics(req.optics);
    for (const double r : radii)
        if (const std::string why = fiberFault(fiber, r, req.transmission.model); !why.empty())
            return latin1(why);
    // Read while parsing, so a bad file is reported like any other wrong option. The profile is
    // judged against radii.front(), the request's own r0. It is kept behind a shared pointer to
    // const, so copies of the request share one taper that none of them can change.
    if (t.ofAsked()) {
        try {
            t.measuredTaper = std::make_shared<const MeasuredTaper>(
                readMeasuredTaper(t.ofPath.toStdString(), radii.front()));
        } catch (const TargetProfileError& e) {
            // toStdString() passed the path on as UTF-8, so a message that may quote it is read
            // back as UTF-8, where the fiber's messages above are read as Latin-1.
            return QStringLiteral("--transmission-of: %1").arg(utf8(e.what()));
        }
    }
    return {};
}

// Call it after parse(), which fills the wavelengths, the model and the law it reads. It tests
// only the request's own r0, because --spectrum is an option for a single run. It shows that the
// untapered fiber guides; a thin waist can still fail after the draw, which spectrumOf() reports.
QString TransmissionCommandLine::parseWavelengths(const QCommandLineParser& parser,
                                                  const CliRequest& req) const
{
    const TransmissionRequest& t = req.transmission;
    if (!t.spectrumAsked())
        return {};
    return checkSpectrum(parser.value(spectrum), t, toOptics(req.optics), r0Of(req.values));
}

// --transmission: the powers along the taper.
OptionRow transmissionRow()
{
    // Has no singleRun flag, unlike the trace, beats and spectrum rows, because it also serves a
    // sweep through sweepColumn. The %1 in stdoutConflict is left unfilled here, as in the other
    // rows, whereas the help texts fill theirs at once.
    return {.name = "transmission",
            .valueName = "FILE",
            .help = QStringLiteral("CSV with the header z_um,radius_um,power_1,...,\n"
                                   "power_N and one row per node of the whole taper,\n"
                                   "input end first (z_um from the input end; the power\n"
                                   "in each mode, 1 entered). Adds the line\n"
                                   "\"Transmission: T % (+-E %) in the fundamental mode\n"
                                   "(loss L dB)\" after the results (with --json:\n"
                                   "\"transmission\" with model, modes, fundamental,\n"
                                   "loss_db, powers (each mode's at the far end, 0 where\n"
                                   "cut off), resolution_error (fractions of the power\n"
                                   "entered), resolution_estimate (how it is estimated)\n"
                                   "and resolution_compared (the segments and steps of\n"
                                   "the other draw), and the optics in\n"
                                   "\"parameters\"). FILE - writes the table to standard\n"
                                   "output instead of the results. With --sweep, give\n"
                                   "--transmission - : each row gains the column\n"
                                   "transmission instead (no resolution error)."),
            .flags = needsDraw,
            .stdoutConflict = "--transmission - takes standard output; it does not go with %1 (write "
                              "the table to a file)",
            .sweepColumn = transmissionColumn};
}

// --plot-spectrogram: the trace's beats.
OptionRow plotSpectrogramRow()
{
    // The window for the default rows is computed by spectrogramWindow() and not written out, so
    // the manual follows a change of either. By the rule in the text, 400 rows give a quarter of
    // 100 and so windows of 64 rows, set 8 rows apart.
    return {.name = "plot-spectrogram",
            .valueName = "FILE",
            .help = QStringLiteral("Plots the trace's beats as labs follow the waist: a\n"
                                   "short-time Fourier transform of the transmission\n"
                                   "against the elongation (resampled evenly; Hann\n"
                                   "windows of a power of two of rows, 8 to 256, the\n"
                                   "largest up to a quarter of the rows, %1 for %2;\n"
                                   "each window's mean removed; windows an eighth of a\n"
                                   "window apart), as a heat map of the beat frequency\n"
                                   "(cycles per mm of elongation) against the\n"
                                   "elongation, in dB below the strongest cell down to\n"
                                   "-40 dB. The trace, its table and both plots come\n"
                                   "from one draw.")
                        .arg(spectrogramWindow(std::size_t(defaultTracePoints)))
                        .arg(defaultTracePoints),
            .flags = singleRun | needsDraw | picture};
}

// --transmission-of: a given profile's transmission, no draw.
OptionRow transmissionOfRow()
{
    // Carries no needsDraw flag, because the profile comes from the file and nothing is simulated.
    return {.name = "transmission-of",
            .valueName = "FILE",
            .help = QStringLiteral("The transmission of a given profile, without a draw:\n"
                                   "a half profile as --profile writes it, a half profile\n"
                                   "z_um,radius_um from the taper's centre outwards (as\n"
                                   "--to reads it; mirrored), or a whole taper\n"
                                   "z_um,radius_um from the input end (its first radius\n"
                                   "at r0). z increases, radii are above 0 and at most\n"
                                   "2 % above r0, and the ends lie within 2 % of r0.\n"
                                   "Prints the Transmission line (no resolution error:\n"
                                   "there is no draw) or, with --json, \"parameters\" (r0\n"
                                   "and the optics) and \"transmission\"; --transmission\n"
                                   "FILE writes the powers along it."),
            .flags = singleRun};
}

// --transmission-trace: the photodiode's view of the pull.
OptionRow transmissionTraceRow()
{
    return {.name = "transmission-trace",
            .valueName = "FILE",
            .help = QStringLiteral("The transmission during the pull, as a photodiode at\n"
                                   "the far end shows it: the same figure for the profile\n"
                                   "as it stands after each recorded pass, CSV with the\n"
                                   "header pass,extrusion_um,elongation_um,\n"
                                   "waist_radius_um,transmission,loss_db (extrusion of\n"
                                   "both halves as x0; elongation the growth of the whole\n"
                                   "fiber's length). The last row is the final figure.\n"
                                   "FILE - writes it to standard output instead of the\n"
                                   "results."),
            .flags = singleRun | needsDraw,
            .stdoutConflict = "--transmission-trace - takes standard output; it does not go with %1 "
                              "(write the trace to a file)"};
}

// --beats: the ridge of the spectrogram.
OptionRow beatsRow()
{
    // The gap factor is inserted from beatGapSteps, so the manual states the value the code is
    // built with.
    return {.name = "beats",
            .valueName = "FILE",
            .help = QStringLiteral("The ridge of the beats: per window of the\n"
                                   "spectrogram, the strongest beat, interpolated\n"
                                   "between frequency bins; CSV with the header\n"
                                   "source,elongation_um,frequency_per_mm,amplitude_db\n"
                                   "(source simulated or measured, with\n"
                                   "--measured-trace; amplitude_db 20 log10 of the\n"
                                   "beat's amplitude as a fraction of the power). No\n"
                                   "window spans a gap of the measured rows (a step over\n"
                                   "%1 times the median). FILE - writes it to standard\n"
                                   "output instead of the results.")
                        .arg(beatGapSteps),
            .flags = singleRun | needsDraw,
            .stdoutConflict = "--beats - takes standard output; it does not go with %1 (write the "
                              "beats to a file)"};
}

// The order of the rows is the order in the manual, since transmissionManual() prints this same
// table. --plot-spectrum has only the picture flag: parseSpectrum() refuses it without --spectrum,
// whose row brings singleRun and needsDraw. The table is built on the first call and the reference
// stays valid after it.
const OptionTable& transmissionOptions()
{
    static const OptionTable rows = {
        transmissionRow(),
        {.name = "coupled-modes",
         .valueName = "N",
         .help = QStringLiteral("The modes coupled (HE11 and the next N - 1 of its\n"
                                "azimuthal order, or LP01 .. LP0N of --coupled-model\n"
                                "scalar), 1 to %1 (default %2).")
                     .arg(ModeValues::maxModes)
                     .arg(defaultCoupledModes)},
        transmissionOfRow(),
        {.name = "coupled-model",
         .valueName = "NAME",
         .help = QStringLiteral("The coupled modes: vector (default; the exact modes\n"
                                "of HE11's azimuthal order, HE1m and EH1m, by\n"
                                "effective index, HE11 first) or scalar (LP01 ..\n"
                                "LP0N of the weakly guiding guide). With --json the\n"
                                "transmission's \"model\" names it.")},
        transmissionTraceRow(),
        {.name = "trace-points",
         .valueName = "N",
         .help = QStringLiteral("At most N rows, 2 to %1 (default %2), evenly\n"
                                "spread over the passes, the first and last always;\n"
                                "also the points of the two plots below (at least %3\n"
                                "for --plot-spectrogram).")
                     .arg(maxTracePoints)
                     .arg(defaultTracePoints)
                     .arg(minSpectrogramRows)},
        {.name = "plot-transmission",
         .valueName = "FILE",
         .help = QStringLiteral("Plots the trace: the transmission in % against the\n"
                                "elongation in mm, and the waist radius (right axis),\n"
                                "as PNG or SVG by the extension of FILE."),
         .flags = singleRun | needsDraw | picture},
        plotSpectrogramRow(),
        beatsRow(),
        {.name = "spectrum",
         .valueName = "START:STOP:STEP",
         .help = QStringLiteral("The final taper's transmission against the\n"
                                "wavelength in um (as --sweep reads a range; at most\n"
                                "%1 wavelengths): CSV with the header\n"
                                "wavelength_um,transmission,loss_db on standard\n"
                                "output instead of the results.")
                     .arg(maxSpectrumWavelengths),
         .flags = singleRun | needsDraw | ownsStdout,
         .stdoutConflict = "--spectrum prints its rows on standard output in place of the results; "
                           "it does not go with %1"},
        {.name = "plot-spectrum",
         .valueName = "FILE",
         .help = QStringLiteral("Plots the spectrum, as PNG or SVG.\n"
                                "--size sets the size of the three plots too."),
         .flags = picture},
        {.name = "dispersion",
         .valueName = "LAW",
         .help = QStringLiteral("How the indices follow the wavelength in the\n"
                                "spectrum: none (default; every index as given) or\n"
                                "silica: the cladding follows fused silica's\n"
                                "Sellmeier law (Malitson, 0.21 to 3.71 um) shifted to\n"
                                "n-cladding at the stated wavelength, the core keeps\n"
                                "its step n-core - n-cladding, and the medium outside\n"
                                "keeps n-outside. At the stated wavelength the\n"
                                "spectrum's figure is the --transmission figure.")},
    };
    return rows;
}

// The warning limit and the default segments and steps are filled in from the constants and the
// parameter table, so the text cannot drift from them. The limit is a fraction and is multiplied
// by 100 for the percent in the text.
QString transmissionManual()
{
    const auto initial = [](int parameter) {
        return latin1(fixedNumber(parameterTable[parameter].initial));
    };
    // One arg() call takes all three strings and replaces the markers in a single pass, so the
    // order here must match %1, %2 and %3 in transmissionText.
    return QString::fromLatin1(transmissionText)
               .arg(latin1(significantNumber(100 * resolutionErrorLimit, 3)),
                    initial(parameterAt("segments")), initial(parameterAt("steps")))
           + manualRows(transmissionOptions());
}

// The resolution error e goes along in both transmissionPercent() calls, so the figure and its
// error are written for the same uncertainty. If the comparison was made with a coarser draw of
// 5000 segments and 5000 steps, " against 5000 x 5000" follows the error; against a finer draw
// nothing is added.
std::string transmissionLine(const TransmissionOutcome& t)
{
    const double e = t.resolutionError;
    // At the table's limit the error comes from a coarser draw: say which.
    const std::string against = t.comparedCoarser ? " against " + std::to_string(t.errorSegments) + " x "
                                                        + std::to_string(t.errorSteps)
                                                  : std::string();
    return "Transmission: " + transmissionPercent(t.result.fundamental, e) + " % (+-"
           + transmissionPercent(e, e) + " %" + against + ") in the fundamental mode (loss "
           + significantNumber(t.result.loss_db, 3) + " dB)\n";
}

// Needs a result computed with recordPowers on, because each row reads its mode powers from
// powerAlong. The header has as many power columns as r.modes, counted from 1, while the storage
// counts modes from 0.
std::string transmissionCsv(const TransmissionResult& r)
{
    std::string out = "z_um,radius_um";
    for (int m = 1; m <= r.modes; ++m)
        out += ",power_" + std::to_string(m);
    out += '\n';
    const std::size_t n = static_cast<std::size_t>(r.modes);
    // An estimate to avoid repeated growing of the string, not a limit. With 5 modes it counts 40
    // + 22 * 5 = 150 characters a row, so 1000 nodes reserve about 150000; longer rows still fit,
    // as the string grows.
    out.reserve(out.size() + r.z_um.size() * (40 + 22 * n));  // characters a row, about
    for (std::size_t i = 0; i < r.z_um.size(); ++i) {
        out += shortestNumber(r.z_um[i]);
        out += ',';
        out += shortestNumber(r.radius_um[i]);
        for (std::size_t m = 0; m < n; ++m) {
            out += ',';
            // The powers lie node by node, all modes of one node together. With 3 modes, node 2
            // and mode 1 are at 2 * 3 + 1 = 7, the column power_2. powerAlong must therefore hold
            // r.modes values for each z.
            out += shortestNumber(r.powerAlong[i * n + m]);
        }
        out += '\n';
    }
    return out;
}

// Holds only what a single solve can tell, with no word on resolution, so it also suits a result
// that has no second draw to compare with. The model is a separate argument because it is written
// as the same word --coupled-model accepts.
Json transmissionFigureJson(const TransmissionResult& r, ModeModel model)
{
    namespace field = transmissionField;
    return {{field::model, wordOf(modeModelWords, model)},
            {field::modes, r.modes},
            {field::fundamental, r.fundamental},
            {field::lossDb, r.loss_db},
            {field::powers, r.powers}};
}

// Adds the resolution members to the plain figure. The compared segments and steps are always
// written, whether that draw was finer or coarser, while the printed line names them only for a
// coarser one.
Json transmissionJson(const TransmissionOutcome& t)
{
    namespace field = transmissionField;
    Json json = transmissionFigureJson(t.result, t.model);
    json[field::resolutionError] = t.resolutionError;
    json[field::resolutionEstimate] = resolutionEstimateName;
    json[field::resolutionCompared] = {{field::segments, t.errorSegments}, {field::steps, t.errorSteps}};
    return json;
}

// An empty warning has to stay empty: TransmissionOutput::warn() prints whatever is not, so adding
// the prefix and the advice unconditionally would warn on every run.
std::string resolutionWarningText(const TransmissionOutcome& t)
{
    const std::string warning = resolutionWarning(t.resolutionError, t.errorSegments, t.errorSteps);
    return warning.empty() ? warning : "warning: " + warning + "; draw with more --segments and --steps";
}


// The draw and the trace are one computation: simulate() is given a function that runs
// transmissionTrace() in place of the plain simulation. The result holds either a trace or an
// error text, and no standard exception leaves this function.
TraceAttempt traceOf(const CliRequest& request, const DrawSpec& draw, bool progress)
{
    TraceAttempt attempt;
    try {
        const TransmissionOptions options = request.transmission.options();
        const FiberOptics fiber = toOptics(request.optics);
        const int points = request.transmission.tracePoints;
        // The lambda uses the spec and run options that simulate() passes in, not the outer draw,
        // so whatever simulate() sets up for the run reaches the trace. It writes to the local
        // attempt by reference and must not be called after simulate() has returned.
        simulate(draw, progress, [&](const DrawSpec& traced, const RunOptions& run) {
            attempt.trace = transmissionTrace(traced, fiber, options, points, run);
            // Returns a copy of the draw, so the trace keeps its own and stays complete for the
            // outputs that read it later.
            return attempt.trace->draw;
        });
    } catch (const std::exception& e) {
        // The trace may already be filled when simulate() throws after the function has returned.
        // Dropping it keeps a failed attempt from looking like a finished one.
        attempt.trace.reset();
        attempt.error = e.what();
    }
    return attempt;
}

// Uses the finished profile for every wavelength, so the spectrum costs solves but no further
// draws. recordPowers is turned off because only the figure at each wavelength is written. A
// failure at one wavelength gives up the whole spectrum and leaves its reason in error.
SpectrumAttempt spectrumOf(const CliRequest& request, const FormValues& values,
                           const SimulationResult& result)
{
    SpectrumAttempt attempt;
    try {
        TransmissionOptions options = request.transmission.options();
        options.recordPowers = false;
        attempt.spectrum =
            transmissionSpectrum(result.profile, toOptics(request.optics), r0Of(values), options,
                                 request.transmission.wavelengths_um, request.transmission.dispersion);
    } catch (const std::exception& e) {  // a waist too thin to solve at a wavelength
        attempt.error = e.what();
    }
    return attempt;
}

// Keeps the order of the points; with none it gives the header alone.
std::string spectrumCsv(const std::vector<SpectrumPoint>& points)
{
    std::string out = "wavelength_um,transmission,loss_db\n";
    for (const SpectrumPoint& p : points)
        out += shortestNumber(p.wavelength_um) + ',' + shortestNumber(p.transmission) + ','
               + shortestNumber(p.loss_db) + '\n';
    return out;
}

namespace {

// The figure as one more column of a sweep. Its name is the same constant that the --transmission
// row gives as its sweepColumn, which ties the option to this column.
class TransmissionSweepColumn final : public SweepColumn {
public:
    const char* name() const override { return transmissionColumn; }
    bool asked(const CliRequest& request) const override { return request.transmission.asked(); }
    std::string cell(const CliRequest& request, const FormValues& values,
                     const SimulationResult& result) const override
    {
        // Starts as NaN and is overwritten only when the solve succeeds. A point whose taper
        // cannot be solved therefore keeps its row and its number of columns, and the sweep goes
        // on.
        double t = std::nan("");
        try {
            t = computeFor(request, values, result, false).fundamental;
        } catch (const std::exception&) {  // the cell says nan
        }
        // The comma leads, so the cell can be appended directly to a row that already has its
        // parameters and figures.
        return ',' + shortestNumber(t);
    }
};

// The lab's trace drawn beside the simulated one; empty without --measured-trace.
MeasuredCurve measuredCurve(const CliRequest& request)
{
    // The pointer is null when no measured trace was read; the charts then get a curve without
    // points instead of a special case.
    const MeasuredTrace* m = request.transmission.measured.get();
    return m ? MeasuredCurve{m->elongation_um, m->transmission} : MeasuredCurve{};
}

// The pass-by-pass table. render() reads run.trace without testing it, so needsTrace() must stay
// true. The other parts here pair their needs functions with the results they read in the same
// way.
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

// The powers along the taper as a file or on standard output. It is separate from
// TransmissionOutput below, which reports the final figure of the same result in the text, the
// JSON and the warning.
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
    // The optics are added to the "parameters" member of the report, beside what it already holds,
    // because the figure cannot be reproduced from the draw's parameters alone.
    void addJson(const CliRequest& request, const RunOutcome& run, Json& report) const override
    {
        addOpticsParameters(report["parameters"], request.optics);
        report["transmission"] = transmissionJson(*run.transmission);
    }
    // Writes only to after, the text that follows the results, and leaves the first string as it
    // is.
    void addLines(const CliRequest&, const RunOutcome& run, std::string&,
                  std::string& after) const override
    {
        after += transmissionLine(*run.transmission);
    }
    // Goes out as an error message and not with the result lines, so a program that reads the
    // results does not find the warning among them.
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
    // The measured curve, if there is one, is drawn with the simulated trace.
    std::unique_ptr<QChart> chart(const CliRequest& request, const RunOutcome& run) const override
    {
        return transmissionTraceChart(run.trace->points, measuredCurve(request));
    }
    QSize plotSize(const CliRequest& request) const override { return request.transmission.plotSize; }
};

// Draws the beats from run.trace, the same trace that the table and the transmission plot use, so
// asking for several of them does not call for another draw.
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
    // The option's value is a range and not a file name, so the path is made up here: - for
    // standard output when a spectrum is asked for, and an empty one for no output.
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

// Plots the rows that SpectrumOutput prints, from the same run.spectrum, so the picture and the
// table cannot disagree.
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

// A function-local static is built once, on the first call, even with several threads, and later
// calls return the same object. Callers may keep the reference but do not own it.
const OutputPart& transmissionTableOutput()
{
    static const TransmissionTableOutput part;
    return part;
}

const SweepColumn& transmissionSweepColumn()
{
    static const TransmissionSweepColumn column;
    return column;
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
