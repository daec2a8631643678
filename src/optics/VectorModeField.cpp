#include "optics/VectorModeField.h"

#include "optics/Cofactors.h"

#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/special_functions/bessel.hpp>

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace taper {

namespace {

using Real = long double;  // I1 and K1 of a thick cladding leave double's range
using Vec4 = std::array<Real, 4>;
using Layer = VectorModeField::Layer;

// Below this |q2| rho^2 the closed-form layer integral loses its digits to
// cancellation (its terms carry 1/q2^2); the fields are nearly powers of rho
// there and Gauss-Legendre integrates them instead.
constexpr Real smallLayerArgument = 1e-3L;

// The layer's two order 1 cylinder functions and their rho-derivatives.
struct Basis {
    Real z1 = 0, d1 = 0, z2 = 0, d2 = 0;
    Real z1OverRho = 0, z2OverRho = 0;
};

// A function left out (first or second false) is 0: the core's Z2 is
// singular on the axis, and far outside I1 overflows.
Basis basisAt(Real q2, Real rho, bool first, bool second)
{
    namespace bm = boost::math;
    Basis out;
    const Real q = std::sqrt(std::fabs(q2)), x = q * rho;
    if (q2 > 0) {
        if (first) {
            const Real j0 = bm::cyl_bessel_j(0, x), j1 = bm::cyl_bessel_j(1, x);
            out.z1 = j1;
            out.z1OverRho = x > 0 ? j1 / rho : q / 2;
            out.d1 = q * j0 - out.z1OverRho;
        }
        if (second) {
            const Real y0 = bm::cyl_neumann(0, x), y1 = bm::cyl_neumann(1, x);
            out.z2 = y1;
            out.z2OverRho = y1 / rho;
            out.d2 = q * y0 - out.z2OverRho;
        }
    } else {
        if (first) {
            const Real i0 = bm::cyl_bessel_i(0, x), i1 = bm::cyl_bessel_i(1, x);
            out.z1 = i1;
            out.z1OverRho = x > 0 ? i1 / rho : q / 2;
            out.d1 = q * i0 - out.z1OverRho;
        }
        if (second) {
            const Real k0 = bm::cyl_bessel_k(0, x), k1 = bm::cyl_bessel_k(1, x);
            out.z2 = k1;
            out.z2OverRho = k1 / rho;
            out.d2 = -q * k0 - out.z2OverRho;
        }
    }
    return out;
}

// F, F', G, G' and F / rho, G / rho of a layer at rho.
struct Radial {
    Real f, df, g, dg, fOverRho, gOverRho;
};

Radial radialAt(const Layer& l, Real rho)
{
    const Basis z = basisAt(l.q2, rho, l.fA != 0 || l.gA != 0, l.fB != 0 || l.gB != 0);
    return {l.fA * z.z1 + l.fB * z.z2,
            l.fA * z.d1 + l.fB * z.d2,
            l.gA * z.z1 + l.gB * z.z2,
            l.gA * z.d1 + l.gB * z.d2,
            l.fA * z.z1OverRho + l.fB * z.z2OverRho,
            l.gA * z.z1OverRho + l.gB * z.z2OverRho};
}

// The fields that are continuous across a circle: (F, G, T1, T2) with
// T1 = ((beta/rho) F + k G') / q2 = -ePhi and T2 = ((beta/rho) G + k n^2 F') / q2 = hPhi.
Vec4 stateOf(const Layer& l, Real k, Real beta, const Radial& v)
{
    return {v.f, v.g, (beta * v.fOverRho + k * v.dg) / l.q2,
            (beta * v.gOverRho + k * l.n2 * v.df) / l.q2};
}

// The coefficients on the layer's basis of the fields with state s at rho.
Layer layerFromState(Layer l, Real k, Real beta, Real rho, const Vec4& s)
{
    const Real f = s[0], g = s[1];
    const Real df = (l.q2 * s[3] - beta * g / rho) / (k * l.n2);
    const Real dg = (l.q2 * s[2] - beta * f / rho) / k;
    const Basis z = basisAt(l.q2, rho, true, true);
    const Real w = z.z1 * z.d2 - z.d1 * z.z2;  // Wronskian: 2/(pi rho) or -1/rho
    l.fA = (f * z.d2 - df * z.z2) / w;
    l.fB = (df * z.z1 - f * z.d1) / w;
    l.gA = (g * z.d2 - dg * z.z2) / w;
    l.gB = (dg * z.z1 - g * z.d1) / w;
    return l;
}

Real norm4(const Vec4& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
}

}  // namespace

VectorModeField::VectorModeField(const FiberOptics& fiber, double r0_um, double radius_um, double nEff)
    : k_(2 * std::numbers::pi_v<Real> / fiber.wavelength_um),
      nEff_(nEff),
      a_(fiber.coreRadius_um * radius_um / r0_um),
      b_(radius_um)
{
    if (!(nEff > fiber.nOutside && nEff < fiber.nCore) || !(radius_um > 0))
        throw std::invalid_argument("local mode: effective index must lie between the outside and "
                                    "core indices, and the radius must be positive");
    if (nEff_ == fiber.nCladding)  // the cladding basis degenerates exactly at its index
        nEff_ = std::nextafter(nEff_, 0.0);
    beta_ = k_ * nEff_;
    auto layer = [&](double n) {
        Layer l;
        l.n2 = Real(n) * n;
        l.q2 = k_ * k_ * (l.n2 - Real(nEff_) * nEff_);
        return l;
    };
    coreLayer_ = layer(fiber.nCore);
    claddingLayer_ = layer(fiber.nCladding);
    outsideLayer_ = layer(fiber.nOutside);
    const Real a = a_, b = b_;

    // Outside: E-type (F = K1(w rho) / K1(w b), G = 0) and H-type, carried
    // through the cladding to the core radius, where they meet the core's
    // E-type and H-type J1 fields. From the outside in, an evanescent
    // cladding field only grows on the way.
    const Real w = std::sqrt(-outsideLayer_.q2);
    kOutB_ = boost::math::cyl_bessel_k(1, w * b);
    std::array<Layer, 2> outer{outsideLayer_, outsideLayer_}, clad{};
    std::array<Vec4, 4> columns{};
    Layer coreE = coreLayer_, coreH = coreLayer_;
    coreE.fA = 1;
    coreH.gA = 1;
    columns[0] = stateOf(coreLayer_, k_, beta_, radialAt(coreE, a));
    columns[1] = stateOf(coreLayer_, k_, beta_, radialAt(coreH, a));
    for (int t = 0; t < 2; ++t) {
        (t == 0 ? outer[t].fB : outer[t].gB) = 1 / kOutB_;
        const Vec4 atB = stateOf(outsideLayer_, k_, beta_, radialAt(outer[t], b));
        clad[t] = layerFromState(claddingLayer_, k_, beta_, b, atB);
        columns[2 + t] = stateOf(claddingLayer_, k_, beta_, radialAt(clad[t], a));
    }
    std::array<Real, 4> scale{};
    for (int j = 0; j < 4; ++j) {
        scale[j] = norm4(columns[j]);
        for (Real& x : columns[j])
            x /= scale[j];
    }
    // core = outside at a: x0 c0 + x1 c1 + x2 c2 + x3 c3 = 0.
    const Vec4 x = nullVector4(columns);
    Real coefCore[2] = {x[0] / scale[0], x[1] / scale[1]};
    Real coefOut[2] = {-x[2] / scale[2], -x[3] / scale[3]};
    if (coefOut[0] < 0)  // E_z > 0 at the outer surface
        for (Real* c : {&coefCore[0], &coefCore[1], &coefOut[0], &coefOut[1]})
            *c = -*c;
    coreLayer_.fA = coefCore[0];
    coreLayer_.gA = coefCore[1];
    outsideLayer_.fB = coefOut[0] / kOutB_;
    outsideLayer_.gB = coefOut[1] / kOutB_;
    claddingLayer_.fA = coefOut[0] * clad[0].fA + coefOut[1] * clad[1].fA;
    claddingLayer_.fB = coefOut[0] * clad[0].fB + coefOut[1] * clad[1].fB;
    claddingLayer_.gA = coefOut[0] * clad[0].gA + coefOut[1] * clad[1].gA;
    claddingLayer_.gB = coefOut[0] * clad[0].gB + coefOut[1] * clad[1].gB;

    normaliseByPower(radius_um);
    // Both sides of each interface agree to rounding; take the outer layer's
    // at the core radius (the carried field) and the outside's at the surface.
    core_ = interfaceAt(claddingLayer_, a);
    surface_ = interfaceAt(outsideLayer_, b);
}

// Scales the three layers' coefficients to unit power flow along the axis.
void VectorModeField::normaliseByPower(double radius_um)
{
    const Real a = a_, b = b_;
    const Real power = std::numbers::pi_v<Real> / 2
                       * (layerPower(coreLayer_, 0, a) + layerPower(claddingLayer_, a, b)
                          + layerPower(outsideLayer_, b, INFINITY));
    if (!(power > 0) || !std::isfinite(power))
        throw std::domain_error("local mode: the vector field at radius " + std::to_string(radius_um)
                                + " um cannot be normalised");
    const Real s = 1 / std::sqrt(power);
    for (Layer* l : {&coreLayer_, &claddingLayer_, &outsideLayer_}) {
        l->fA *= s;
        l->fB *= s;
        l->gA *= s;
        l->gB *= s;
    }
}

InterfaceField VectorModeField::interfaceAt(const Layer& layer, long double rho) const
{
    const VectorComponents c = evaluate(layer, rho);
    return {c.eZ, c.ePhi, static_cast<double>(layer.n2 * c.eRho)};
}

VectorComponents VectorModeField::evaluate(const Layer& l, long double rho) const
{
    const Radial v = radialAt(l, rho);
    const Vec4 s = stateOf(l, k_, beta_, v);
    // eRho = (beta F' + k G / rho) / q2 and hRho = (beta G' + k n^2 F / rho) / q2,
    // written with T1 and T2, which holds no 1/q2 of its own.
    const Real eRho = (beta_ * s[3] + v.gOverRho) / (k_ * l.n2);
    const Real hRho = (beta_ * s[2] + v.fOverRho) / k_;
    VectorComponents out;
    out.eRho = static_cast<double>(eRho);
    out.ePhi = static_cast<double>(-s[2]);
    out.eZ = static_cast<double>(v.f);
    out.hRho = static_cast<double>(hRho);
    out.hPhi = static_cast<double>(s[3]);
    out.hZ = static_cast<double>(v.g);
    return out;
}

VectorComponents VectorModeField::at(double rho_um) const
{
    const Real rho = std::fabs(rho_um);
    if (rho >= b_)
        return evaluate(outsideLayer_, rho);
    return evaluate(rho >= a_ ? claddingLayer_ : coreLayer_, rho);
}

// integral over [from, to] of (eRho hPhi - ePhi hRho) rho drho in one layer.
// With F, G of the layer's order 1 equation (rho Z')' = (1/rho - q2 rho) Z:
//   eRho hPhi - ePhi hRho = [(beta^2 + k^2 n^2) (F G)' / rho
//                            + beta k (n^2 (F'^2 + F^2/rho^2) + G'^2 + G^2/rho^2)] / q2^2,
// and integral (Z'^2 + Z^2/rho^2) rho drho = rho^2/2 (Z'^2 + q2 Z^2) + rho Z Z' - Z^2/2.
long double VectorModeField::layerPower(const Layer& l, long double from, long double to) const
{
    const bool infinite = std::isinf(to);
    if (!infinite && std::fabs(l.q2) * to * to < smallLayerArgument) {
        auto integrand = [&](Real rho) {
            const Radial v = radialAt(l, rho);
            const Vec4 s = stateOf(l, k_, beta_, v);
            const Real eRho = (beta_ * s[3] + v.gOverRho) / (k_ * l.n2);
            const Real hRho = (beta_ * s[2] + v.fOverRho) / k_;
            return (eRho * s[3] + s[2] * hRho) * rho;
        };
        return boost::math::quadrature::gauss<Real, 30>::integrate(integrand, from, to);
    }
    auto primitive = [&](Real rho) {
        if (rho == 0 || std::isinf(rho))
            return Real(0);
        const Radial v = radialAt(l, rho);
        auto zz = [&](Real z, Real dz) {
            return rho * rho / 2 * (dz * dz + l.q2 * z * z) + rho * z * dz - z * z / 2;
        };
        return (beta_ * beta_ + k_ * k_ * l.n2) * v.f * v.g
               + beta_ * k_ * (l.n2 * zz(v.f, v.df) + zz(v.g, v.dg));
    };
    return (primitive(to) - primitive(from)) / (l.q2 * l.q2);
}

}  // namespace taper
