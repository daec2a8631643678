#pragma once

// The results of a draw and of a fit as Python receives them: made here
// alone, whichever call (simulate, fit, design) produced them.

#include "binding/Binding.h"

#include "fit/ProfileFit.h"

#include <iterator>

namespace taper::binding {

// The profile as four arrays, segment 0 (outer end) first.
inline constexpr const char* profileFields[] = {"z_um", "radius_um", "length_um", "temperature_k"};

using ProfileArrays = std::vector<double>[std::size(profileFields)];

// profile's columns into arrays; z_um is where each segment starts, from the outer end.
void layOutProfile(const std::vector<Segment>& profile, ProfileArrays& arrays);

// "parameters", every result field, "warnings", and the profile arrays when given.
py::dict resultDict(const FormValues& values, const SimulationResult& result, ProfileArrays* arrays);

// A fit's answer, its best draw included.
py::dict fitDict(const FitResult& fit);

}  // namespace taper::binding
