#pragma once

#include "sim/SimulationParameters.h"  // FiberOptics, filled by the parameter table

#include <string>

namespace taper {

// Which pair of modes of the fundamental's symmetry the criterion uses.
enum class ModeModel {
    vector,  // exact hybrid modes HE11 and HE12 of the three-layer guide
    scalar,  // weakly guiding LP01 and LP02
};

// Empty when the guide can be solved at every radius up to r0_um, otherwise
// one line naming the offending values. Requires finite values with
// nCore >= nCladding > nOutside >= 1 (equal core and cladding indices make a
// plain glass rod, a limit the solver is checked against), 0 < coreRadius_um
// < r0_um and a positive wavelength.
std::string validateGuide(const FiberOptics& fiber, double r0_um);

// The rule for a fiber that users describe: a step-index core, nCore >
// nCladding, and everything validateGuide asks.
std::string validateFiberOptics(const FiberOptics& fiber, double r0_um);

// The largest outer radius that is still the untapered fiber of radius
// r0_um: the simulation's untouched segments come out a few ulp above r0,
// and the radii it prints are taken back as they are.
inline double largestFiberRadius(double r0_um)
{
    return r0_um * (1 + 1e-9);
}

}  // namespace taper
