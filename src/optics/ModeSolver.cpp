#include "optics/ModeSolver.h"

#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/roots.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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

// Step of the root scan in s = k r sqrt(nCore^2 - nEff^2). Modes of the
// cladding lie about pi apart in s; the scan refines further wherever the
// mode function turns quickly (near an anticrossing).
constexpr double scanStep = std::numbers::pi / 10;
constexpr int maxScanRefinement = 40;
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

double det4(const std::array<Vec4, 4>& c)
{
    // Columns c[j]; Laplace expansion in 2x2 minors of the first two rows.
    auto m2 = [&](int r0, int r1, int j0, int j1) {
        return c[j0][r0] * c[j1][r1] - c[j1][r0] * c[j0][r1];
    };
    return m2(0, 1, 0, 1) * m2(2, 3, 2, 3) - m2(0, 1, 0, 2) * m2(2, 3, 1, 3)
           + m2(0, 1, 0, 3) * m2(2, 3, 1, 2) + m2(0, 1, 1, 2) * m2(2, 3, 0, 3)
           - m2(0, 1, 1, 3) * m2(2, 3, 0, 2) + m2(0, 1, 2, 3) * m2(2, 3, 0, 1);
}

// The local guide and one trial index.
struct Guide {
    double k, n1, n2, n3, a, b;
};

