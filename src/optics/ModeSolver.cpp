#include "optics/ModeSolver.h"

#include "optics/Cofactors.h"
#include "optics/RootScan.h"
#include "text/NumberText.h"

#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/roots.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace taper {

namespace {

using Vec2 = std::array<double, 2>;
using Vec4 = std::array<double, 4>;

// Above this argument I and K leave the range of double (I0(709) ~ 1e306);
// long double reaches about 11000.
constexpr double doubleBesselLimit = 600.0;

// Step of the vector modes' root scan in the guide's phase (guidePhase),
// in which the modes of the core and of the cladding alike lie about pi
// apart; the scan refines further wherever the mode function turns quickly
// (near an anticrossing).
constexpr double scanStep = std::numbers::pi / 10;
constexpr double polishWidth = 2e-14;  // bracket width in nEff after polishing

// Z_nu and its derivative dZ/dx at x for the ordinary (J, Y) or modified
// (I, K) Bessel functions, nu = 0 or 1.
template <class T>
struct BesselValues {
    T f1, f1p, f2, f2p;
};

template <class T>
BesselValues<T> ordinary(int nu, T x)
{
    namespace bm = boost::math;
    const T j0 = bm::cyl_bessel_j(0, x), j1 = bm::cyl_bessel_j(1, x);
    const T y0 = bm::cyl_neumann(0, x), y1 = bm::cyl_neumann(1, x);
    if (nu == 0)
        return {j0, -j1, y0, -y1};
    return {j1, j0 - j1 / x, y1, y0 - y1 / x};
}

template <class T>
BesselValues<T> modified(int nu, T x)
{
    namespace bm = boost::math;
    const T i0 = bm::cyl_bessel_i(0, x), i1 = bm::cyl_bessel_i(1, x);
    const T k0 = bm::cyl_bessel_k(0, x), k1 = bm::cyl_bessel_k(1, x);
    if (nu == 0)
        return {i0, i1, k0, -k1};
    return {i1, i0 - i1 / x, k1, -k0 - k1 / x};
}

// Logarithmic derivative x K_nu'(x) / K_nu(x) of the outer field: a ratio,
// so it stays finite where K itself underflows.
double outerLogDerivative(int nu, double x)
{
    if (x < doubleBesselLimit) {
        const auto v = modified<double>(nu, x);
        return x * v.f2p / v.f2;
    }
    const auto v = modified<long double>(nu, static_cast<long double>(x));
    return static_cast<double>(static_cast<long double>(x) * v.f2p / v.f2);
}

template <class T>
std::array<T, 4> crossProducts(const BesselValues<T>& at, const BesselValues<T>& bt, T qa, T qb)
{
    // Phi(a) adj(Phi(b)), Phi = [[f1, f2], [f1', f2']] with d/drho = q d/dx.
    const T f1a = at.f1, f2a = at.f2, d1a = qa * at.f1p, d2a = qa * at.f2p;
    const T f1b = bt.f1, f2b = bt.f2, d1b = qb * bt.f1p, d2b = qb * bt.f2p;
    return {f1a * d2b - f2a * d1b, f2a * f1b - f1a * f2b, d1a * d2b - d2a * d1b, d2a * f1b - d1a * f2b};
}

// Transfer matrix (psi, psi') at b -> at a < b through a homogeneous layer
// with q2 = k^2 n^2 - beta^2, for solutions of order nu. Scaled by a positive
// factor (only directions matter): inward an evanescent layer multiplies by
// up to exp(w (b - a)), which is scaled away here.
std::array<double, 4> layerTransfer(int nu, double q2, double a, double b)
{
    std::array<long double, 4> m{};
    if (q2 > 0) {
        const double q = std::sqrt(q2);
        const auto va = ordinary<double>(nu, q * a), vb = ordinary<double>(nu, q * b);
        const auto p = crossProducts<double>(va, vb, q, q);
        std::copy(p.begin(), p.end(), m.begin());  // Wronskian 2/(pi b) > 0
    } else {
        const double w = std::sqrt(-q2);
        if (w * b < doubleBesselLimit) {
            const auto va = modified<double>(nu, w * a), vb = modified<double>(nu, w * b);
            const auto p = crossProducts<double>(va, vb, w, w);
            for (int i = 0; i < 4; ++i)
                m[i] = -p[i];  // Wronskian -1/b < 0
        } else {
            const long double wl = w;
            const auto va = modified<long double>(nu, wl * a);
            const auto vb = modified<long double>(nu, wl * b);
            const auto p = crossProducts<long double>(va, vb, wl, wl);
            for (int i = 0; i < 4; ++i)
                m[i] = -p[i];
        }
    }
    long double big = 0;
    for (long double x : m)
        big = std::max(big, std::fabs(x));
    std::array<double, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<double>(m[i] / big);
    return out;
}

Vec2 transferApply(const std::array<double, 4>& m, Vec2 v)
{
    return {m[0] * v[0] + m[1] * v[1], m[2] * v[0] + m[3] * v[1]};
}

template <std::size_t N>
std::array<double, N> normalised(std::array<double, N> v)
{
    double s = 0;
    for (double x : v)
        s += x * x;
    s = std::sqrt(s);
    for (double& x : v)
        x /= s;
    return v;
}


// The local guide and one trial index.
struct Guide {
    double k, n1, n2, n3, a, b;
};

// --- The scalar (LP0m) modes as a count -----------------------------------
// psi(rho) solves (rho psi')' + rho (k^2 n^2 - beta^2) psi = 0. Its Pruefer
// angle theta, psi = R sin(theta), rho psi' = R cos(theta), starts at pi/2
// on the axis and can pass a multiple of pi only upward (theta' = 1/rho
// there), once at every zero of psi. So the continuous angle at the outer
// interface counts the zeros inside, and by Sturm's comparison it grows
// strictly as beta falls. The outer field K0(w rho) needs the angle
// thetaOut in (pi/2, pi) at b, which falls as beta falls. The phase
// P = (theta(b) - thetaOut) / pi therefore rises strictly from below 0 at
// nEff = nCore, and LP0m is the one index where P = m - 1: the m-th mode is
// the m-th by construction, however close its neighbours lie.

// Continuous phase of Y0 + i J0... precisely: J0(x) = M cos(phi), Y0(x) =
// M sin(phi) with phi rising from -pi/2; it stays within 0.73 of x - pi/4,
// which picks the branch of atan2.
double besselPhase0(double x)
{
    const double raw = std::atan2(boost::math::cyl_neumann(0, x), boost::math::cyl_bessel_j(0, x));
    const double guess = x - std::numbers::pi / 4;
    return raw + 2 * std::numbers::pi * std::round((guess - raw) / (2 * std::numbers::pi));
}

// Zeros of J0 in (0, x].
double besselJ0ZerosUpTo(double x)
{
    double count = std::max(0.0, std::floor(x / std::numbers::pi + 0.25) - 1);  // McMahon, low side
    while (boost::math::cyl_bessel_j_zero(0.0, static_cast<int>(count) + 1) <= x)
        ++count;
    return count;
}

// Angle of (psi, rho psi') in [0, pi): theta modulo pi.
double angleModPi(double psi, double rhoDpsi)
{
    const double t = std::atan2(psi, rhoDpsi);
    return t < 0 ? t + std::numbers::pi : (t >= std::numbers::pi ? 0.0 : t);
}

// Zeros of A J0(q rho) + B Y0(q rho) for rho in (a, b], from the phase:
// the combination is C cos(phi(q rho) - delta).
double oscillatingZeros(double A, double B, double qa, double qb)
{
    const double delta = std::atan2(B, A) + std::numbers::pi / 2;
    return std::floor((besselPhase0(qb) - delta) / std::numbers::pi)
           - std::floor((besselPhase0(qa) - delta) / std::numbers::pi);
}

struct CladdingStep {
    Vec2 atB;      // (psi, psi') at b, scaled by a positive factor
    double zeros;  // zeros of psi in (a, b]
};

// Carries (psi, psi') from a to b through the cladding.
CladdingStep throughCladding(const Guide& g, double q2, Vec2 atA)
{
    namespace bm = boost::math;
    if (q2 > 0) {
        const double q = std::sqrt(q2), qa = q * g.a, qb = q * g.b;
        const double j0 = bm::cyl_bessel_j(0, qa), y0 = bm::cyl_neumann(0, qa);
        const double j1 = bm::cyl_bessel_j(1, qa), y1 = bm::cyl_neumann(1, qa);
        const double det = 2 / (std::numbers::pi * g.a);  // Wronskian of J0(q rho), Y0(q rho)
        const double A = (-q * y1 * atA[0] - y0 * atA[1]) / det;
        const double B = (j0 * atA[1] + q * j1 * atA[0]) / det;
        const Vec2 atB{A * bm::cyl_bessel_j(0, qb) + B * bm::cyl_neumann(0, qb),
                       -q * (A * bm::cyl_bessel_j(1, qb) + B * bm::cyl_neumann(1, qb))};
        return {atB, oscillatingZeros(A, B, qa, qb)};
    }
    // Evanescent: A I0 + B K0 has at most one zero, I0 / K0 being monotone.
    // The inward transfer has a positive determinant, so its adjugate
    // carries outward with the sign kept.
    const auto m = layerTransfer(0, q2, g.a, g.b);
    const Vec2 atB{m[3] * atA[0] - m[1] * atA[1], -m[2] * atA[0] + m[0] * atA[1]};
    return {atB, (atA[0] < 0) != (atB[0] < 0) ? 1.0 : 0.0};
}

// P(nEff) above. nEff == nOutside is the limit w -> 0 (thetaOut = pi/2).
double lp0Phase(const Guide& g, double nEff)
{
    const double u = g.k * std::sqrt(std::max(g.n1 * g.n1 - nEff * nEff, 0.0)), ua = u * g.a;
    const double psiA = boost::math::cyl_bessel_j(0, ua);
    const double rhoDpsiA = -ua * boost::math::cyl_bessel_j(1, ua);
    // Before the first zero of J0 the angle lies in (pi/2, pi]; each zero adds pi.
    const double zerosCore = besselJ0ZerosUpTo(ua);
    double theta = zerosCore * std::numbers::pi + angleModPi(psiA, rhoDpsiA);
    const double q2 = g.k * g.k * (g.n2 * g.n2 - nEff * nEff);
    const CladdingStep c = throughCladding(g, q2, {psiA, rhoDpsiA / g.a});
    const double thetaA = theta;
    const double inA = std::floor(thetaA / std::numbers::pi);
    theta = (inA + c.zeros) * std::numbers::pi + angleModPi(c.atB[0], g.b * c.atB[1]);
    const double w = g.k * std::sqrt(std::max(nEff * nEff - g.n3 * g.n3, 0.0));
    const double outer = w > 0 ? outerLogDerivative(0, w * g.b) : 0.0;  // b psi' / psi outside
    const double thetaOut = std::atan2(1.0, outer);
    return (theta - thetaOut) / std::numbers::pi;
}

// Fields of order 1: E_z = F(rho) cos(phi), Z0 H_z = G(rho) sin(phi). The
// tangential fields at an interface are carried as the state
// (F, G, T1, T2), T1 = ((beta/rho) F + k G') / q2, T2 = ((beta/rho) G + k n^2 F') / q2,
// which E_phi and Z0 H_phi are multiples of; all four are continuous.
struct VectorColumns {
    std::array<Vec4, 4> columns;       // core E-type, core H-type, outer E-type, outer H-type at a
    std::array<double, 2> outerScale;  // |outer column| before normalising
};

VectorColumns vectorColumns(const Guide& g, double nEff)
{
    const double beta = g.k * nEff;
    const double u2 = g.k * g.k * (g.n1 * g.n1 - nEff * nEff);
    const double q2 = g.k * g.k * (g.n2 * g.n2 - nEff * nEff);
    const double q3 = g.k * g.k * (g.n3 * g.n3 - nEff * nEff);  // < 0
    const double u = std::sqrt(u2);
    const auto core = ordinary<double>(1, u * g.a);
    const double j = core.f1, jp = u * core.f1p;  // J1(u rho) and d/drho at a
    VectorColumns out{};
    out.columns[0] = normalised(Vec4{j, 0, beta / g.a * j / u2, g.k * g.n1 * g.n1 * jp / u2});
    out.columns[1] = normalised(Vec4{0, j, g.k * jp / u2, beta / g.a * j / u2});

    // Outer K1(w rho) scaled to 1 at b: derivative is its log derivative.
    const double w3 = std::sqrt(-q3);
    const double dk = outerLogDerivative(1, w3 * g.b) / g.b;
    const auto transfer = layerTransfer(1, q2, g.a, g.b);
    const double n2sq = g.n2 * g.n2;
    auto carryIn = [&](Vec4 s) {
        // State at b -> (F, F') and (G, G') in the cladding -> state at a.
        const Vec2 f = transferApply(transfer, {s[0], (q2 * s[3] - beta / g.b * s[1]) / (g.k * n2sq)});
        const Vec2 gg = transferApply(transfer, {s[1], (q2 * s[2] - beta / g.b * s[0]) / g.k});
        return Vec4{f[0], gg[0], (beta / g.a * f[0] + g.k * gg[1]) / q2,
                    (beta / g.a * gg[0] + g.k * n2sq * f[1]) / q2};
    };
    const Vec4 e = carryIn({1, 0, beta / g.b / q3, g.k * g.n3 * g.n3 * dk / q3});
    const Vec4 h = carryIn({0, 1, g.k * dk / q3, beta / g.b / q3});
    auto norm = [](const Vec4& v) {
        return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    };
    out.outerScale = {norm(e), norm(h)};
    out.columns[2] = normalised(e);
    out.columns[3] = normalised(h);
    return out;
}

// Gram-Schmidt on a pair of unit columns (vectorColumns normalises them):
// the same span and orientation (the determinant keeps its sign),
// orthonormal.
void orthonormalise(const Vec4& x, Vec4& y)
{
    double d = 0;
    for (int i = 0; i < 4; ++i)
        d += x[i] * y[i];
    for (int i = 0; i < 4; ++i)
        y[i] -= d * x[i];
    y = normalised(y);
}

// The determinant of the core's and the outside's solution columns: the
// mode scan's function, whose roots the mode tables and the adiabaticity
// are built on (its rounding is what their figures carry).
double vectorFunction(const Guide& g, double nEff)
{
    return det4(vectorColumns(g, nEff).columns);
}

// The same determinant with each pair of columns orthonormalised: the same
// sign everywhere, so the same roots, and |.| <= 1. Towards nOutside the
// outer E-type and H-type columns turn parallel (their 2x2 block's
// determinant is beta^2 - k^2 n3^2), so the plain determinant falls to 0
// there and hides a mode whose index lies close above nOutside; this one
// does not.
double orthonormalVectorFunction(const Guide& g, double nEff)
{
    auto c = vectorColumns(g, nEff).columns;
    orthonormalise(c[0], c[1]);
    orthonormalise(c[2], c[3]);
    return det4(c);
}

// 1 - cos of the smallest principal angle between the core and the outer
// solution spaces at a: zero at every mode, and near a nearly double root
// of the determinant (HE beside EH) a dip as wide as a single root's, so
// that a coarse grid sees it.
double vectorCloseness(const Guide& g, double nEff)
{
    auto c = vectorColumns(g, nEff).columns;
    orthonormalise(c[0], c[1]);
    orthonormalise(c[2], c[3]);
    double m[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            double d = 0;
            for (int r = 0; r < 4; ++r)
                d += c[i][r] * c[2 + j][r];
            m[i][j] = d;
        }
    // Largest singular value of a 2x2 matrix.
    const double p = m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[1][0] * m[1][0] + m[1][1] * m[1][1];
    const double q = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double smax = std::sqrt(0.5 * (p + std::sqrt(std::max(p * p - 4 * q * q, 0.0))));
    return 1 - smax;
}

}  // namespace

