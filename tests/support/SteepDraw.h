#pragma once

#include "sim/SimulationParameters.h"

#include <cstddef>
#include <utility>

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

}  // namespace taper
