// The mode solver against values from other methods: a finite-difference
// eigenproblem for the scalar modes, the classic two-layer eigenvalue
// equation for the vector limits, and two anchor values.
#include "optics/ModeSolver.h"
#include "optics/ModeTable.h"

#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/special_functions/bessel_prime.hpp>
#include <boost/math/tools/roots.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

using namespace taper;

namespace {

constexpr double r0 = 62.5;

double wavenumber(const FiberOptics& f)
{
    return 2 * std::numbers::pi / f.wavelength_um;
}

// Largest two eigenvalues beta^2 of the scalar radial equation
// (rho psi')' + rho k^2 n^2 psi = beta^2 rho psi on cells of width h with
// psi = 0 at rMax, symmetrised by phi = sqrt(rho) psi; the index steps lie
// on cell edges and the flux vanishes at rho = 0. Sturm counts and bisection find the eigenvalues.
std::vector<double> finiteDifferenceModes(const FiberOptics& f, double r, double h, double fiberR0 = r0)
{
    const double k = wavenumber(f), a = f.coreRadius_um * r / fiberR0, rMax = r + 8;
    const int n = static_cast<int>(std::lround(rMax / h));
    std::vector<double> diag(n), off(n);
    for (int j = 0; j < n; ++j) {
        const double rho = (j + 0.5) * h;
        const double idx = rho < a ? f.nCore : rho < r ? f.nCladding : f.nOutside;
        diag[j] = -(rho + 0.5 * h + rho - 0.5 * h) / (h * h * rho) + k * k * idx * idx;
        if (j + 1 < n)
            off[j] = (rho + 0.5 * h) / (h * h * std::sqrt(rho * (rho + h)));
    }
    auto above = [&](double x) {  // number of eigenvalues greater than x
        int count = 0;
        double d = 1;
        for (int j = 0; j < n; ++j) {
            d = (diag[j] - x) - (j ? off[j - 1] * off[j - 1] / d : 0.0);
            if (d == 0)
                d = 1e-300;
            count += d > 0;
        }
        return count;
    };
    std::vector<double> out;
    for (int m = 1; m <= 2; ++m) {
        double lo = std::pow(k * f.nOutside, 2), hi = std::pow(k * f.nCore, 2);
        for (int it = 0; it < 80; ++it) {
            const double mid = 0.5 * (lo + hi);
            (above(mid) >= m ? lo : hi) = mid;
        }
        out.push_back(std::sqrt(0.5 * (lo + hi)) / k);
    }
    return out;
}

}  // namespace

TEST(ModeSolver, ScalarAnchorValues)
{
    const ModeSolver solver(initialOptics(), r0, ModeModel::scalar);
    EXPECT_NEAR(solver.solve(62.5).nEff1, 1.447314, 5e-7);
    EXPECT_NEAR(solver.solve(15.0).nEff2, 1.442168, 5e-7);
}

// Radii across the core-to-cladding transition chosen so that both index
// steps fall on cell edges. The second-order scheme, extrapolated from h and
// h/2 (Richardson), agrees to 2e-7 in n_eff.
TEST(ModeSolver, ScalarAgreesWithFiniteDifferences)
{
    const FiberOptics f = initialOptics();
    const ModeSolver solver(f, r0, ModeModel::scalar);
    for (double r : {12.5, 25.0, 31.25, 50.0}) {
        const ModePair p = solver.solve(r);
        const auto coarse = finiteDifferenceModes(f, r, 0.01);
        const auto fine = finiteDifferenceModes(f, r, 0.005);
        const double fd1 = (4 * fine[0] - coarse[0]) / 3, fd2 = (4 * fine[1] - coarse[1]) / 3;
        EXPECT_NEAR(p.nEff1, fd1, 2e-7) << "r = " << r;
        EXPECT_NEAR(p.nEff2, fd2, 2e-7) << "r = " << r;
    }
}

namespace {

FiberOptics fiber780()
{
    FiberOptics f = initialOptics();
    f.coreRadius_um = 2.2;
    f.nCore = 1.4630;
    f.nCladding = 1.4570;
    f.wavelength_um = 0.78;
    return f;
}

FiberOptics fiberInWater()
{
    FiberOptics f = initialOptics();
    f.coreRadius_um = 3;
    f.nCore = 1.465;
    f.nCladding = 1.45;
    f.nOutside = 1.333;
    f.wavelength_um = 1.06;
    return f;
}

struct FiniteDifferenceCase {
    const char* name;
    FiberOptics fiber;
    double r0, radius;
    int cells;  // across the radius: a multiple of r0 / core radius
};

}  // namespace