ModeSolver::ModeSolver(const FiberOptics& fiber, double r0_um, ModeModel model)
    : fiber_(fiber), r0_(r0_um), model_(model), k_(2 * std::numbers::pi / fiber.wavelength_um)
{
    const std::string error = validateGuide(fiber, r0_um);
    if (!error.empty())
        throw std::invalid_argument(error);
}

namespace {

// The guide at outer radius radius_um, the core scaled with the cladding.
Guide guideAt(const FiberOptics& f, double k, double r0_um, double radius_um)
{
    return {k, f.nCore, f.nCladding, f.nOutside, f.coreRadius_um * radius_um / r0_um, radius_um};
}

// Exactly at the cladding index the cladding basis degenerates; the mode
// function is continuous there, so step off by one rounding unit.
double offCladdingIndex(const Guide& g, double nEff)
{
    return nEff == g.n2 ? std::nextafter(nEff, 0.0) : nEff;
}

}  // namespace

bool ModeSolver::isHE(double radius_um, double nEff) const
{
    if (model_ == ModeModel::scalar)
        return true;
    const Guide g = guideAt(fiber_, k_, r0_, radius_um);
    const VectorColumns v = vectorColumns(g, nEff);
    // The null vector's last two entries weigh the outer E-type and H-type
    // fields, whose ratio is Z0 H_z / E_z outside.
    const std::array<double, 4> best = nullVector4(v.columns);
    const double ratio = (best[3] / v.outerScale[1]) / (best[2] / v.outerScale[0]);
    return ratio > 0;
}

