#pragma once

#include "fit/DesignTarget.h"
#include "optics/FiberOptics.h"
#include "optics/ModeSolver.h"

namespace taper {

// The adiabaticity limit an adiabatic design follows (ModeTable's
// adiabaticLimit), tabulated once from a little below the asked waist
// radius (belowWaist of it) up to r0. A drawn waist ends a little thinner or
// thicker than asked, and a radius outside the table is solved directly:
// a table that stopped at the asked waist cost hundreds of vector solves
// for every draw whose flat waist lies just below it. Where the guide cannot
// be tabulated that far down, the table starts at the waist. Throws what
// ModeTable throws for the waist itself.
inline constexpr double belowWaist = 0.8;
LimitAngle adiabaticDesignLimit(const FiberOptics& fiber, double r0_um, double waistRadius_um,
                                ModeModel model);

}  // namespace taper
