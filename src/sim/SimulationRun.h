#pragma once

#include "sim/DrawSpec.h"
#include "sim/ProfileFigures.h"
#include "sim/Segment.h"
#include "sim/SimulationParameters.h"
#include "sim/TaperSimulation.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace taper {

// The outcome of one complete draw, with the figures computed exactly as the
// window's profile view computes them when it paints the final profile.
struct SimulationResult {
    bool initialised = false;  // false: the segment count exceeded the capacity
    bool completed = false;    // the draw ran to its end (not stopped)
    std::uint64_t passes = 0;
    std::vector<Segment> profile;  // segment 0 (outer end) to n-1 (heat-zone centre)
    ProfileFigures figures;
    double half_length_um = 0;  // all segments, segment 0 included
    double peak_temp_k = 0;
    double peak_viscosity_pa_s = 0;  // the glass constants' viscosity at peak_temp_k
    double elapsed_s = 0;            // wall time of layout and draw
};

// What the caller of a draw watches along the way; the draw itself is the
// DrawSpec.
struct RunOptions {
    // Called after every pass with the passes done so far.
    std::function<void(std::uint64_t passesDone)> onPass;
    // When set, read before every pass: true ends the draw there (the result
    // then holds the profile so far; completed is false). Another thread may
    // set it at any time.
    const std::atomic<bool>* stop = nullptr;
    // The half profile as it stands after the passes listed (ascending,
    // 1-based pass numbers); other passes cost one comparison.
    std::vector<std::uint64_t> profilePasses;
    std::function<void(std::uint64_t pass, std::span<const Segment> profile)> onProfile;
};

// Runs a whole draw on the calling thread.
SimulationResult runSimulation(const DrawSpec& draw, const RunOptions& options = {});

// Passes a complete draw makes: the running sum of dx is replayed exactly as
// the draw loop makes it. 0 for a negative or NaN extrusion (no pass is
// made), UINT64_MAX when dx is too small to move x (the draw never ends).
std::uint64_t expectedPasses(const SimulationParameters& params);

}  // namespace taper