// Fibers whose cladding modes crowd just below the cladding index, where a
// scan for roots used to step over LP02 and return LP03. Cells of r / N put
// both index steps on cell edges; Richardson from N and 2N, agreement 2e-7.
TEST(ModeSolver, SecondModeIsCountedNotSkipped)
{
    const FiniteDifferenceCase cases[] = {
        {"780 nm, r 57.5", fiber780(), r0, 57.5, 12500},
        {"780 nm, r 60", fiber780(), r0, 60.0, 12500},
        {"780 nm, r 62.5", fiber780(), r0, 62.5, 12500},
        {"1060 nm in water, r0 40", fiberInWater(), 40, 40.0, 12000},
    };
    for (const FiniteDifferenceCase& c : cases) {
        const ModeSolver solver(c.fiber, c.r0, ModeModel::scalar);
        const ModePair p = solver.solve(c.radius);
        const auto coarse = finiteDifferenceModes(c.fiber, c.radius, c.radius / c.cells, c.r0);
        const auto fine = finiteDifferenceModes(c.fiber, c.radius, c.radius / (2 * c.cells), c.r0);
        EXPECT_NEAR(p.nEff1, (4 * fine[0] - coarse[0]) / 3, 2e-7) << c.name;
        EXPECT_NEAR(p.nEff2, (4 * fine[1] - coarse[1]) / 3, 2e-7) << c.name;
        EXPECT_EQ(solver.mode(c.radius, 2), p.nEff2) << c.name;
    }
}

// The vector HE12 of the 780 nm fiber in air stays within 2e-6 of LP02
// (checked above against finite differences) at every radius of a fine
// grid, while LP03 lies at least 4e-5 below: a skipped HE12 shows.
TEST(ModeSolver, VectorSecondModeFollowsLP02)
{
    const ModeSolver vec(fiber780(), r0, ModeModel::vector), sca(fiber780(), r0, ModeModel::scalar);
    for (int i = 0; i <= 147; ++i) {
        const double r = 17.85 + 0.05 * i;
        EXPECT_NEAR(vec.solve(r).nEff2, sca.mode(r, 2), 5e-6) << "r = " << r;
    }
    for (double r = 30; r <= 62.5; r += 0.5)
        EXPECT_NEAR(vec.solve(r).nEff2, sca.mode(r, 2), 5e-6) << "r = " << r;
}

// Every LP0 mode at a radius of the default fiber, in order: the m-th of
// the list is mode(m), and the count there is m - 1.
TEST(ModeSolver, AllModesComeInTheirCount)
{
    const FiberOptics f = initialOptics();
    const ModeSolver solver(f, r0, ModeModel::scalar);
    const auto all = solver.allModes(25.0);
    ASSERT_GE(all.size(), 3u);
    EXPECT_TRUE(std::is_sorted(all.rbegin(), all.rend()));
    for (std::size_t m = 0; m < 3; ++m)
        EXPECT_EQ(all[m], solver.mode(25.0, static_cast<int>(m) + 1));
    EXPECT_NEAR(solver.scalarPhase(25.0, all[2]), 2.0, 1e-6);
}

// Below about 0.1 um the default fiber's fundamental lies within rounding
// of the outside index: the solver says so rather than answering NaN or
// failing inside the Bessel functions.
TEST(ModeSolver, RadiusTooThinIsRefused)
{
    for (ModeModel model : {ModeModel::scalar, ModeModel::vector}) {
        const ModeSolver solver(initialOptics(), r0, model);
        for (double r : {1e-7, 1e-5, 1e-3, 0.05}) {
            try {
                (void)solver.solve(r);
                ADD_FAILURE() << "r = " << r << " solved";
            } catch (const std::domain_error& e) {
                EXPECT_NE(std::string(e.what()).find("too thin to solve"), std::string::npos)
                    << e.what();
            }
        }
        const ModePair p = solver.solve(0.3);
        EXPECT_GT(p.nEff1, 1.0);
        EXPECT_LT(p.nEff1, 1.1);
        EXPECT_FALSE(p.secondGuided);
    }
}

