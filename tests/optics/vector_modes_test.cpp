// The vector coupled local modes (HE1m and EH1m) against what does not use
// their formulas: Maxwell's equations by finite differences, the power flow
// by quadrature, the scalar model in the weakly guiding limit, the overlap
// of the exact fields for a sudden step, and a second integrator.
#include "optics/Transmission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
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

namespace {

// A raised-cosine taper from r0 down to rWaist and back: transitions of
// length t, a flat waist between them; n pieces, and a node where the
// radius is each of `at` on the way down.
TaperPath raisedCosine(double rWaist, double t, double flat, int n, const std::vector<double>& at = {})
{
    const double length = 2 * t + flat;
    std::vector<double> zs;
    for (int i = 0; i <= n; ++i)
        zs.push_back(length * i / n);
    for (const double r : at)
        zs.push_back(t * std::acos(1 - 2 * (r0 - r) / (r0 - rWaist)) / std::numbers::pi);
    std::sort(zs.begin(), zs.end());
    TaperPath p;
    for (const double z : zs) {
        const double u = z < t ? z / t : z > t + flat ? (length - z) / t : 1.0;
        p.z_um.push_back(z);
        p.radius_um.push_back(r0 - (r0 - rWaist) * 0.5 * (1 - std::cos(std::numbers::pi * u)));
    }
    return p;
}

double fundamentalOf(const TaperPath& p, const FiberOptics& f, ModeModel model)
{
    TransmissionOptions o;
    o.model = model;
    return computeTransmission(p, f, r0, o).fundamental;
}

}  // namespace

// With the outside at 1.444 against the cladding's 1.4447 the outer
// interface guides weakly too, and only the core's own contrast (0.4 %)
// separates the models: a gentle taper (loss 1e-4) agrees with the scalar
// figure within 1e-4 (measured 1e-6), two that lose about a fifth of the
// light within 3e-3 and 5e-3 (measured 2.1e-3 and 4.7e-3: about 2 % of the
// power lost).
TEST(VectorCoupledModes, WeakOutsideContrastAgreesWithTheScalarFigure)
{
    FiberOptics f = initialOptics();
    f.nOutside = 1.444;
    struct Case {
        double rWaist, transition, tolerance;
    };
    for (const Case c : {Case{30, 15000, 1e-4}, Case{30, 300, 3e-3}, Case{30, 1000, 5e-3}}) {
        const TaperPath p = raisedCosine(c.rWaist, c.transition, 500, 2000);
        const double s = fundamentalOf(p, f, ModeModel::scalar), v = fundamentalOf(p, f, ModeModel::vector);
        EXPECT_NEAR(v, s, c.tolerance) << c.transition << " um transitions";
    }
}

// Down to a 0.6 um waist, where every mode but HE11 is cut off (a node
// just above each cut-off radius on the way down): between nodes where
// every mode stays guided the power is kept to 1e-9, and where modes are
// cut off the power lost is what they carried at the node before, to 1e-6.
TEST(VectorCoupledModes, LostPowerIsWhatTheCutOffModesCarried)
{
    constexpr int modes = 4;
    const FiberOptics f = initialOptics();
    const CoupledModeTable table = transmissionTable(f, r0, modes, 0.6, r0, nullptr, ModeModel::vector);
    std::vector<double> cutoffs;
    for (int m = 1; m < modes; ++m)
        cutoffs.push_back(table.cutoffRadius(m) * (1 + 1e-9));
    const TaperPath p = raisedCosine(0.6, 600, 100, 8000, cutoffs);
    TransmissionOptions o;
    o.modes = modes;
    o.model = ModeModel::vector;
    o.recordPowers = true;
    const TransmissionResult t = computeTransmission(p, table, o);
    ASSERT_EQ(t.powerAlong.size(), modes * p.z_um.size());
    auto power = [&](std::size_t node, int m) { return t.powerAlong[node * modes + std::size_t(m)]; };
    double carried = 0, worstKept = 0, worstLost = 0;
    for (std::size_t i = 1; i < p.z_um.size(); ++i) {
        double before = 0, after = 0, cut = 0;
        for (int m = 0; m < modes; ++m) {
            before += power(i - 1, m);
            after += power(i, m);
            if (power(i - 1, m) > 0 && power(i, m) == 0)
                cut += power(i - 1, m);
        }
        carried += cut;
        (cut == 0 ? worstKept : worstLost) =
            std::max(cut == 0 ? worstKept : worstLost, std::fabs(before - after - cut));
    }
    EXPECT_GT(carried, 0.1);  // the cut-off modes did carry light
    EXPECT_LT(worstKept, 1e-9);
    EXPECT_LT(worstLost, 1e-6);
    double total = 0;
    for (const double x : t.powers)
        total += x;
    EXPECT_NEAR(1 - total, carried, 1e-6);
}

