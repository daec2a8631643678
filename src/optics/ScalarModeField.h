#pragma once

#include "optics/FiberOptics.h"

namespace taper {

// Scalar mode LP0m of the three-layer guide (core, cladding, outside) at
// one outer radius, in closed form: C J0(u rho) in the core, a combination
// of J0, Y0 (or I0, K0) in the cladding and K0(w rho) outside. Normalised
// so that 2 pi integral psi^2 rho drho = 1 (psi in 1/um), with the sign
// fixed by psi > 0 at the outer surface, where a guided mode's field never
// vanishes: the sign is then continuous along a taper. The same field for
// the mode solver and the coupled local modes.
class ScalarModeField {
public:
    // The mode of effective index nEff (a root of the scalar mode function)
    // of the guide whose outer radius is radius_um. Throws
    // std::invalid_argument unless nOutside < nEff < nCore.
    ScalarModeField(const FiberOptics& fiber, double r0_um, double radius_um, double nEff);

    double value(double rho_um) const;  // 1/um, at any rho_um (its absolute value)
    double operator()(double rho_um) const { return value(rho_um); }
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

}  // namespace taper
