#pragma once

#include "optics/CoupledModeTable.h"
#include "optics/Transmission.h"
#include "sim/SimulationRun.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace taper {

// The transmission of a drawn taper, with how far the draw's resolution
// lets it be trusted. The coarse grid's ripple (the hot zone's edge
// stepping over whole segments) couples LP0m like a long-period grating, so
// the figure converges with the segment and step counts far more slowly
// than the profile does: about as 1/N once the grid resolves the beats, so
// the difference from the draw at twice the resolution is only about half
// the error of the coarser figure. The error is therefore estimated from the
// difference as a grid convergence index (resolutionErrorEstimate).
struct ResolvedTransmission {
    SimulationResult draw;  // the draw as asked for
    TransmissionResult transmission;
    // False when the comparison draw was stopped before its end (run.stop):
    // resolutionError and compareFundamental are then not computed.
    bool compared = false;
    double resolutionError = 0;         // resolutionErrorEstimate, absolute (power fraction)
    std::uint32_t compareSegments = 0;  // the other draw's resolution
    double compareSteps = 0;
    double compareFundamental = 0;
    bool comparedCoarser = false;  // at the table's limit the other draw is the coarser
};

// Above this resolution error (a fraction of the power entered) a figure
// is reported with a warning to draw finer: 0.1 %.
inline constexpr double resolutionErrorLimit = 1e-3;

// "the transmission's resolution error is 0.23 % (above 0.1 %, against 8000
// segments and 8000 steps)" when error passes resolutionErrorLimit; empty
// otherwise. Each front end adds how its user draws finer.
std::string resolutionWarning(double error, std::uint32_t compareSegments, double compareSteps);

// The draw it compares with: twice the segments and twice the steps where
// both fit the parameter table, otherwise half of both (not below the
// table's minimum). Both counts change by the same ratio: a grid refined in
// one count only (16000 x 10000 against 8000 x 8000) can land on a figure
// that happens to agree while either grid is far from the converged one.
SimulationParameters resolutionComparison(const SimulationParameters& params);

// How the error is estimated, in words (taper-sim's JSON, Python's attrs).
inline constexpr const char* resolutionEstimateName =
    "grid convergence index: first-order Richardson estimate times 1.25";

// The error of `figure`, drawn at params, from `compared`, drawn at other:
// assuming the error falls as 1/N with the grid refined by the ratio r (the
// smaller of the two counts' ratios, a count that did not change left
// out), the Richardson estimate |T - T'| r / (r - 1) when the comparison is
// the finer draw and |T - T'| / (r - 1) when it is the coarser, times 1.25
// (Roache's safety factor for an order checked on more grids: on tapers
// drawn up to 64000 x 64000 the figure's differences halve with each
// doubling to within 10 %). Where the coarser grid does not yet resolve the
// beats (a steep taper below a few thousand segments) the figure swings
// with the grid and no two-grid estimate can be trusted; that shows as a
// large error. Throws std::invalid_argument when neither count differs.
double resolutionErrorEstimate(const SimulationParameters& params, const SimulationParameters& other,
                               double figure, double compared);

// Runs both draws (the comparison, with the same heat program and engine,
// on a helper thread) and both transmissions; with `drawn`, that result of
// `draw` stands for the first. Throws std::invalid_argument when a draw
// fails (too many segments) or the optics or options are bad, and what the
// mode solver throws for a waist too thin to solve.
ResolvedTransmission transmissionWithResolutionError(const DrawSpec& draw, const FiberOptics& fiber,
                                                     const TransmissionOptions& options = {},
                                                     const RunOptions& run = {},
                                                     const SimulationResult* drawn = nullptr);

// One row of the transmission during the pull, after a pass.
struct TransmissionTracePoint {
    std::uint64_t pass = 0;
    double extrusion_um = 0;     // both halves, as x0
    double elongation_um = 0;    // both halves: twice the growth of the half length
    double waist_radius_um = 0;  // the smallest segment radius
    double transmission = 0;     // power left in LP01
    double loss_db = 0;
};

