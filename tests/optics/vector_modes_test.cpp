// The vector coupled local modes (HE1m and EH1m) against what does not use
// their formulas: Maxwell's equations by finite differences, the power flow
// by quadrature, the scalar model in the weakly guiding limit, the overlap
// of the exact fields for a sudden step, and a second integrator.
#include "optics/Transmission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace taper;

namespace {

constexpr double r0 = 62.5;

// Composite Simpson of f over [lo, hi] with n (even) intervals.
template <class F>
double simpson(F f, double lo, double hi, int n)
{
    const double h = (hi - lo) / n;
    double s = 0;
    for (int i = 0; i <= n; ++i)
        s += (i == 0 || i == n ? 1 : i % 2 ? 4 : 2) * f(lo + i * h);
    return s * h / 3;
}

// integral over the cross-section of (E_a x Z0 H_b) . z / 2 for two fields of
// the same parity: (pi/2) integral (eRho_a hPhi_b - ePhi_a hRho_b) rho drho,
// layer by layer and far enough outside for both.
double crossPower(const VectorModeField& a, const VectorModeField& b, double w)
{
    auto f = [&](double rho) {
        const VectorComponents x = a.at(rho), y = b.at(rho);
        return (x.eRho * y.hPhi - x.ePhi * y.hRho) * rho;
    };
    const double ra = a.coreRadius(), rb = a.radius(), sa = b.coreRadius(), sb = b.radius();
    std::vector<double> edges{0, ra, rb, sa, sb};
    std::sort(edges.begin(), edges.end());
    double sum = 0;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i)
        if (edges[i + 1] > edges[i])
            sum += simpson(f, edges[i], edges[i + 1], 4000);
    const double end = edges.back();
    sum += simpson(f, end, end + 40 / w, 40000);
    return std::numbers::pi / 2 * sum;
}

double outsideDecay(const FiberOptics& f, double nEff)
{
    return 2 * std::numbers::pi / f.wavelength_um * std::sqrt(nEff * nEff - f.nOutside * f.nOutside);
}

}  // namespace

// The fields solve Maxwell's curl equations (z components, by central
// differences), carry unit power (quadrature of E x H), and keep the
// tangential E and H and the normal D continuous at both interfaces.
TEST(VectorModeField, SolvesMaxwellCarriesUnitPowerAndMeetsTheInterfaceConditions)
{
    const FiberOptics f = initialOptics();
    const ModeSolver solver(f, r0, ModeModel::vector);
    const double k = 2 * std::numbers::pi / f.wavelength_um;
    for (double r : {62.5, 20.0, 3.0, 0.8}) {
        const std::vector<double> modes = solver.allModes(r, 4);
        for (std::size_t m = 0; m < modes.size(); ++m) {
            const VectorModeField field(f, r0, r, modes[m]);
            const double a = field.coreRadius();
            // Measured within 7e-6 (HE11 at 0.8 um); Simpson's rule on these grids.
            EXPECT_NEAR(crossPower(field, field, outsideDecay(f, modes[m])), 1.0, 1e-5)
                << "r " << r << " mode " << m;
            // (1/rho) d(rho ePhi)/drho + eRho / rho = k hZ and
            // (1/rho) d(rho hPhi)/drho - hRho / rho = -k n^2 eZ, inside each layer.
            for (double rho : {0.5 * a, 0.5 * (a + r), 1.5 * r}) {
                const double h = 1e-6 * rho, n = rho < a ? f.nCore : rho < r ? f.nCladding : f.nOutside;
                const VectorComponents lo = field.at(rho - h), mid = field.at(rho), hi = field.at(rho + h);
                const double scale = std::max({std::fabs(mid.ePhi), std::fabs(mid.eRho), std::fabs(mid.hPhi)});
                const double curlE = ((rho + h) * hi.ePhi - (rho - h) * lo.ePhi) / (2 * h * rho) + mid.eRho / rho;
                const double curlH = ((rho + h) * hi.hPhi - (rho - h) * lo.hPhi) / (2 * h * rho) - mid.hRho / rho;
                const double tol = 1e-6 * std::max(k * scale, std::fabs(curlE) + std::fabs(curlH));
                EXPECT_NEAR(curlE, k * mid.hZ, tol) << "r " << r << " rho " << rho;
                EXPECT_NEAR(curlH, -k * n * n * mid.eZ, tol) << "r " << r << " rho " << rho;
            }
            struct Side {
                double rho, nIn, nOut;
            };
            for (const Side s : {Side{a, f.nCore, f.nCladding}, Side{r, f.nCladding, f.nOutside}}) {
                const VectorComponents in = field.at(s.rho * (1 - 1e-12)), out = field.at(s.rho * (1 + 1e-12));
                const double scale = std::max({std::fabs(in.ePhi), std::fabs(in.eZ), std::fabs(in.hPhi), 1e-300});
                EXPECT_NEAR(in.eZ, out.eZ, 1e-8 * scale);
                EXPECT_NEAR(in.ePhi, out.ePhi, 1e-8 * scale);
                EXPECT_NEAR(in.hZ, out.hZ, 1e-8 * scale);
                EXPECT_NEAR(in.hPhi, out.hPhi, 1e-8 * scale);
                EXPECT_NEAR(s.nIn * s.nIn * in.eRho, s.nOut * s.nOut * out.eRho, 1e-8 * scale * s.nIn * s.nIn);
            }
            EXPECT_GT(field.atSurface().eZ, 0);
        }
    }
}

