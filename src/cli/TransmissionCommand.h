#pragma once

#include "cli/Report.h"
#include "fit/MeasuredTrace.h"
#include "optics/Transmission.h"
#include "optics/TransmissionRun.h"
#include "plot/ChartFile.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "sim/TaperSimulation.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QSize>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace taper {

struct CliRequest;

// taper-sim's transmission: the power the taper passes in its fundamental
// mode, from the scalar coupled local-mode equations along the whole drawn
// taper, with the figure's resolution error.

inline constexpr int defaultCoupledModes = TransmissionOptions{}.modes;
// A spectrogram's window is at least this many trace rows.
inline constexpr int minSpectrogramRows = 8;

struct TransmissionRequest {
    QString path;                     // --transmission: the powers along z; "-": standard output
    int modes = defaultCoupledModes;  // --coupled-modes
    QString tracePath;                // --transmission-trace; "-": standard output
    int tracePoints = defaultTracePoints;
    QString tracePlotPath;               // --plot-transmission
    QString spectrogramPath;             // --plot-spectrogram
    std::vector<double> wavelengths_um;  // --spectrum; empty: none
    QString spectrumPlotPath;            // --plot-spectrum
    Dispersion dispersion = Dispersion::none;
    QSize plotSize = defaultPlotSize;  // of the three plots
    QString measuredPath;              // --measured-trace: a lab's photodiode file
    std::shared_ptr<const MeasuredTrace> measured;  // read from it (with --pull-speed, --trace-start)
    QString beatsPath;                 // --beats: the ridge of the beats; "-": standard output

    bool asked() const { return !path.isEmpty(); }
    bool toStdout() const { return path == QLatin1String("-"); }
    // The trace is drawn (for its table or its plots).
    bool traceAsked() const
    {
        return !tracePath.isEmpty() || !tracePlotPath.isEmpty() || !spectrogramPath.isEmpty()
               || !beatsPath.isEmpty();
    }
    bool spectrumAsked() const { return !wavelengths_um.empty(); }
    // The coupled modes are used.
    bool anyAsked() const { return asked() || traceAsked() || spectrumAsked(); }
};

// The transmission options of taper-sim's parser.
class TransmissionCommandLine {
public:
    explicit TransmissionCommandLine(QCommandLineParser& parser);

    // A plot file of these options is asked for (--size then applies to it).
    bool plotsGiven(const QCommandLineParser& parser) const;
    // Reads them into request.transmission after every other option, and
    // checks how they combine and that the fiber can be solved. Empty, or
    // the one-line error.
    QString parse(const QCommandLineParser& parser, CliRequest& request) const;
    // Each wavelength of --spectrum can be solved at: a mode solve each, so
    // after every cheaper check. Empty, or the one-line error.
    QString parseWavelengths(const QCommandLineParser& parser, const CliRequest& request) const;

private:
    // The steps of parse, in order; each empty or the one-line error.
    QString parseFiles(const QCommandLineParser& parser, QSize size, TransmissionRequest& t) const;
    QString parseSpectrum(const QCommandLineParser& parser, TransmissionRequest& t) const;
    QString parseCounts(const QCommandLineParser& parser, TransmissionRequest& t) const;
    QString parseMeasured(const QCommandLineParser& parser, TransmissionRequest& t) const;

    QCommandLineOption transmission, coupledModes, trace, tracePoints, plotTrace, plotSpectrogram,
        spectrum, plotSpectrum, dispersion, measuredTrace, pullSpeed, traceStart, beats;
};

// The manual's section on them.
QString transmissionManual();

// The figure of one draw: the coupled-mode result and the same figure for
// the draw at about twice the resolution (or half, at the table's limit).
struct TransmissionOutcome {
    TransmissionResult result;
    double resolutionError = 0;             // |T - T at the other resolution|, fraction of the power
    int errorSegments = 0, errorSteps = 0;  // the resolution it was compared with
};

// Computes it for a draw at values (form units); the one-line reason on failure.
struct TransmissionAttempt {
    std::optional<TransmissionOutcome> outcome;
    std::string error;
};
// hotZone: the draw's heat program (null: L0 .. L5), for the comparison draw.
TransmissionAttempt transmissionOf(const CliRequest& request, const FormValues& values,
                                   std::shared_ptr<const HotZoneProgram> hotZone,
                                   const SimulationResult& result, bool recordPowers);

// "Transmission: 99.97 % (+-0.01 %) in the fundamental mode (loss 0.0013 dB)"
std::string transmissionLine(const TransmissionOutcome& t);
// z_um,radius_um,power_1,...,power_N along the whole taper.
std::string transmissionCsv(const TransmissionResult& r);
Json transmissionJson(const TransmissionOutcome& t);
// The warning when the resolution error exceeds resolutionErrorLimit; empty otherwise.
std::string resolutionWarningText(const TransmissionOutcome& t);

// The sweep's column and its cell for a point (",0.9997"; ",nan" where it
// cannot be computed).
inline constexpr const char* transmissionColumn = "transmission";
std::string transmissionCell(const CliRequest& request, const FormValues& values,
                             const SimulationResult& result);

// The draw at values with its trace: the draw hands the profile after the
// traced passes over as it goes, so the trace costs no second draw. With a
// progress bar of the passes when progress is set. The one-line reason on
// failure.
struct TraceAttempt {
    std::optional<TransmissionTrace> trace;
    std::string error;
};
TraceAttempt traceOf(const CliRequest& request, const FormValues& values,
                     std::shared_ptr<const HotZoneProgram> hotZone, bool progress);
// pass,extrusion_um,elongation_um,waist_radius_um,transmission,loss_db
std::string traceCsv(const std::vector<TransmissionTracePoint>& points);

// The final taper's transmission at each wavelength of --spectrum, or the
// one-line reason it cannot be computed.
struct SpectrumAttempt {
    std::optional<std::vector<SpectrumPoint>> spectrum;
    std::string error;
};
SpectrumAttempt spectrumOf(const CliRequest& request, const FormValues& values,
                           const SimulationResult& result);
// wavelength_um,transmission,loss_db
std::string spectrumCsv(const std::vector<SpectrumPoint>& points);

class OutputPart;
const OutputPart& transmissionTraceOutput();  // --transmission-trace FILE, or -
const OutputPart& transmissionTableOutput();  // --transmission FILE, or - for standard output
const OutputPart& transmissionOutput();       // its result line, JSON member and warning
const OutputPart& transmissionPlotOutput();   // --plot-transmission FILE
const OutputPart& spectrogramPlotOutput();    // --plot-spectrogram FILE
const OutputPart& spectrumOutput();           // --spectrum: its rows on standard output
const OutputPart& spectrumPlotOutput();       // --plot-spectrum FILE
const OutputPart& beatsOutput();              // --beats FILE, or -

// The pull speed and start time of a time axis, read from --pull-speed and
// --trace-start (for --measured-trace and --to-trace alike). Empty, or the
// one-line error.
QString readPullOptions(const QCommandLineParser& parser, MeasuredTraceOptions& options);
// The trace at path read with options; empty, or the reader's one-line error.
QString readMeasuredTraceFile(const QString& path, const MeasuredTraceOptions& options,
                              std::shared_ptr<const MeasuredTrace>& out);

}  // namespace taper