// At most `points` passes of `passes`, evenly spread, always the first and
// the last (ascending, no repeats).
std::vector<std::uint64_t> tracePasses(std::uint64_t passes, int points);

// The rows of a trace unless asked otherwise (taper-sim, the window, Python),
// and at most.
inline constexpr int defaultTracePoints = 500;
inline constexpr int maxTracePoints = 1000000;

struct TransmissionTrace {
    SimulationResult draw;
    std::vector<TransmissionTracePoint> points;  // the last is the final taper's
};

// Called with each row once it is final (transmission included), in pass
// order, each row once: from the trace's two transmission threads, never
// from two at a time (the calls are made under the trace's lock, so the
// callee must not wait for the trace). Rows after one whose transmission
// failed are not reported. An exception it throws ends the trace as a failed
// transmission does.
using TraceRowReport = std::function<void(const TransmissionTracePoint&)>;

// The draw with the transmission of the profile after each traced pass;
// the transmissions run on a helper thread beside the draw and then on
// both. The last row is computed as computeTransmission computes the final
// figure, so it equals it. A draw stopped through run.stop ends the rows
// at the last pass drawn. With onRow, every returned row is also reported
// as soon as it and all rows before it are final. Throws
// std::invalid_argument for points < 2, a draw that never ends or fails, or
// bad optics or options.
TransmissionTrace transmissionTrace(const DrawSpec& draw, const FiberOptics& fiber,
                                    const TransmissionOptions& options, int points, RunOptions run = {},
                                    const TraceRowReport& onRow = {});

// The mode tables a trace of fiber drawn from radius r0_um reads its rows
// from, with options' modes and stop flag.
std::unique_ptr<BandedModeTables> traceModeTables(const FiberOptics& fiber, double r0_um,
                                                  const TransmissionOptions& options);

// The same trace reading every row, the last too, from `tables` (made by
// traceModeTables for this fiber, the draw's r0 and options' modes), which
// may be shared by many traces at once: a fit's draws solve the modes once.
// The last row then need not equal computeTransmission's figure to the last
// bit.
TransmissionTrace transmissionTrace(const DrawSpec& draw, const FiberOptics& fiber,
                                    const TransmissionOptions& options, int points, BandedModeTables& tables,
                                    RunOptions run = {});

// The spectrum's wavelengths at most (taper-sim, Python); a wavelength costs
// a transmission of the final taper.
inline constexpr std::size_t maxSpectrumWavelengths = 10000;

// How the indices follow the wavelength in a spectrum.
enum class Dispersion {
    none,    // every index as given
    silica,  // cladding: fused silica's Sellmeier law, shifted to pass through
             // the given cladding index at the stated wavelength; the core
             // keeps its difference to the cladding; the outside medium (air,
             // water) keeps its index
};

// The wavelengths Malitson's law was fitted over, um.
inline constexpr double silicaLawRange_um[2] = {0.21, 3.71};

// Fused silica (Malitson's three-term Sellmeier law), within silicaLawRange_um.
double silicaIndex(double wavelength_um);

// The fiber's optics at another wavelength; at the stated wavelength
// (given.wavelength_um) exactly the given ones.
FiberOptics opticsAt(const FiberOptics& given, double wavelength_um, Dispersion dispersion);

// Empty when the guide's optics at wavelength_um pass validateGuide at
// r0_um and, with silica, both that and the stated wavelength lie within
// the law's range; otherwise one line naming the wavelength.
std::string spectrumFault(const FiberOptics& given, double r0_um, double wavelength_um,
                          Dispersion dispersion);

struct SpectrumPoint {
    double wavelength_um = 0;
    double transmission = 0;
    double loss_db = 0;
};

// The half profile's transmission at each wavelength, a mode table for
// each (the wavelengths shared out between two threads). Throws
// std::invalid_argument naming a wavelength the guide cannot be solved at.
std::vector<SpectrumPoint> transmissionSpectrum(std::span<const Segment> halfProfile,
                                                const FiberOptics& fiber, double r0_um,
                                                const TransmissionOptions& options,
                                                std::span<const double> wavelengths_um,
                                                Dispersion dispersion);

}  // namespace taper
