#pragma once

#include "optics/Transmission.h"
#include "sim/SimulationParameters.h"
#include "sim/TaperSimulation.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace taper {

// The transmission during the pull, as a photodiode at the far end sees it:
// the coupled-mode figure of the profile as it stands after chosen passes.
struct TracePoint {
    std::uint64_t pass = 0;     // 1 .. the draw's passes
    double extrusion_um = 0;    // both halves, as x0
    double elongation_um = 0;   // growth of the whole fiber's length since the start
    double waistRadius_um = 0;  // the smallest radius
    double transmission = 0;    // power left in LP01, 1 entered
    double loss_db = 0;
};

struct TraceOptions {
    int points = 500;  // at most this many rows, evenly spread, the first and last pass always
    TransmissionOptions transmission;
    TaperSimulation::Engine engine = TaperSimulation::Engine::fast;
    int jobs = 1;  // profiles computed at once, besides the draw
    // The radii the mode table covers: those of the final profile, so that
    // the last point is the final figure to the last bit. Radii outside are
    // solved directly.
    double rMin_um = 0, rMax_um = 0;
    const std::atomic<bool>* stop = nullptr;  // when set and true, the trace ends early (empty)
};

// The passes a draw of `passes` passes records for at most `points` rows:
// 1 and `passes` always, the rest evenly spread, none twice.
std::vector<std::uint64_t> tracePasses(std::uint64_t passes, int points);

// Draws params again and computes the figure after each chosen pass.
// Throws std::invalid_argument on bad options, and what the mode solver
// throws for a radius too thin to solve.
std::vector<TracePoint> transmissionTrace(const SimulationParameters& params, const FiberOptics& fiber,
                                          const TraceOptions& options);

}  // namespace taper