// Scalar (order 0) mode function: sine of the angle between the core
// solution (psi, a psi') and the outer solution carried inward to a.
double scalarFunction(const Guide& g, double nEff)
{
    const double u = g.k * std::sqrt(g.n1 * g.n1 - nEff * nEff);
    const double w3 = g.k * std::sqrt(nEff * nEff - g.n3 * g.n3);
    const double q2 = g.k * g.k * (g.n2 * g.n2 - nEff * nEff);
    const auto core = ordinary<double>(0, u * g.a);
    const Vec2 c = normalised(Vec2{core.f1, g.a * u * core.f1p});
    const Vec2 ob{1.0, outerLogDerivative(0, w3 * g.b) / g.b};
    Vec2 oa = transferApply(layerTransfer(0, q2, g.a, g.b), ob);
    oa = normalised(Vec2{oa[0], g.a * oa[1]});
    return c[0] * oa[1] - c[1] * oa[0];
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

double vectorFunction(const Guide& g, double nEff)
{
    return det4(vectorColumns(g, nEff).columns);
}

// 1 - cos of the smallest principal angle between the core and the outer
// solution spaces at a: zero at every mode, and near a nearly double root
// of the determinant (HE beside EH) a dip as wide as a single root's, so
// that a coarse grid sees it.
double vectorCloseness(const Guide& g, double nEff)
{
    auto c = vectorColumns(g, nEff).columns;
    auto orthonormalise = [](Vec4& x, Vec4& y) {
        double d = 0;
        for (int i = 0; i < 4; ++i)
            d += x[i] * y[i];
        for (int i = 0; i < 4; ++i)
            y[i] -= d * x[i];
        y = normalised(y);
    };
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

double ModeSolver::characteristic(double radius_um, double nEff) const
{
    const Guide g = guideAt(fiber_, k_, r0_, radius_um);
    nEff = offCladdingIndex(g, nEff);
    return model_ == ModeModel::scalar ? scalarFunction(g, nEff) : vectorFunction(g, nEff);
}

double ModeSolver::closeness(double radius_um, double nEff) const
{
    const Guide g = guideAt(fiber_, k_, r0_, radius_um);
    nEff = offCladdingIndex(g, nEff);
    if (model_ == ModeModel::scalar)
        return 1 - std::sqrt(1 - std::min(1.0, std::pow(scalarFunction(g, nEff), 2)));
    return vectorCloseness(g, nEff);
}

bool ModeSolver::isHE(double radius_um, double nEff) const
{
    if (model_ == ModeModel::scalar)
        return true;
    const Guide g = guideAt(fiber_, k_, r0_, radius_um);
    const VectorColumns v = vectorColumns(g, nEff);
    // Null vector of the (nearly) singular matrix from the cofactors of the
    // row that gives the largest ones; its last two entries weigh the outer
    // E-type and H-type fields, whose ratio is Z0 H_z / E_z outside.
    std::array<double, 4> best{};
    double bestNorm = -1;
    for (int row = 0; row < 4; ++row) {
        std::array<double, 4> cof{};
        for (int col = 0; col < 4; ++col) {
            std::array<Vec4, 4> m = v.columns;
            // Replace row `row` by the unit vector e_col: det = cofactor.
            for (int j = 0; j < 4; ++j)
                m[j][row] = j == col ? 1.0 : 0.0;
            cof[col] = det4(m);
        }
        const double n2 = cof[0] * cof[0] + cof[1] * cof[1] + cof[2] * cof[2] + cof[3] * cof[3];
        if (n2 > bestNorm) {
            bestNorm = n2;
            best = cof;
        }
    }
    const double ratio = (best[3] / v.outerScale[1]) / (best[2] / v.outerScale[0]);
    return ratio > 0;
}

std::vector<ModeSolver::Root> ModeSolver::findRoots(double radius_um, int maxHE, int maxRoots) const
{
    std::vector<Root> roots;
    const double n1 = fiber_.nCore, n3 = fiber_.nOutside;
    const double kr = k_ * radius_um;
    const double sMax = kr * std::sqrt(n1 * n1 - n3 * n3);
    auto nEffAt = [&](double s) {
        const double t = s / kr;
        return std::sqrt(std::max(n1 * n1 - t * t, n3 * n3));
    };
    auto f = [&](double nEff) { return characteristic(radius_um, nEff); };

    auto polish = [&](double sLo, double sHi, double fLo, double fHi) {
        // sLo < sHi means nEff(sLo) > nEff(sHi).
        if ((fLo < 0) == (fHi < 0) || fLo == 0 || fHi == 0)
            return;
        double lo = nEffAt(sHi), hi = nEffAt(sLo);
        std::uintmax_t iterations = 200;
        const auto r = boost::math::tools::toms748_solve(
            f, lo, hi, fHi, fLo, [](double x, double y) { return std::fabs(x - y) <= polishWidth; },
            iterations);
        const double root = 0.5 * (r.first + r.second);
        for (const Root& known : roots)
            if (std::fabs(known.nEff - root) < 1e-11)
                return;  // the same root seen from a dip and a sign change
        roots.push_back({root, isHE(radius_um, root)});
    };

    // Scan from just below the core index downward in index (upward in s).
    // A step is halved while the function changes by more than half its
    // range across it (the fast turn at an anticrossing). The vector
    // function also has nearly double roots, HE1m beside EH1(m-1), which
    // show on the grid only as a dip of the closeness without a sign
    // change: around the bottom of such a dip the determinant is sampled at
    // geometrically growing distances, which resolves a pair however close.
    auto countHE = [&] {
        return static_cast<int>(
            std::count_if(roots.begin(), roots.end(), [](const Root& x) { return x.hybridHE; }));
    };
    auto clusterAround = [&](double lo, double hi) {
        auto m = [&](double s) { return closeness(radius_um, nEffAt(s)); };
        std::uintmax_t iterations = 80;
        const auto best = boost::math::tools::brent_find_minima(m, lo, hi, 52, iterations);
        if (best.second > 1e-6)
            return;
        const double centre = best.first;
        for (double dir : {-1.0, 1.0}) {
            double sa = centre, fa = f(nEffAt(centre));
            for (double d = 1e-9 * (hi - lo);; d *= 2) {
                const double sb = std::clamp(centre + dir * d, lo, hi);
                const double fb = f(nEffAt(sb));
                if ((fa < 0) != (fb < 0) && fa != 0 && fb != 0)
                    polish(std::min(sa, sb), std::max(sa, sb), sa < sb ? fa : fb, sa < sb ? fb : fa);
                sa = sb;
                fa = fb;
                if (sb == lo || sb == hi)
                    break;
            }
        }
    };
    double s0 = std::min(1e-3, 0.5 * scanStep), f0 = f(nEffAt(s0)),
           m0 = closeness(radius_um, nEffAt(s0));
    double sPrev = s0, mPrev = m0, fPrev = f0;
    const double sEnd = sMax * (1 - 1e-12);
    int extraSteps = 2;  // keep going a little once enough roots are known
    while (s0 < sEnd && extraSteps > 0) {
        if (countHE() >= maxHE || static_cast<int>(roots.size()) >= maxRoots)
            --extraSteps;
        double s1 = std::min(s0 + scanStep, sEnd);
        double f1 = f(nEffAt(s1));
        for (int depth = 0; depth < maxScanRefinement && std::fabs(f1 - f0) > 0.5; ++depth) {
            s1 = 0.5 * (s0 + s1);
            f1 = f(nEffAt(s1));
        }
        const double m1 = closeness(radius_um, nEffAt(s1));
        if ((f0 < 0) != (f1 < 0) && f1 != 0 && f0 != 0)
            polish(s0, s1, f0, f1);
        if (model_ == ModeModel::vector && m0 < mPrev && m0 < m1 && sPrev < s0)
            clusterAround(sPrev, s1);
        if ((fPrev < 0) == (f0 < 0) && (f0 < 0) == (f1 < 0) && std::fabs(f0) < std::fabs(fPrev)
            && std::fabs(f0) < std::fabs(f1) && sPrev < s0) {
            // |f| dips without a sign change: a pair of roots closer than a step?
            const double sign = f0 < 0 ? -1.0 : 1.0;
            auto g = [&](double s) { return sign * f(nEffAt(s)); };
            std::uintmax_t iterations = 60;
            const auto low = boost::math::tools::brent_find_minima(g, sPrev, s1, 40, iterations);
            if (low.second < 0) {
                const double fm = sign * low.second;
                polish(sPrev, low.first, fPrev, fm);
                polish(low.first, s1, fm, f1);
            }
        }
        sPrev = s0;
        mPrev = m0;
        fPrev = f0;
        s0 = s1;
        f0 = f1;
        m0 = m1;
    }
    // A pair may have been found both by a sign change and around a dip.
    std::sort(roots.begin(), roots.end(), [](const Root& x, const Root& y) { return x.nEff > y.nEff; });
    roots.erase(
        std::unique(roots.begin(), roots.end(),
                    [](const Root& x, const Root& y) { return std::fabs(x.nEff - y.nEff) < 1e-11; }),
        roots.end());
    return roots;
}

std::vector<double> ModeSolver::allModes(double radius_um, int maxModes) const
{
    std::vector<double> out;
    for (const Root& r : findRoots(radius_um, maxModes, maxModes))
        out.push_back(r.nEff);
    return out;
}

ModePair ModeSolver::solve(double radius_um) const
{
    ModePair p;
    p.radius_um = radius_um;
    const auto roots = findRoots(radius_um, 2, 1000);
    std::vector<double> he;
    for (const Root& r : roots)
        if (r.hybridHE)
            he.push_back(r.nEff);
    p.nEff1 = he.empty() ? std::numeric_limits<double>::quiet_NaN() : he[0];
    p.secondGuided = he.size() > 1;
    p.nEff2 = p.secondGuided ? he[1] : fiber_.nOutside;
    p.beatLength_um = fiber_.wavelength_um / (p.nEff1 - p.nEff2);
    return p;
}

std::vector<ModePair> solveModes(const FiberOptics& fiber, double r0_um, ModeModel model,
                                 std::span<const double> radii_um)
{
    const ModeSolver solver(fiber, r0_um, model);
    std::vector<ModePair> out;
    out.reserve(radii_um.size());
    for (double r : radii_um)
        out.push_back(solver.solve(r));
    return out;
}

} // namespace taper
