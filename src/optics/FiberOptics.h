#pragma once

#include <string>

namespace taper {

// Optical description of the untapered fiber: a step-index core inside a
// cladding whose outer radius is r0, surrounded by a homogeneous medium.
// While the fiber tapers the core keeps its share of the cladding: at an
// outer radius r the core radius is coreRadius_um * r / r0.
struct FiberOptics {
    double coreRadius_um = 4.1;
    double nCore = 1.4504;
    double nCladding = 1.4447;
    double nOutside = 1.0;  // air
    double wavelength_um = 1.55;
};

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

} // namespace taper