namespace {

// Classic HE/EH eigenvalue function of a step-index rod of radius a
// (index n1) in an infinite medium n2, order 1, written independently of
// the solver from J and K derivatives.
double twoLayer(double k, double n1, double n2, double a, double nEff)
{
    namespace bm = boost::math;
    const double u = a * k * std::sqrt(n1 * n1 - nEff * nEff);
    const double w = a * k * std::sqrt(nEff * nEff - n2 * n2);
    const double jj = bm::cyl_bessel_j_prime(1, u) / (u * bm::cyl_bessel_j(1, u));
    const double kk = bm::cyl_bessel_k_prime(1, w) / (w * bm::cyl_bessel_k(1, w));
    const double s = 1 / (u * u) + 1 / (w * w);
    return (jj + kk) * (n1 * n1 * jj + n2 * n2 * kk) - nEff * nEff * s * s;
}

double twoLayerRoot(double k, double n1, double n2, double a, double guess, double halfWidth)
{
    auto fn = [&](double x) { return twoLayer(k, n1, n2, a, x); };
    std::uintmax_t it = 200;
    const auto r = boost::math::tools::toms748_solve(
        fn, guess - halfWidth, guess + halfWidth,
        [](double x, double y) { return std::fabs(x - y) < 1e-14; }, it);
    return 0.5 * (r.first + r.second);
}

struct VectorLimit {
    const char* name;
    double nCore, nCladding, nOutside, radius;
};

}  // namespace

// (a) equal core and cladding indices: a glass rod in air, HE11 of the
// two-layer equation; (b) the fiber at r0 with its thick cladding: HE11 is
// the core mode of the same core in an infinite cladding. Agreement 1e-9.
TEST(ModeSolver, VectorLimitsOfTheTwoLayerGuide)
{
    const VectorLimit cases[] = {
        {"rod r=1", 1.4447, 1.4447, 1.0, 1.0},
        {"rod r=2.5", 1.4447, 1.4447, 1.0, 2.5},
        {"rod r=6", 1.4447, 1.4447, 1.0, 6.0},
        {"thick cladding", 1.4504, 1.4447, 1.0, r0},
        {"thick cladding, water", 1.4504, 1.4447, 1.33, r0},
    };
    for (const VectorLimit& c : cases) {
        FiberOptics f = initialOptics();
        f.nCore = c.nCore;
        f.nCladding = c.nCladding;
        f.nOutside = c.nOutside;
        const ModeSolver solver(f, r0, ModeModel::vector);
        const double got = solver.solve(c.radius).nEff1;
        const bool rod = c.nCore == c.nCladding;
        const double a = rod ? c.radius : f.coreRadius_um * c.radius / r0;
        const double outer = rod ? c.nOutside : c.nCladding;
        const double want = twoLayerRoot(wavenumber(f), c.nCore, outer, a, got, 2e-6);
        EXPECT_NEAR(got, want, 1e-9) << c.name;
    }
}

// With the outside index just below the cladding's the whole guide is
// weakly guiding: HE11/HE12 and LP01/LP02 agree to the size of the
// polarisation correction, about 1e-5 here.
TEST(ModeSolver, VectorMeetsScalarInWeakGuidance)
{
    FiberOptics f = initialOptics();
    f.nOutside = 1.44;
    const ModeSolver vec(f, r0, ModeModel::vector), sca(f, r0, ModeModel::scalar);
    for (double r : {62.5, 30.0, 15.0, 8.0}) {
        const ModePair v = vec.solve(r), s = sca.solve(r);
        EXPECT_NEAR(v.nEff1, s.nEff1, 1e-5) << "r = " << r;
        EXPECT_NEAR(v.nEff2, s.nEff2, 1e-5) << "r = " << r;
        EXPECT_EQ(v.secondGuided, s.secondGuided) << "r = " << r;
    }
}

TEST(ModeSolver, SecondModeCutOffAtTheThinnestWaist)
{
    const ModeSolver solver(initialOptics(), r0, ModeModel::scalar);
    const ModePair p = solver.solve(0.5);
    EXPECT_FALSE(p.secondGuided);
    EXPECT_EQ(p.nEff2, 1.0);
    EXPECT_GT(p.nEff1, 1.0);
    EXPECT_NEAR(p.beatLength_um, 1.55 / (p.nEff1 - 1.0), 1e-12);
}

// The interpolated table against direct solves between its nodes.
TEST(ModeTable, InterpolationMatchesDirectSolves)
{
    for (ModeModel model : {ModeModel::scalar, ModeModel::vector}) {
        const ModeSolver solver(initialOptics(), r0, model);
        const ModeTable table(solver, 4.0, 62.5);
        double worst = 0;
        for (int i = 0; i < 60; ++i) {
            const double r = 4.0 * std::exp(std::log(62.5 / 4.0) * (i + 0.37) / 60);
            const ModePair d = solver.solve(r), t = table.at(r);
            worst = std::max({worst, std::fabs(d.nEff1 - t.nEff1), std::fabs(d.nEff2 - t.nEff2)});
        }
        EXPECT_LT(worst, 1e-9) << (model == ModeModel::vector ? "vector" : "scalar");
    }
}