namespace {

// The default fiber with the core's and the outside's index contrast to the
// cladding scaled by s.
FiberOptics scaledContrast(double s)
{
    FiberOptics f = initialOptics();
    const FiberOptics d = initialOptics();
    f.nCore = d.nCladding + s * (d.nCore - d.nCladding);
    f.nOutside = d.nCladding - s * (d.nCladding - d.nOutside);
    return f;
}

// Index in `vector` of the mode nearest each of `scalar`'s.
std::vector<int> matching(const ModeValues& vector, const ModeValues& scalar)
{
    std::vector<int> out;
    for (int m = 0; m < scalar.modes; ++m) {
        int best = 0;
        for (int v = 1; v < vector.modes; ++v)
            if (std::fabs(vector.nEff[v] - scalar.nEff[m]) < std::fabs(vector.nEff[best] - scalar.nEff[m]))
                best = v;
        out.push_back(best);
    }
    return out;
}

}  // namespace

// Weak guidance: scaling both contrasts by 1/4 shrinks the vector model's
// difference from the scalar one in the coupling of HE11 to HE12 and HE13
// (against LP01 to LP02 and LP03) by at least about 4: first order in the
// contrast or faster.
TEST(VectorCoupledModes, ApproachTheScalarModelInProportionToTheContrast)
{
    for (double r : {20.0, 5.0}) {
        std::vector<double> differences;
        for (double s : {1.0, 0.25, 0.0625}) {
            const FiberOptics f = scaledContrast(s);
            ModeValues v, sc;
            std::size_t hint = 0;
            DirectModes(ModeSolver(f, r0, ModeModel::vector), 8).at(r, v, hint);
            DirectModes(ModeSolver(f, r0, ModeModel::scalar), 3).at(r, sc, hint);
            double gv[64], gs[9];
            couplingPerSlope(v, f, r0, r, gv);
            couplingPerSlope(sc, f, r0, r, gs);
            const std::vector<int> he = matching(v, sc);
            double d = 0;
            for (int m = 1; m < 3; ++m)
                d = std::max(d, std::fabs(gv[he[0] * 8 + he[m]] / gs[m] - 1));
            differences.push_back(d);
        }
        // First order or faster: measured 4.2 and 3.0 at 20 um, 5.8 and 8.9 at 5 um.
        EXPECT_GT(differences[0], 1e-3);  // the contrast does show at full strength
        for (std::size_t i = 1; i < differences.size(); ++i)
            EXPECT_GT(differences[i - 1] / differences[i], 2.9) << r << " um, step " << i;
    }
}