namespace {

// Phase across the guide, k a sqrt(n1^2 - n^2) + k (b - a) sqrt(n2^2 - n^2)
// (the second term where positive): about pi from one mode to the next,
// for the core's modes and the cladding's alike. A scan in s = k a sqrt(n1^2
// - n^2) alone steps over the cladding's modes just below n2, which crowd
// there in s as sqrt(n2^2 - n^2) / sqrt(n1^2 - n2^2).
double guidePhase(const Guide& g, double n)
{
    return g.k * g.a * std::sqrt(std::max(g.n1 * g.n1 - n * n, 0.0))
           + g.k * (g.b - g.a) * std::sqrt(std::max(g.n2 * g.n2 - n * n, 0.0));
}

// The index at a phase in [guidePhase(n1), guidePhase(n3)]; guidePhase falls
// strictly with n.
double indexAtPhase(const Guide& g, double phase)
{
    auto f = [&](double n) { return guidePhase(g, n) - phase; };
    double lo = g.n3, hi = g.n1;
    const double fLo = f(lo), fHi = f(hi);
    if (fLo <= 0)
        return lo;
    if (fHi >= 0)
        return hi;
    std::uintmax_t iterations = 200;
    const auto r = boost::math::tools::toms748_solve(
        f, lo, hi, fLo, fHi, [](double x, double y) { return std::fabs(x - y) <= 1e-16; }, iterations);
    return 0.5 * (r.first + r.second);
}

double nanValue()
{
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

double ModeSolver::scalarPhase(double radius_um, double nEff) const
{
    const Guide g = guideAt(fiber_, k_, r0_, radius_um);
    return lp0Phase(g, offCladdingIndex(g, nEff));
}

double ModeSolver::vectorModeFunction(double radius_um, double nEff) const
{
    const Guide g = guideAt(fiber_, k_, r0_, radius_um);
    return orthonormalVectorFunction(g, offCladdingIndex(g, nEff));
}

double ModeSolver::scalarMode(double radius_um, int m) const
{
    const Guide g = guideAt(fiber_, k_, r0_, radius_um);
    auto f = [&](double n) { return lp0Phase(g, offCladdingIndex(g, n)) - (m - 1); };
    const double fBottom = f(g.n3);
    if (!(fBottom > 0))
        return nanValue();  // cut off
    const double justAbove = std::nextafter(g.n3, g.n1);
    if (!(f(justAbove) > 0)) {  // the root lies within rounding of nOutside
        if (m == 1)
            throw std::domain_error(thinMessage(radius_um));
        return nanValue();
    }
    std::uintmax_t iterations = 200;
    const auto r = boost::math::tools::toms748_solve(
        f, justAbove, g.n1, f(justAbove), f(g.n1),
        [](double x, double y) { return std::fabs(x - y) <= polishWidth; }, iterations);
    return 0.5 * (r.first + r.second);
}

std::string ModeSolver::thinMessage(double radius_um) const
{
    return "radius " + significantNumber(radius_um, 10)
           + " um is too thin to solve: the fundamental mode's index lies within rounding of the "
             "outside index "
           + significantNumber(fiber_.nOutside, 10) + " there";
}

namespace {

// Close above nOutside the vector mode function turns with the outer decay
// w, which the guide's phase does not see: on a thin guide two modes can lie
// within the scan's last step, HE12 just above nOutside below EH11. Here
// the function is sampled at indices a quarter decade apart in nEff -
// nOutside, from `top` down to 1e-13 above nOutside, and each sign change
// polished; roots not yet in `found` are added to it.
void nearOutsideIndex(const Guide& g, double top, std::vector<double>& found)
{
    auto f = [&](double n) { return orthonormalVectorFunction(g, offCladdingIndex(g, n)); };
    const double span = top - g.n3;
    if (!(span > 0))
        return;
    double hi = top, fHi = f(hi);
    for (double e = 0.25; e <= 13 + std::log10(span); e += 0.25) {
        const double lo = g.n3 + span * std::pow(10.0, -e), fLo = f(lo);
        if (!(lo > g.n3))
            break;
        if ((fLo < 0) != (fHi < 0)) {
            std::uintmax_t iterations = 200;
            const auto r = boost::math::tools::toms748_solve(
                f, lo, hi, fLo, fHi, [](double x, double y) { return std::fabs(x - y) <= polishWidth; },
                iterations);
            const double root = 0.5 * (r.first + r.second);
            if (std::none_of(found.begin(), found.end(),
                             [root](double x) { return std::fabs(x - root) < 1e-11; }))
                found.push_back(root);
        }
        hi = lo;
        fHi = fLo;
    }
}

}  // namespace

std::vector<ModeSolver::Root> ModeSolver::vectorRoots(double radius_um, int maxHE, int maxRoots) const
{
    const Guide g = guideAt(fiber_, k_, r0_, radius_um);
    const double justAbove = std::nextafter(g.n3, g.n1);
    auto xOf = [g, justAbove](double t) { return std::max(indexAtPhase(g, t), justAbove); };
    auto f = [g](double n) { return vectorFunction(g, offCladdingIndex(g, n)); };
    auto m = [g](double n) { return vectorCloseness(g, offCladdingIndex(g, n)); };
    RootScanOptions options;
    options.step = scanStep;
    options.polishWidth = polishWidth;
    RootScan scan(f, xOf, m, options);
    std::vector<Root> roots;
    auto classify = [&](const std::vector<double>& found) {
        for (std::size_t i = roots.size(); i < found.size(); ++i)
            roots.push_back({found[i], isHE(radius_um, found[i])});
        return static_cast<int>(roots.size()) >= maxRoots
               || static_cast<int>(
                      std::count_if(roots.begin(), roots.end(), [](const Root& x) { return x.hybridHE; }))
                      >= maxHE;
    };
    const double tStart = std::min(1e-3, 0.5 * scanStep);
    const double tEnd = guidePhase(g, justAbove);
    std::vector<double> found = scan.scan(tStart, tEnd, classify);
    if (!classify(found))
        nearOutsideIndex(g, xOf(std::max(tStart, tEnd - 2 * scanStep)), found);
    std::vector<Root> out;
    for (double n : found) {
        const auto known =
            std::find_if(roots.begin(), roots.end(), [n](const Root& x) { return x.nEff == n; });
        out.push_back(known != roots.end() ? *known : Root{n, isHE(radius_um, n)});
    }
    std::sort(out.begin(), out.end(), [](const Root& x, const Root& y) { return x.nEff > y.nEff; });
    return out;
}

double ModeSolver::mode(double radius_um, int m) const
{
    if (model_ == ModeModel::scalar)
        return scalarMode(radius_um, m);
    int seen = 0;
    for (const Root& r : vectorRoots(radius_um, m))
        if (r.hybridHE && ++seen == m)
            return r.nEff;
    if (m == 1)
        throw std::domain_error(thinMessage(radius_um));
    return nanValue();
}

std::vector<double> ModeSolver::allModes(double radius_um, int maxModes) const
{
    std::vector<double> out;
    if (model_ == ModeModel::scalar) {
        for (int m = 1; m <= maxModes; ++m) {
            const double n = scalarMode(radius_um, m);
            if (std::isnan(n))
                break;
            out.push_back(n);
        }
        return out;
    }
    for (const Root& r : vectorRoots(radius_um, maxModes, maxModes))
        if (static_cast<int>(out.size()) < maxModes)
            out.push_back(r.nEff);
    return out;
}

ModePair ModeSolver::solve(double radius_um) const
{
    ModePair p;
    p.radius_um = radius_um;
    if (model_ == ModeModel::scalar) {
        p.nEff1 = scalarMode(radius_um, 1);
        p.nEff2 = scalarMode(radius_um, 2);
    } else {
        int seen = 0;
        p.nEff1 = p.nEff2 = nanValue();
        for (const Root& r : vectorRoots(radius_um, 2))
            if (r.hybridHE && ++seen <= 2)
                (seen == 1 ? p.nEff1 : p.nEff2) = r.nEff;
        if (std::isnan(p.nEff1))
            throw std::domain_error(thinMessage(radius_um));
    }
    p.secondGuided = !std::isnan(p.nEff2);
    if (!p.secondGuided)
        p.nEff2 = fiber_.nOutside;
    p.beatLength_um = fiber_.wavelength_um / (p.nEff1 - p.nEff2);
    return p;
}

ScalarModeField ModeSolver::scalarField(double radius_um, double nEff) const
{
    return ScalarModeField(fiber_, r0_, radius_um, nEff);
}

std::vector<ModePair> solveModes(const FiberOptics& fiber, double r0_um, ModeModel model,
                                 std::span<const double> radii_um, const std::atomic<bool>* stop)
{
    const ModeSolver solver(fiber, r0_um, model);
    std::vector<ModePair> out;
    out.reserve(radii_um.size());
    for (double r : radii_um) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        out.push_back(solver.solve(r));
    }
    return out;
}

std::string fiberFault(const FiberOptics& fiber, double r0_um, ModeModel model)
{
    if (std::string why = validateFiberOptics(fiber, r0_um); !why.empty())
        return why;
    try {
        (void)ModeSolver(fiber, r0_um, model).solve(r0_um);
    } catch (const std::domain_error& e) {
        return std::string("fiber optics: the untapered fiber's ") + e.what();
    }
    return {};
}

}  // namespace taper
