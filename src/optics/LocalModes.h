#pragma once

#include "optics/ModeSolver.h"

#include <vector>

namespace taper {

// Scalar mode LP0m of the three-layer guide (core, cladding, outside) at
// one outer radius, in closed form: C J0(u rho) in the core, a combination
// of J0, Y0 (or I0, K0) in the cladding and K0(w rho) outside. Normalised
// so that 2 pi integral psi^2 rho drho = 1 (psi in 1/um), with the sign
// fixed by psi > 0 at the outer surface, where a guided mode's field never
// vanishes: the sign is then continuous along a taper.
class LocalModeField {
public:
    // The mode of effective index nEff (a root of the scalar mode function)
    // of the guide whose outer radius is radius_um. Throws
    // std::invalid_argument unless nOutside < nEff < nCore.
    LocalModeField(const FiberOptics& fiber, double r0_um, double radius_um, double nEff);

    double value(double rho_um) const;                // 1/um
    double atCore() const { return psiCore_; }        // at the core radius
    double atSurface() const { return psiSurface_; }  // at the outer radius
    double nEff() const { return nEff_; }
    double coreRadius() const { return a_; }
    double radius() const { return b_; }

private:
    double k_, n1_, n2_, n3_, a_, b_, nEff_;
    // Unnormalised value and slope at the outer radius (1 and K0'/K0), the
    // normalising factor, and the values at the core radius.
    long double slopeB_ = 0, scale_ = 1;
    double psiCore_ = 0, psiSurface_ = 0;
};

// The first `modes` LP0m at one radius: their effective indices (highest
// first) and the field values at both interfaces. Modes past the last
// guided one are cut off: nEff = nOutside and both values 0.
struct LocalModes {
    double radius_um = 0;
    int guided = 0;
    std::vector<double> nEff, psiCore, psiSurface;  // `modes` entries each
};

// Needs a solver of the scalar model.
LocalModes solveLocalModes(const ModeSolver& solver, double radius_um, int modes);

}  // namespace taper
