#pragma once

#include "optics/FiberOptics.h"

#include <span>
#include <vector>

namespace taper {

// The fundamental mode and the next mode of its symmetry at one outer radius.
struct ModePair {
    double radius_um = 0;
    double nEff1 = 0;           // HE11 (vector) or LP01 (scalar)
    double nEff2 = 0;           // HE12 or LP02; nOutside where that mode is cut off
    bool secondGuided = false;  // false: the second mode is cut off
    double beatLength_um = 0;   // wavelength / (nEff1 - nEff2)
};

// Guided modes of the three-layer guide (core, cladding, outside) that the
// fiber becomes where its outer radius is r. The field is built from the
// outer interface inward, so an evanescent cladding field only ever grows
// on the way and a core mode in a thick cladding keeps its accuracy.
// The effective indices are polished to about 1e-13.
class ModeSolver {
public:
    // Throws std::invalid_argument with validateGuide's text.
    ModeSolver(const FiberOptics& fiber, double r0_um, ModeModel model);

    ModePair solve(double radius_um) const;

    // All guided modes of the fundamental's azimuthal order (0 scalar, 1
    // vector, hybrid HE and EH alike), highest index first; for tests and
    // for looking at a guide. maxModes stops the search early.
    std::vector<double> allModes(double radius_um, int maxModes = 1000) const;

    // Mode function of that order at effective index nEff: a bounded,
    // continuous function whose zeros in (nOutside, nCore) are the modes.
    double characteristic(double radius_um, double nEff) const;

    // 1 - |cos| of the smallest angle between the core and the outer
    // solutions at the core boundary: zero at modes, >= 0 elsewhere.
    double closeness(double radius_um, double nEff) const;

    const FiberOptics& fiber() const { return fiber_; }
    double r0() const { return r0_; }
    ModeModel model() const { return model_; }

private:
    struct Root {
        double nEff;
        bool hybridHE;  // scalar roots count as HE
    };
    std::vector<Root> findRoots(double radius_um, int maxHE, int maxRoots) const;
    bool isHE(double radius_um, double nEff) const;

    FiberOptics fiber_;
    double r0_;
    ModeModel model_;
    double k_;  // vacuum wavenumber, 1/um
};

// Both modes at each radius, in the order given (for listing them).
std::vector<ModePair> solveModes(const FiberOptics& fiber, double r0_um, ModeModel model,
                                 std::span<const double> radii_um);

} // namespace taper
