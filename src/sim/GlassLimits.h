#pragma once

#include "sim/SimulationParameters.h"

namespace taper {

// What the glass constants' viscosity law says about a draw's peak
// temperature. The law is log10(eta / Pa s) = A + B / (T - T_off) with T in
// K and T_off = -273.15 K - T0 (T0 in degrees C); the table's defaults are
// fused silica's, in Pa s.

// The glass flows enough to be drawn from its softening point on: 10^6.6
// Pa s, the Littleton softening point of glass technology (ASTM C338), at
// which fused silica sags under its own weight. About 1668 C with the
// default law.
inline constexpr double softening_log10_viscosity_pa_s = 6.6;

// Above this fused silica evaporates fast: 2230 C (4046 F), the boiling
// point the NIOSH Pocket Guide to Chemical Hazards lists for amorphous
// silica. A rig that hot loses glass from the taper, which the model's
// constant volume does not follow.
inline constexpr double fast_evaporation_c = 2230;

inline constexpr double celsius_offset_k = 273.15;

// log10 of the viscosity at T (K), in Pa s for the default constants.
double log10Viscosity(const SimulationParameters& p, double T_k);

// The viscosity at T (K), Pa s: 10^log10Viscosity, in the order of
// arithmetic the draw uses.
double viscosity_pa_s(const SimulationParameters& p, double T_k);

// The temperature, degrees C, at which the law reaches the softening
// viscosity, or NaN when no temperature above T_off does (B <= 0, or A at
// or above 6.6).
double softeningTemperature_c(const SimulationParameters& p);

}  // namespace taper