TEST(FiberOptics, ValidationNamesTheValues)
{
    struct Case {
        FiberOptics f = initialOptics();
        double r0;
        const char* expect;
    };
    const Case cases[] = {
        {{4.1, 1.4504, 1.4447, 1.0, 0.0}, 62.5, "wavelength 0 um"},
        {{4.1, 1.44, 1.4447, 1.0, 1.55}, 62.5, "core index 1.44 must exceed cladding index 1.4447"},
        {{4.1, 1.4504, 1.30, 1.33, 1.55}, 62.5, "cladding index 1.3 must exceed outside index 1.33"},
        {{4.1, 1.4504, 1.4447, 0.9, 1.55}, 62.5, "outside index 0.9"},
        {{70, 1.4504, 1.4447, 1.0, 1.55}, 62.5, "core radius 70 um must be below fiber radius 62.5 um"},
        {{4.1, 1.4504, 1.4447, 1.0, 1.55}, 1e6, "fiber radius 1000000 um is too large"},
        {{4.1, NAN, 1.4447, 1.0, 1.55}, 62.5, "finite"},
    };
    for (const Case& c : cases) {
        const std::string e = validateFiberOptics(c.f, c.r0);
        EXPECT_NE(e.find(c.expect), std::string::npos) << e;
        EXPECT_THROW(ModeSolver(c.f, c.r0, ModeModel::scalar), std::invalid_argument);
    }
    EXPECT_EQ(validateFiberOptics(initialOptics(), r0), "");

    // A glass rod (no core contrast) is a guide the solver takes, not a fiber.
    const FiberOptics rod{4.1, 1.4447, 1.4447, 1.0, 1.55};
    EXPECT_EQ(validateGuide(rod, r0), "");
    EXPECT_EQ(validateFiberOptics(rod, r0),
              "fiber optics: core index 1.4447 must exceed cladding index 1.4447");
}

// The m-th LP0 mode's field, checked without the solver's formulas: its
// norm by the trapezoid rule (1e-6), its value and slope continuous at both
// interfaces (one-sided differences, 1e-5 of the field's scale), and m - 1
// zeros on a fine grid, as the count says; positive at the outer surface.
TEST(ModeSolver, ScalarFieldOfTheMthMode)
{
    struct Case {
        const char* name;
        FiberOptics fiber;
        double radius;
    };
    const Case cases[] = {{"default, r 25", initialOptics(), 25.0},
                          {"default, r 62.5", initialOptics(), 62.5},
                          {"780 nm, r 60", fiber780(), 60.0}};
    for (const Case& c : cases) {
        const ModeSolver solver(c.fiber, r0, ModeModel::scalar);
        for (int m = 1; m <= 3; ++m) {
            const double n = solver.mode(c.radius, m);
            ASSERT_FALSE(std::isnan(n)) << c.name << " m " << m;
            const ScalarModeField psi = solver.scalarField(c.radius, n);
            const double h = 1e-3, end = c.radius + 30;
            double norm = 0, peak = 0;
            int zeros = 0;
            for (double rho = 0; rho < end; rho += h) {
                const double f0 = psi(rho), f1 = psi(rho + h);
                norm += std::numbers::pi * h * (rho * f0 * f0 + (rho + h) * f1 * f1);
                zeros += (f0 < 0) != (f1 < 0);
                peak = std::max(peak, std::fabs(f0));
            }
            EXPECT_NEAR(norm, 1.0, 1e-6) << c.name << " m " << m;
            EXPECT_EQ(zeros, m - 1) << c.name << " m " << m;
            for (double at : {psi.coreRadius(), psi.radius()}) {
                const double d = 1e-6;
                EXPECT_NEAR(psi(at - d), psi(at + d), 1e-5 * peak) << c.name << " at " << at;
                const double left = (psi(at - d) - psi(at - 2 * d)) / d;
                const double right = (psi(at + 2 * d) - psi(at + d)) / d;
                EXPECT_NEAR(left, right, 1e-5 * peak + 1e-3 * std::fabs(left)) << c.name << " at " << at;
            }
            EXPECT_GT(psi(c.radius), 0);
        }
    }
}