// Close above the outside index a thin guide's modes lie within one step of
// the scan: HE12 of the default fiber is guided from about 0.92 um up (its
// index 1.0000155 at 0.93 um, 1.0015848 at 0.96 um), below EH11. Every
// radius there has both, and HE12 rises with the radius.
TEST(VectorCoupledModes, FindModesDownToTheOutsideIndex)
{
    const ModeSolver solver(initialOptics(), r0, ModeModel::vector);
    double previous = 1.0;
    for (double r = 0.93; r <= 0.9601; r += 0.005) {
        const std::vector<double> modes = solver.allModes(r, 3);
        ASSERT_EQ(modes.size(), 3u) << r << " um";
        EXPECT_GT(modes[2], previous) << r << " um";
        EXPECT_LT(modes[2], 1.002) << r << " um";
        previous = modes[2];
    }
    EXPECT_TRUE(std::isnan(solver.mode(0.90, 2)));
}

// A step from 20 to 16 um over 10 nm, far below any beat length: the power
// left in HE11 approaches the squared overlap of the two HE11 fields,
// (1/4) integral (E_a x H_b + E_b x H_a) . z dA by quadrature, as modes are
// added (the order 1 modes solved at every step). Half of them are EH1m,
// which HE11 hardly couples to, so the approach is slower than the scalar
// model's: measured 0.046, 0.016 and 0.0093 from the overlap with 2, 6 and
// 12 modes (12 take minutes; the test stops at 6).
TEST(VectorCoupledModes, SuddenStepApproachesTheOverlapOfTheFundamentals)
{
    const FiberOptics f = initialOptics();
    const ModeSolver solver(f, r0, ModeModel::vector);
    const double before = solver.mode(20, 1), after = solver.mode(16, 1);
    const VectorModeField a(f, r0, 20, before), b(f, r0, 16, after);
    const double w = outsideDecay(f, after);
    const double overlap = 0.5 * (crossPower(a, b, w) + crossPower(b, a, w));
    const double expected = overlap * overlap;
    EXPECT_LT(expected, 0.99);  // the step does couple
    const TaperPath p{{0, 1, 1.01, 2}, {20, 20, 16, 16}};
    double previous = 1;
    for (int modes : {2, 6}) {
        TransmissionOptions o;
        o.modes = modes;
        o.model = ModeModel::vector;
        o.maxLogRadiusStep = 0.02;
        const TransmissionResult t = computeTransmission(p, DirectModes(solver, modes), o);
        const double error = std::fabs(t.fundamental - expected);
        EXPECT_LT(error, previous) << modes << " modes";
        previous = error;
    }
    EXPECT_LT(previous, 0.02);
}

// A smooth taper from r0 down to 20 um and back, every mode guided: the
// interaction-picture walk and a Dormand-Prince integration of the plain
// equations (tolerance 1e-12) agree to 1e-6 in every mode's power, and the
// walk keeps the power entered to 1e-9.
TEST(VectorCoupledModes, SecondIntegratorAgreesAndPowerIsKept)
{
    const FiberOptics f = initialOptics();
    TaperPath p;
    constexpr int nodes = 401;
    constexpr double length_um = 10000;
    for (int i = 0; i < nodes; ++i) {
        const double z = length_um * i / (nodes - 1), s = std::sin(std::numbers::pi * z / length_um);
        p.z_um.push_back(z);
        p.radius_um.push_back(r0 - (r0 - 20) * s * s);
    }
    const CoupledModeTable table = transmissionTable(f, r0, 4, 20, r0, nullptr, ModeModel::vector);
    TransmissionOptions o;
    o.modes = 4;
    o.model = ModeModel::vector;
    const TransmissionResult walk = computeTransmission(p, table, o);
    o.integrator = CoupledModeIntegrator::rungeKutta;
    const TransmissionResult rk = computeTransmission(p, table, o);
    double sum = 0;
    for (int m = 0; m < 4; ++m) {
        EXPECT_NEAR(walk.powers[m], rk.powers[m], 1e-6) << "mode " << m;
        sum += walk.powers[m];
    }
    EXPECT_NEAR(sum, 1.0, 1e-9);
    EXPECT_LT(walk.fundamental, 1 - 1e-7);  // the taper does couple
}
