#pragma once

#include "sim/SimulationRun.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace taper {

// A small, steep draw for the transmission tests: 400 segments, 400
// steps, a waist of about 10 um that loses light in the higher modes.
inline SimulationParameters steepDraw()
{
    FormValues v = initialFormValues();
    const std::pair<const char*, double> values[] = {{"segments", 400}, {"steps", 400}, {"x0", 11.54},
                                                     {"L0", 2.51},      {"L1", 0.04},   {"L2", 4.26},
                                                     {"L3", -15.09},    {"L4", 17.0},   {"L5", -6.09}};
    for (const auto& [name, value] : values)
        v[static_cast<std::size_t>(formParameters.indexOf(name))] = value;
    return toSimulation(v);
}

// The half profiles after the passes listed (ascending), as the draw hands
// them over.
inline std::vector<std::vector<Segment>> profilesAfter(const SimulationParameters& p,
                                                       const std::vector<std::uint64_t>& passes)
{
    std::vector<std::vector<Segment>> out;
    RunOptions run;
    run.profilePasses = passes;
    run.onProfile = [&](std::uint64_t, std::span<const Segment> profile) {
        out.emplace_back(profile.begin(), profile.end());
    };
    runSimulation(p, run);
    return out;
}

}  // namespace taper
