#pragma once

#include "cli/Report.h"
#include "cli/TransmissionCommandLine.h"
#include "cli/TransmissionOutcome.h"
#include "cli/TransmissionRequest.h"
#include "optics/OpticsCsv.h"
#include "optics/Transmission.h"
#include "optics/TransmissionRun.h"
#include "plot/ChartFile.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "sim/TaperSimulation.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace taper {

struct CliRequest;

// taper-sim's transmission: the power the taper passes in its fundamental
// mode, from the coupled local-mode equations (scalar or vector) along the whole drawn
// taper, with the figure's resolution error.

// "Transmission: 99.97 % (+-0.01 %) in the fundamental mode (loss 0.0013 dB)"
std::string transmissionLine(const TransmissionOutcome& t);
// z_um,radius_um,power_1,...,power_N along the whole taper.
std::string transmissionCsv(const TransmissionResult& r);
Json transmissionJson(const TransmissionOutcome& t);
// The figure's members alone (model, modes, fundamental, loss_db, powers).
Json transmissionFigureJson(const TransmissionResult& r, ModeModel model);
// --transmission-of: the given profile's transmission, written as
// --transmission writes a draw's; the exit status.
int runTransmissionOf(const CliRequest& request);

// The warning when the resolution error exceeds resolutionErrorLimit; empty otherwise.
std::string resolutionWarningText(const TransmissionOutcome& t);

// The sweep's column of the transmission (nan where it cannot be computed;
// no resolution error).
inline constexpr const char* transmissionColumn = "transmission";
class SweepColumn;
const SweepColumn& transmissionSweepColumn();

// The draw with its trace: the draw hands the profile after the
// traced passes over as it goes, so the trace costs no second draw. With a
// progress bar of the passes when progress is set. The one-line reason on
// failure.
struct TraceAttempt {
    std::optional<TransmissionTrace> trace;
    std::string error;
};
TraceAttempt traceOf(const CliRequest& request, const DrawSpec& draw, bool progress);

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

}  // namespace taper
