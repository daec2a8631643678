#pragma once

#include "optics/FiberOptics.h"
#include "optics/ScalarModeField.h"

#include <atomic>
#include <span>
#include <string>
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
// fiber becomes where its outer radius is r. The scalar modes are counted
// by the Pruefer phase of their field (scalarPhase); the vector roots are
// bracketed on a scan in the guide's phase, where modes lie about pi apart,
// with the field built from the outer interface inward, so an evanescent
// cladding field only ever grows on the way and a core mode in a thick
// cladding keeps its accuracy. The effective indices are polished to about
// 1e-13.
class ModeSolver {
public:
    // Throws std::invalid_argument with validateGuide's text.
    ModeSolver(const FiberOptics& fiber, double r0_um, ModeModel model);

    // The fundamental and the next mode of its symmetry. Throws
    // std::domain_error with a plain message where the radius is so thin
    // that the fundamental's index lies within rounding of nOutside.
    ModePair solve(double radius_um) const;

    // Effective index of the m-th mode (m = 1 the fundamental) of the
    // fundamental's symmetry, LP0m or HE1m, NaN where it is cut off; m is
    // a count, not a place in a list of roots that a scan happened to find.
    // Throws like solve for m = 1.
    double mode(double radius_um, int m) const;

    // All guided modes of the fundamental's azimuthal order, highest index
    // first: LP0m (scalar), or HE1m and EH1m alike (vector); for tests and
    // for looking at a guide. maxModes stops the search early.
    std::vector<double> allModes(double radius_um, int maxModes = 1000) const;

    // The scalar field at nEff (normalised, positive at the outer
    // surface); for LP0m give it mode(radius_um, m) of a scalar solver.
    ScalarModeField scalarField(double radius_um, double nEff) const;

    // The LP0 mode count: a continuous function of nEff that rises
    // strictly as nEff falls, below 0 at nCore and m - 1 at LP0m; the
    // scalar field at nEff has ceil of it zeros inside r, one more per pi
    // of the Pruefer angle (any model's solver answers it).
    double scalarPhase(double radius_um, double nEff) const;

    // The vector mode function at nEff (any model's solver answers it): a
    // continuous function of nEff, |.| <= 1, that changes sign at each HE1m
    // and EH1m, for following modes whose indices are known nearly.
    double vectorModeFunction(double radius_um, double nEff) const;

    const FiberOptics& fiber() const { return fiber_; }
    double r0() const { return r0_; }
    ModeModel model() const { return model_; }

private:
    struct Root {
        double nEff;
        bool hybridHE;  // scalar roots count as HE
    };
    // HE1m and EH1m, highest first: the scan ends once maxHE HE modes or
    // maxRoots modes of either kind are found.
    std::vector<Root> vectorRoots(double radius_um, int maxHE, int maxRoots = 1 << 30) const;
    double scalarMode(double radius_um, int m) const;
    bool isHE(double radius_um, double nEff) const;
    std::string thinMessage(double radius_um) const;

    FiberOptics fiber_;
    double r0_;
    ModeModel model_;
    double k_;  // vacuum wavenumber, 1/um
};

// Both modes at each radius, in the order given (for listing them). When
// stop is set and reads true before a radius, the list ends there.
std::vector<ModePair> solveModes(const FiberOptics& fiber, double r0_um, ModeModel model,
                                 std::span<const double> radii_um,
                                 const std::atomic<bool>* stop = nullptr);

// Why a fiber of outer radius r0_um cannot be used for the optics: the line
// of validateFiberOptics, or "fiber optics: the untapered fiber's ..." when
// the untapered fiber's own fundamental mode (of model) cannot be solved
// and told apart; empty when it can be used.
std::string fiberFault(const FiberOptics& fiber, double r0_um, ModeModel model);

}  // namespace taper