namespace {

// A pull by the heat-and-pull model: after an elongation x the hot zone is
// L0 + alpha x long (0 <= alpha < 1) and stretches evenly, so the waist
// has the hot zone's length and thins as rw' = -rw / 2 (L0 + alpha x);
// what leaves the hot zone forms transitions of length (1 - alpha) x / 2
// whose shape never changes once made.
struct HeatAndPull {
    double L0 = 0, alpha = 0;

    // The transition's radius z from its outer end.
    double transition(double z) const
    {
        if (alpha == 0)
            return r0 * std::exp(-z / L0);
        return r0 * std::pow(1 + 2 * alpha * z / ((1 - alpha) * L0), -0.5 / alpha);
    }
    double waist(double x) const { return transition((1 - alpha) * x / 2); }
    // The elongation at which the waist is rw.
    double elongation(double rw) const
    {
        return alpha == 0 ? 2 * L0 * std::log(r0 / rw) : L0 / alpha * (std::pow(r0 / rw, 2 * alpha) - 1);
    }
    // The whole taper at elongation x, n pieces in each transition.
    TaperPath path(double x, int n) const
    {
        const double t = (1 - alpha) * x / 2, waistLength = L0 + alpha * x;
        TaperPath p;
        for (int i = 0; i <= n; ++i) {
            p.z_um.push_back(t * i / n);
            p.radius_um.push_back(transition(t * i / n));
        }
        for (int i = n; i >= 0; --i) {
            p.z_um.push_back(2 * t + waistLength - t * i / n);
            p.radius_um.push_back(transition(t * i / n));
        }
        return p;
    }
};

// Where trace(e), sampled at es, crosses its mean (linear between samples).
std::vector<double> meanCrossings(const std::vector<double>& es, const std::vector<double>& trace)
{
    double mean = 0;
    for (const double x : trace)
        mean += x / double(trace.size());
    std::vector<double> crossings;
    for (std::size_t i = 1; i < trace.size(); ++i) {
        const double a = trace[i - 1] - mean, b = trace[i] - mean;
        if ((a < 0) != (b < 0))
            crossings.push_back(es[i - 1] + (es[i] - es[i - 1]) * a / (a - b));
    }
    return crossings;
}

struct PullBeats {
    double measured = 0;   // the trace's beats per um of elongation
    double predicted = 0;  // the same from the mode indices
    double rMiddle = 0;    // the waist half-way through the beats counted
};

// The trace's beats (half a cycle from one crossing of its mean to the
// next) while the pull goes from waist rStart on by span um, sampled every
// step um, with the first three modes of model.
PullBeats pullBeats(const HeatAndPull& pull, double rStart, double span, double step, ModeModel model,
                    const std::function<double(double)>& g)
{
    const FiberOptics f = initialOptics();
    const double x0 = pull.elongation(rStart);
    const CoupledModeTable table = transmissionTable(f, r0, 3, pull.waist(x0 + span) * 0.99, r0, nullptr, model);
    TransmissionOptions o;
    o.modes = 3;
    o.model = model;
    std::vector<double> es, trace;
    for (double x = x0; x <= x0 + span; x += step) {
        es.push_back(x);
        trace.push_back(computeTransmission(pull.path(x, 400), table, o).fundamental);
    }
    const std::vector<double> c = meanCrossings(es, trace);
    if (c.size() < 10)
        return {};
    PullBeats b;
    const double e1 = c.front(), e2 = c.back();
    b.measured = 0.5 * double(c.size() - 1) / (e2 - e1);
    b.predicted = simpson([&](double x) { return g(pull.waist(x)); }, e1, e2, 16) / (2 * std::numbers::pi * (e2 - e1));
    b.rMiddle = pull.waist(0.5 * (e1 + e2));
    return b;
}

}  // namespace

