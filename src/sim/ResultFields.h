#pragma once

#include "sim/SimulationRun.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace taper {

// The figures of one draw as the reports name them: taper-sim's JSON keys
// and sweep CSV columns, and the Python module's keys, in this order. A
// field is a count (a whole number, printed without a point) or a real in
// the unit its name ends in. A new output is one more row.
struct ResultField {
    std::string_view name;
    std::uint64_t (*count)(const SimulationResult&);  // set for counts
    double (*real)(const SimulationResult&);          // set for everything else
    bool repeatable;  // the same for the same parameters (wall time is not)
};

inline constexpr std::array<ResultField, 10> resultFields{{
    {"passes", [](const SimulationResult& r) { return r.passes; }, nullptr, true},
    {"half_length_um", nullptr, [](const SimulationResult& r) { return r.half_length_um; }, true},
    {"fiber_length_um", nullptr, [](const SimulationResult& r) { return r.figures.fiber_length; }, true},
    {"taper_length_um", nullptr, [](const SimulationResult& r) { return r.figures.taper_length; }, true},
    {"waist_diameter_um", nullptr, [](const SimulationResult& r) { return r.figures.waist_diameter; },
     true},
    {"min_radius_um", nullptr, [](const SimulationResult& r) { return r.figures.waist_diameter / 2; },
     true},
    {"steepest_angle_mrad", nullptr, [](const SimulationResult& r) { return r.figures.steepest_angle; },
     true},
    {"peak_temp_k", nullptr, [](const SimulationResult& r) { return r.peak_temp_k; }, true},
    {"peak_viscosity_pa_s", nullptr, [](const SimulationResult& r) { return r.peak_viscosity_pa_s; },
     true},
    {"elapsed_s", nullptr, [](const SimulationResult& r) { return r.elapsed_s; }, false},
}};

} // namespace taper
