#pragma once

#include "cli/Report.h"
#include "optics/Transmission.h"
#include "optics/TransmissionRun.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "sim/TaperSimulation.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace taper {

struct CliRequest;

// taper-sim's transmission: the power the taper passes in its fundamental
// mode, from the scalar coupled local-mode equations along the whole drawn
// taper, with the figure's resolution error.

inline constexpr int defaultCoupledModes = 5;
inline constexpr int defaultTracePoints = 500;
inline constexpr int maxTracePoints = 1000000;
// Above this resolution error (a fraction of the power) taper-sim warns.
inline constexpr double resolutionWarning = 1e-3;

struct TransmissionRequest {
    QString path;                     // --transmission: the powers along z; "-": standard output
    int modes = defaultCoupledModes;  // --coupled-modes
    QString tracePath;                // --transmission-trace; "-": standard output
    int tracePoints = defaultTracePoints;

    bool asked() const { return !path.isEmpty(); }
    bool toStdout() const { return path == QLatin1String("-"); }
    bool traceAsked() const { return !tracePath.isEmpty(); }
    // The coupled modes are used.
    bool anyAsked() const { return asked() || traceAsked(); }
};

// The transmission options of taper-sim's parser.
class TransmissionCommandLine {
public:
    explicit TransmissionCommandLine(QCommandLineParser& parser);
    // Reads them into request.transmission after every other option, and
    // checks how they combine and that the fiber can be solved. Empty, or
    // the one-line error.
    QString parse(const QCommandLineParser& parser, CliRequest& request) const;

private:
    QCommandLineOption transmission, coupledModes, trace, tracePoints;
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
// The warning when the resolution error exceeds resolutionWarning; empty otherwise.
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

class OutputPart;
const OutputPart& transmissionTraceOutput();  // --transmission-trace FILE, or -
const OutputPart& transmissionTableOutput();  // --transmission FILE, or - for standard output
const OutputPart& transmissionOutput();       // its result line, JSON member and warning

}  // namespace taper
