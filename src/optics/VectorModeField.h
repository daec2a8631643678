#pragma once

#include "optics/FiberOptics.h"

namespace taper {

// Radial parts of an azimuthal order 1 hybrid mode (HE1m or EH1m, the even
// one) with time factor exp(i (beta z - omega t)):
//   E = (eRho cos phi, ePhi sin phi, -i eZ cos phi),
//   Z0 H = (hRho sin phi, hPhi cos phi, -i hZ sin phi),
// so the transverse fields are real. Z0 H is in the units of E.
struct VectorComponents {
    double eRho = 0, ePhi = 0, eZ = 0, hRho = 0, hPhi = 0, hZ = 0;
};

// What is continuous across an interface: the tangential E (eZ, ePhi) and
// the normal D over epsilon0 (dRho = n^2 eRho on either side).
struct InterfaceField {
    double eZ = 0, ePhi = 0, dRho = 0;
};

// The exact fields of an order 1 mode of the three-layer guide (core,
// cladding, outside) at one outer radius: E_z and Z0 H_z are J1 in the core,
// J1 and Y1 (or I1 and K1) in the cladding and K1 outside, the transverse
// fields follow from them. Normalised by the power flow,
//   (1/2) integral (E x Z0 H) . z dA = (pi/2) integral (eRho hPhi - ePhi hRho) rho drho = 1,
// so |amplitude|^2 is the power (in units of 1/Z0), with the sign fixed by
// eZ > 0 at the outer surface, where a guided mode's E_z never vanishes: the
// sign is then continuous along a taper.
class VectorModeField {
public:
    // The mode of effective index nEff (a root of the vector mode function)
    // of the guide whose outer radius is radius_um. Throws
    // std::invalid_argument unless nOutside < nEff < nCore and the radius is
    // positive, std::domain_error where the field cannot be normalised.
    VectorModeField(const FiberOptics& fiber, double r0_um, double radius_um, double nEff);

    VectorComponents at(double rho_um) const;              // at rho_um >= 0
    InterfaceField atCore() const { return core_; }        // at the core radius
    InterfaceField atSurface() const { return surface_; }  // at the outer radius
    double nEff() const { return nEff_; }
    double coreRadius() const { return a_; }
    double radius() const { return b_; }

    // Layer coefficients: F = E_z and G = Z0 H_z (radial parts) are
    // fA Z1(q rho) + fB Z2(q rho) and gA Z1 + gB Z2 on the layer's pair of
    // cylinder functions (J1, Y1 where q2 > 0, I1, K1 where q2 < 0; the
    // core uses J1 alone, the outside K1(w rho) / K1(w b) alone).
    struct Layer {
        long double q2 = 0, n2 = 0;  // k^2 n^2 - beta^2 (1/um^2) and n^2
        long double fA = 0, fB = 0, gA = 0, gB = 0;
    };

private:
    VectorComponents evaluate(const Layer& layer, long double rho) const;
    InterfaceField interfaceAt(const Layer& layer, long double rho) const;
    void normaliseByPower(double radius_um);
    long double layerPower(const Layer& layer, long double from, long double to) const;

    long double k_ = 0, beta_ = 0, kOutB_ = 1;  // kOutB_ = K1(w b)
    double nEff_ = 0, a_ = 0, b_ = 0;
    Layer coreLayer_, claddingLayer_, outsideLayer_;
    InterfaceField core_, surface_;
};

}  // namespace taper