// Any pull that stretches glass evenly while its volume stays: an element
// of length dz at radius r stretched by a strain s is (1 + s) dz long at
// r (1 - s / 2), so the phase between the first two modes grows by
//   s dz g(r),  g(r) = dbeta(r) - (r / 2) dbeta'(r),
// and a pull's beats per um of elongation are g(rw) / 2 pi at its waist,
// whatever the hot zone does: a longer hot zone lengthens the waist and
// thins it more slowly in the same proportion. 2 pi / g(rw) is the beat
// length a pull sees; it is dbeta's only where the models' ratio of beat
// lengths stands still in r (near 1.43 um for the default fiber): there
// the trace's ratio is the ratio of the beat lengths themselves.
// Checked on three pulls: each model's beats against the phase integrated
// from the mode indices within 0.3 %, the vector over the scalar beat
// frequency against the ratio of that phase within 0.5 % and against the
// ratio of the beat lengths the pull sees at the waist within 1 %, and, at
// the stationary ratio, against that of dbeta within 1 %. Measured: 1.0495
// and 1.0465 on the two pulls near 4.2 um (g's ratio 1.047 for both, the
// beat lengths' 1.036), and 1.1025 near 1.43 um (both ratios 1.1025).
TEST(VectorCoupledModes, TraceBeatsFollowTheWaistsBeatLength)
{
    struct Case {
        const char* name;
        HeatAndPull pull;
        double rStart, span, step;  // um, um of elongation, um
        bool stationaryRatio;
    };
    const Case cases[] = {
        {"2 mm hot zone, waist 4.4 to 4.0 um", {2000, 0}, 4.4, 381, 2.5, false},
        {"hot zone growing at half the pull rate, waist 4.2 um", {4000, 0.5}, 4.2, 400, 2.5, false},
        {"2 mm hot zone, waist 1.445 to 1.41 um", {2000, 0}, 1.445, 100, 0.4, true},
    };
    const FiberOptics f = initialOptics();
    const double k = 2 * std::numbers::pi / f.wavelength_um;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PullBeats beats[2];
        std::function<double(double)> dbeta[2], g[2];
        for (const ModeModel model : {ModeModel::scalar, ModeModel::vector}) {
            const int i = model == ModeModel::vector;
            auto solver = std::make_shared<ModeSolver>(f, r0, model);
            dbeta[i] = [solver, k](double r) { return k * (solver->mode(r, 1) - solver->mode(r, 2)); };
            g[i] = [d = dbeta[i]](double r) {
                const double h = 1e-4 * r;
                return d(r) - r / 2 * (d(r + h) - d(r - h)) / (2 * h);
            };
            beats[i] = pullBeats(c.pull, c.rStart, c.span, c.step, model, g[i]);
            ASSERT_GT(beats[i].measured, 0) << "fewer than ten crossings";
            EXPECT_NEAR(beats[i].measured, beats[i].predicted, 3e-3 * beats[i].predicted)
                << (i ? "vector" : "scalar");
        }
        const double ratio = beats[1].measured / beats[0].measured, rw = beats[1].rMiddle;
        EXPECT_NEAR(ratio, beats[1].predicted / beats[0].predicted, 5e-3 * ratio);
        const double beatLengthRatio = dbeta[1](rw) / dbeta[0](rw);
        EXPECT_GT(beatLengthRatio, 1.02);  // the models do differ at the waist
        EXPECT_NEAR(ratio, g[1](rw) / g[0](rw), 1e-2 * ratio);
        if (c.stationaryRatio) {
            EXPECT_NEAR(ratio, beatLengthRatio, 1e-2 * ratio);
        }
    }
}
