// The coupled local-mode transmission against limits that do not use the
// integrator: power conservation, the adiabatic limit, the sudden limit
// (overlap of fields found by finite differences here), first-order
// perturbation theory, and a second integrator.
#include "optics/Transmission.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace taper;

namespace {

constexpr double r0 = 62.5;

// Nodes on r(z) from a function, n pieces over [0, length].
template <class F>
TaperPath sampled(F radius, double length, int n)
{
    TaperPath p;
    for (int i = 0; i <= n; ++i) {
        const double z = length * i / n;
        p.z_um.push_back(z);
        p.radius_um.push_back(radius(z));
    }
    return p;
}

// A waist between two raised-cosine transitions of length t each.
TaperPath waist(double rOuter, double rWaist, double t, double flat, int n)
{
    const double length = 2 * t + flat;
    auto r = [=](double z) {
        const double u = z < t ? z / t : z > t + flat ? (length - z) / t : 1.0;
        return rOuter - (rOuter - rWaist) * 0.5 * (1 - std::cos(std::numbers::pi * u));
    };
    return sampled(r, length, n);
}

// These checks are of the scalar walk, LP0m (the vector modes have checks
// of their own): tables and options of that model.
CoupledModeTable tableFor(const TaperPath& p, int modes, const FiberOptics& f = initialOptics())
{
    const auto [lo, hi] = std::minmax_element(p.radius_um.begin(), p.radius_um.end());
    return transmissionTable(f, r0, modes, *lo, *hi, nullptr, ModeModel::scalar);
}

TransmissionOptions scalarOptions()
{
    TransmissionOptions o;
    o.model = ModeModel::scalar;
    return o;
}

double sum(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

}  // namespace

// The closed-form fields: normalised (checked by quadrature of value()),
// continuous at both interfaces, positive at the outer surface.
TEST(LocalModes, FieldsAreNormalisedContinuousAndPositiveOutside)
{
    const FiberOptics f = initialOptics();
    const ModeSolver solver(f, r0, ModeModel::scalar);
    for (double r : {62.5, 30.0, 8.0, 0.8}) {
        const LocalModes modes = solveLocalModes(solver, r, 4);
        for (int m = 0; m < modes.guided; ++m) {
            const ScalarModeField field(f, r0, r, modes.nEff[m]);
            const double a = field.coreRadius();
            // Simpson on each layer and far enough outside.
            auto simpson = [&](double lo, double hi, int n) {
                const double h = (hi - lo) / n;
                double s = 0;
                for (int i = 0; i <= n; ++i) {
                    const double x = lo + i * h, v = field.value(x);
                    s += (i == 0 || i == n ? 1 : i % 2 ? 4 : 2) * v * v * x;
                }
                return s * h / 3;
            };
            const double w = 2 * std::numbers::pi / f.wavelength_um
                             * std::sqrt(modes.nEff[m] * modes.nEff[m] - f.nOutside * f.nOutside);
            const double norm =
                2 * std::numbers::pi
                * (simpson(0, a, 4000) + simpson(a, r, 20000) + simpson(r, r + 40 / w, 20000));
            EXPECT_NEAR(norm, 1.0, 1e-8) << "r " << r << " mode " << m;
            EXPECT_NEAR(field.value(a * (1 - 1e-12)), field.value(a * (1 + 1e-12)),
                        1e-9 * std::fabs(field.atCore()) + 1e-12);
            EXPECT_NEAR(field.value(r * (1 - 1e-12)), field.value(r * (1 + 1e-12)),
                        1e-9 * field.atSurface());
            EXPECT_GT(field.atSurface(), 0);
            EXPECT_DOUBLE_EQ(field.value(a), field.atCore());
        }
    }
}

// D is antisymmetric and the step propagator unitary: with no mode cut off,
// a steep and strongly coupling taper keeps the power to 1e-9.
TEST(Transmission, KeepsPowerWhenNoModeIsCutOff)
{
    const TaperPath p = waist(r0, 8, 300, 200, 400);
    const CoupledModeTable table = tableFor(p, 5);
    const TransmissionResult t = computeTransmission(p, table, scalarOptions());
    EXPECT_LT(t.fundamental, 0.9);  // the test means something
    EXPECT_NEAR(sum(t.powers), 1.0, 1e-9);
    EXPECT_NEAR(t.loss_db, -10 * std::log10(t.fundamental), 1e-12);
}

// An adiabatic taper (20 mm transitions down to a 10 um radius) loses
// under 1e-5.
TEST(Transmission, VerySlowTaperLosesAlmostNothing)
{
    const TaperPath p = waist(r0, 10, 60000, 1000, 2000);
    const CoupledModeTable table = tableFor(p, 5);
    const TransmissionResult t = computeTransmission(p, table, scalarOptions());
    EXPECT_GT(t.fundamental, 1 - 1e-5);
}

namespace {

// The fundamental field of the guide of outer radius r by finite
// differences of (1/rho)(rho psi')' + k^2 n^2 psi = beta^2 psi on cell
// centres of a grid of step h to rMax (psi = 0 there), by inverse
// iteration shifted just above the top of the spectrum. Normalised with
// 2 pi sum psi^2 rho h = 1 and positive.
std::vector<double> fdFundamental(const FiberOptics& f, double r, double h, double rMax)
{
    const int n = static_cast<int>(rMax / h);
    const double k = 2 * std::numbers::pi / f.wavelength_um, a = f.coreRadius_um * r / r0;
    auto n2At = [&](double lo, double hi) {  // cell average of n^2
        auto part = [&](double x0, double x1, double idx) {
            return std::max(0.0, std::min(hi, x1) - std::max(lo, x0)) * idx * idx;
        };
        return (part(0, a, f.nCore) + part(a, r, f.nCladding) + part(r, 1e300, f.nOutside)) / (hi - lo);
    };
    // Symmetric tridiagonal form in phi = sqrt(rho) psi.
    std::vector<double> diag(n), off(n, 0.0), rho(n);
    for (int i = 0; i < n; ++i) {
        rho[i] = (i + 0.5) * h;
        const double left = i * h, right = (i + 1) * h;
        diag[i] = (-(right + left) / (h * h)) / rho[i] + k * k * n2At(left, right);
        if (i + 1 < n)
            off[i] = right / (h * h) / std::sqrt(rho[i] * (rho[i] + h));
    }
    const double shift = k * k * f.nCore * f.nCore;  // above every eigenvalue
    std::vector<double> x(n, 1.0), c(n), d(n);
    for (int it = 0; it < 200; ++it) {
        // Thomas algorithm on (A - shift) y = x.
        c[0] = off[0] / (diag[0] - shift);
        d[0] = x[0] / (diag[0] - shift);
        for (int i = 1; i < n; ++i) {
            const double m = diag[i] - shift - off[i - 1] * c[i - 1];
            c[i] = off[i] / m;
            d[i] = (x[i] - off[i - 1] * d[i - 1]) / m;
        }
        for (int i = n - 1; i >= 0; --i)
            x[i] = d[i] - (i + 1 < n ? c[i] * x[i + 1] : 0.0);
        double s = 0;
        for (double v : x)
            s += v * v;
        for (double& v : x)
            v /= std::sqrt(s);
    }
    std::vector<double> psi(n);
    double norm = 0;
    for (int i = 0; i < n; ++i) {
        psi[i] = x[i] / std::sqrt(rho[i]);
        norm += 2 * std::numbers::pi * psi[i] * psi[i] * rho[i] * h;
    }
    const double sign = psi[0] > 0 ? 1 : -1;
    for (double& v : psi)
        v *= sign / std::sqrt(norm);
    return psi;
}

}  // namespace

// A step from 20 to 16 um over 10 nm, far below any beat length: the power
// left in LP01 approaches |<LP01(16)|LP01(20)>|^2 as more modes take part
// (at 16 um about 27 LP0m are guided, so 20 leave little to radiation).
// The overlap comes from finite-difference fields (grid 4 nm, converged to
// 1e-7); with 20 modes the difference is 1.3e-5.
TEST(Transmission, SuddenStepApproachesTheOverlapOfTheFundamentals)
{
    const FiberOptics f = initialOptics();
    const double h = 0.004, rMax = 26;
    const std::vector<double> before = fdFundamental(f, 20, h, rMax),
                              after = fdFundamental(f, 16, h, rMax);
    double overlap = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        overlap += 2 * std::numbers::pi * before[i] * after[i] * (static_cast<double>(i) + 0.5) * h * h;
    const double expected = overlap * overlap;
    TaperPath p{{0, 1, 1.01, 2}, {20, 20, 16, 16}};
    double previous = 1;
    for (int modes : {2, 5, 10, 20}) {
        TransmissionOptions o = scalarOptions();
        o.modes = modes;
        const TransmissionResult t = computeTransmission(p, tableFor(p, modes), o);
        const double error = std::fabs(t.fundamental - expected);
        EXPECT_LT(error, previous) << modes << " modes";
        previous = error;
    }
    EXPECT_LT(previous, 5e-5);
    EXPECT_LT(expected, 0.99);  // the step does couple
}

// Two modes, weakly coupled by a gentle dip: the power in LP02 agrees with
// first-order perturbation theory |integral D_21 exp(i integral (beta_1 -
// beta_2) dz) dz|^2 (midpoint rule on a 0.25 um grid here) within 1 %.
TEST(Transmission, WeakCouplingFollowsFirstOrderPerturbationTheory)
{
    const TaperPath p = waist(30, 29, 400, 100, 90);
    const CoupledModeTable table = tableFor(p, 2);
    TransmissionOptions o = scalarOptions();
    o.modes = 2;
    const TransmissionResult t = computeTransmission(p, table, o);

    const FiberOptics f = initialOptics();
    const double k = 2 * std::numbers::pi / f.wavelength_um;
    std::complex<double> integral = 0;
    double phase = 0;
    std::size_t hint = 0;
    ModeValues m;
    double g[4];
    for (std::size_t i = 1; i < p.z_um.size(); ++i) {
        const double length = p.z_um[i] - p.z_um[i - 1],
                     slope = (p.radius_um[i] - p.radius_um[i - 1]) / length;
        const int n = static_cast<int>(std::ceil(length / 0.25));
        for (int s = 0; s < n; ++s) {
            const double dz = length / n, r = p.radius_um[i - 1] + slope * (s + 0.5) * dz;
            table.at(r, m, hint);
            couplingPerSlope(m, f, r0, r, g);
            const double dBeta = k * (m.nEff[0] - m.nEff[1]);
            integral += slope * g[2] * std::polar(1.0, phase + 0.5 * dBeta * dz) * dz;
            phase += dBeta * dz;
        }
    }
    const double expected = std::norm(integral);
    EXPECT_GT(expected, 1e-5);
    EXPECT_LT(expected, 1e-2);
    EXPECT_NEAR(t.powers[1], expected, 0.01 * expected);
}

// The interaction-picture walk and Dormand-Prince on the plain equations
// agree to 1e-6 in every mode's power, on a taper that couples strongly
// and has coarse pieces.
TEST(Transmission, TwoIntegratorsAgree)
{
    const TaperPath p = waist(r0, 12, 1500, 300, 60);
    const CoupledModeTable table = tableFor(p, 4);
    TransmissionOptions o = scalarOptions();
    o.modes = 4;
    const TransmissionResult a = computeTransmission(p, table, o);
    o.integrator = CoupledModeIntegrator::rungeKutta;
    const TransmissionResult b = computeTransmission(p, table, o);
    EXPECT_LT(a.fundamental, 0.999);
    for (int m = 0; m < 4; ++m)
        EXPECT_NEAR(a.powers[m], b.powers[m], 1e-6) << "mode " << m;
}

// The table against solving the modes at every step: interpolation costs
// less than 1e-7 in any power.
TEST(Transmission, TableAgreesWithDirectSolves)
{
    const TaperPath p = waist(r0, 15, 800, 100, 24);
    TransmissionOptions o = scalarOptions();
    o.modes = 3;
    o.maxLogRadiusStep = 0.02;
    const TransmissionResult a = computeTransmission(p, tableFor(p, 3), o);
    const ModeSolver solver(initialOptics(), r0, ModeModel::scalar);
    const TransmissionResult b = computeTransmission(p, DirectModes(solver, 3), o);
    for (int m = 0; m < 3; ++m)
        EXPECT_NEAR(a.powers[m], b.powers[m], 1e-7) << "mode " << m;
}

// From 4 um down to a nanofiber: LP02 and beyond are cut off at the waist, their
// power is lost and reported as 0; the fundamental keeps what it had.
TEST(Transmission, CutOffModesRadiate)
{
    const TaperPath p = waist(4, 0.4, 1000, 200, 3000);
    const CoupledModeTable table = tableFor(p, 3);
    EXPECT_GT(table.cutoffRadius(1), 0.4);
    EXPECT_LT(table.cutoffRadius(1), 2.0);
    TransmissionOptions o = scalarOptions();
    o.modes = 3;
    o.recordPowers = true;
    const TransmissionResult t = computeTransmission(p, table, o);
    ASSERT_EQ(t.z_um.size(), p.z_um.size());
    ASSERT_EQ(t.powerAlong.size(), 3 * p.z_um.size());
    const std::size_t middle = p.z_um.size() / 2;
    EXPECT_EQ(t.powerAlong[3 * middle + 1], 0.0);
    EXPECT_EQ(t.powerAlong[3 * middle + 2], 0.0);
    // Power is only ever lost, and only where a mode is dropped.
    double previous = 1;
    for (std::size_t i = 0; i < p.z_um.size(); ++i) {
        const double total = t.powerAlong[3 * i] + t.powerAlong[3 * i + 1] + t.powerAlong[3 * i + 2];
        EXPECT_LT(total, previous + 1e-12) << "node " << i;
        previous = total;
    }
    EXPECT_LT(sum(t.powers), 1.0);
    EXPECT_GT(t.fundamental, 0.5);
}

// A nanofiber waist of 0.1 um, where LP01's index lies within 1e-11 of the
// outside index and LP02 is long cut off: the table is built (nothing
// single-mode is refined) and carries the light as solving the modes at
// every step does, to 1e-7 in every power.
TEST(Transmission, NanofiberWaistAgreesWithDirectSolves)
{
    const TaperPath p = waist(4, 0.1, 1000, 200, 120);
    const CoupledModeTable table = tableFor(p, 3);
    EXPECT_LT(table.nodeCount(), CoupledModeTable::maxNodes / 10);
    EXPECT_GT(table.cutoffRadius(1), 0.4);
    TransmissionOptions o = scalarOptions();
    o.modes = 3;
    o.maxLogRadiusStep = 0.02;
    const TransmissionResult a = computeTransmission(p, table, o);
    const ModeSolver solver(initialOptics(), r0, ModeModel::scalar);
    const TransmissionResult b = computeTransmission(p, DirectModes(solver, 3), o);
    for (int m = 0; m < 3; ++m)
        EXPECT_NEAR(a.powers[m], b.powers[m], 1e-7) << "mode " << m;
    EXPECT_GT(a.fundamental, 0.5);
}

// A set stop flag ends a table's build at the next solve.
TEST(Transmission, TableBuildEndsAtItsStopFlag)
{
    const ModeSolver solver(initialOptics(), r0, ModeModel::scalar);
    std::atomic<bool> stop{false};
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    // Some ten seconds of solves when nothing stops it.
    EXPECT_THROW(CoupledModeTable(solver, 20, 0.2, r0, &stop), ModeTableStopped);
    stopper.join();
}

TEST(Transmission, RefusesBadInput)
{
    const ModeSolver solver(initialOptics(), r0, ModeModel::scalar);
    const DirectModes modes(solver, 2);
    struct Case {
        TaperPath path;
        int modes;
        const char* message;
    };
    const Case cases[] = {
        {{{0}, {10}}, 2, "at least two nodes"},      {{{0, 1}, {10}}, 2, "differ in size"},
        {{{0, 0}, {10, 9}}, 2, "does not follow"},   {{{0, 1}, {10, -1}}, 2, "must be positive"},
        {{{0, std::nan("")}, {10, 9}}, 2, "finite"}, {{{0, 1}, {10, 9}}, 0, "mode count 0"},
        {{{0, 1}, {10, 9}}, 3, "fewer modes"},
    };
    for (const Case& c : cases) {
        TransmissionOptions o = scalarOptions();
        o.modes = c.modes;
        try {
            computeTransmission(c.path, modes, o);
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(DirectModes(solver, 21), std::invalid_argument);
    ModeValues vector;
    std::size_t hint = 0;
    DirectModes(ModeSolver(initialOptics(), r0, ModeModel::vector), 2).at(20, vector, hint);
    EXPECT_EQ(vector.fields, 6);  // the vector modes carry their six interface values
}
