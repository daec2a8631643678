#include "optics/ScalarModeField.h"

#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/special_functions/bessel.hpp>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace taper {

namespace {

using Real = long double;  // I0 and K0 of a thick cladding leave double's range

// Below this |q2| b^2 the closed-form cladding integral loses its digits to
// cancellation (its two ends each carry psi'^2 / q2); the field is nearly
// a logarithm there and Gauss-Legendre integrates it instead.
constexpr Real smallCladdingArgument = 1e-2L;

// Value and slope at rho of the cladding solution that has value vb and
// slope sb at b. q2 = k^2 n2^2 - beta^2 picks J0, Y0 (> 0) or I0, K0 (< 0).
struct Carried {
    Real value, slope;
};

Carried carry(Real q2, Real b, Real vb, Real sb, Real rho)
{
    namespace bm = boost::math;
    Real f1, f1p, f2, f2p, g1, g1p, g2, g2p, w;
    if (q2 > 0) {
        const Real q = std::sqrt(q2);
        f1 = bm::cyl_bessel_j(0, q * rho), f1p = -q * bm::cyl_bessel_j(1, q * rho);
        f2 = bm::cyl_neumann(0, q * rho), f2p = -q * bm::cyl_neumann(1, q * rho);
        g1 = bm::cyl_bessel_j(0, q * b), g1p = -q * bm::cyl_bessel_j(1, q * b);
        g2 = bm::cyl_neumann(0, q * b), g2p = -q * bm::cyl_neumann(1, q * b);
        w = 2 / (std::numbers::pi_v<Real> * b);
    } else {
        const Real q = std::sqrt(-q2);
        f1 = bm::cyl_bessel_i(0, q * rho), f1p = q * bm::cyl_bessel_i(1, q * rho);
        f2 = bm::cyl_bessel_k(0, q * rho), f2p = -q * bm::cyl_bessel_k(1, q * rho);
        g1 = bm::cyl_bessel_i(0, q * b), g1p = q * bm::cyl_bessel_i(1, q * b);
        g2 = bm::cyl_bessel_k(0, q * b), g2p = -q * bm::cyl_bessel_k(1, q * b);
        w = -1 / b;
    }
    // psi = A f1 + B f2 with A g1 + B g2 = vb, A g1' + B g2' = sb.
    const Real A = (vb * g2p - sb * g2) / w;
    const Real B = (sb * g1 - vb * g1p) / w;
    return {A * f1 + B * f2, A * f1p + B * f2p};
}

// integral over [from, to] of psi^2 rho for an order-0 solution with
// psi'' + psi'/rho + q2 psi = 0: rho^2/2 (psi^2 + psi'^2 / q2) at the ends.
Real layerIntegral(Real q2, Real from, Carried atFrom, Real to, Carried atTo)
{
    auto f = [&](Real rho, Carried c) {
        return rho * rho / 2 * (c.value * c.value + c.slope * c.slope / q2);
    };
    return f(to, atTo) - f(from, atFrom);
}

}  // namespace

ScalarModeField::ScalarModeField(const FiberOptics& fiber, double r0_um, double radius_um, double nEff)
    : k_(2 * std::numbers::pi / fiber.wavelength_um),
      n1_(fiber.nCore),
      n2_(fiber.nCladding),
      n3_(fiber.nOutside),
      a_(fiber.coreRadius_um * radius_um / r0_um),
      b_(radius_um),
      nEff_(nEff)
{
    if (!(nEff > n3_ && nEff < n1_) || !(radius_um > 0))
        throw std::invalid_argument("local mode: effective index must lie between the outside and "
                                    "core indices, and the radius must be positive");
    if (nEff_ == n2_)  // the cladding basis degenerates exactly at its index
        nEff_ = std::nextafter(nEff_, 0.0);
    const Real k = k_, ne = nEff_, a = a_, b = b_;
    const Real w3 = k * std::sqrt(ne * ne - Real(n3_) * n3_);
    slopeB_ = -w3 * boost::math::cyl_bessel_k(1, w3 * b) / boost::math::cyl_bessel_k(0, w3 * b);
    const Real q2 = k * k * (Real(n2_) * n2_ - ne * ne);
    const Real u2 = k * k * (Real(n1_) * n1_ - ne * ne);
    const Carried atB{1, slopeB_};
    const Carried atA = carry(q2, b, 1, slopeB_, a);

    Real cladding;
    if (std::fabs(q2) * b * b > smallCladdingArgument) {
        cladding = layerIntegral(q2, a, atA, b, atB);
    } else {
        auto f = [&](Real rho) {
            const Real v = carry(q2, b, 1, slopeB_, rho).value;
            return v * v * rho;
        };
        cladding = boost::math::quadrature::gauss<Real, 30>::integrate(f, a, b);
    }
    const Real core = a * a / 2 * (atA.value * atA.value + atA.slope * atA.slope / u2);
    const Real outside = b * b / 2 * (slopeB_ * slopeB_ / (w3 * w3) - 1);
    scale_ = 1 / std::sqrt(2 * std::numbers::pi_v<Real> * (core + cladding + outside));
    psiCore_ = static_cast<double>(scale_ * atA.value);
    psiSurface_ = static_cast<double>(scale_);
}

double ScalarModeField::value(double rho_um) const
{
    namespace bm = boost::math;
    const Real k = k_, ne = nEff_, rho = std::fabs(rho_um);
    if (rho >= b_) {
        const Real w3 = k * std::sqrt(ne * ne - Real(n3_) * n3_);
        return static_cast<double>(scale_ * bm::cyl_bessel_k(0, w3 * rho)
                                   / bm::cyl_bessel_k(0, w3 * b_));
    }
    const Real q2 = k * k * (Real(n2_) * n2_ - ne * ne);
    if (rho >= a_)
        return static_cast<double>(scale_ * carry(q2, b_, 1, slopeB_, rho).value);
    // Core: J0 through the values at the core radius; divide by the larger
    // of J0(u a) and u J1(u a), so a node of either costs no digits.
    const Real u = k * std::sqrt(Real(n1_) * n1_ - ne * ne);
    const Carried atA = carry(q2, b_, 1, slopeB_, a_);
    const Real j0 = bm::cyl_bessel_j(0, u * a_), j1 = bm::cyl_bessel_j(1, u * a_);
    const Real c = std::fabs(j0) >= std::fabs(j1) ? atA.value / j0 : atA.slope / (-u * j1);
    return static_cast<double>(scale_ * c * bm::cyl_bessel_j(0, u * rho));
}

}  // namespace taper
