// The transmission of drawn tapers: the trace during the pull, the
// resolution estimate and the spectrum, on small draws.
#include "optics/TransmissionRun.h"

#include "DrawnTapers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace taper;

TEST(TransmissionTrace, PassesAreEvenlySpreadWithBothEnds)
{
    struct Case {
        std::uint64_t passes;
        int points;
        std::vector<std::uint64_t> expected;
    };
    const Case cases[] = {
        {1001, 5, {1, 251, 501, 751, 1001}},
        {10, 3, {1, 5, 10}},  // 5.5 rounds down
        {3, 10, {1, 2, 3}},   // fewer passes than points
        {1, 2, {1}},
        {7, 2, {1, 7}},
        {0, 5, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tracePasses(c.passes, c.points), c.expected) << c.passes << " passes, " << c.points;
}

// The trace's rows follow the pull; its last is the final taper's
// transmission computed on its own (other table nodes: to 1e-8).
TEST(TransmissionTrace, LastRowIsTheFinalTransmission)
{
    const SimulationParameters p = steepDraw();
    const FiberOptics fiber = initialOptics();
    const TransmissionTrace trace = transmissionTrace(p, fiber, {}, 6);
    ASSERT_EQ(trace.points.size(), 6u);
    const TransmissionTracePoint& first = trace.points.front();
    const TransmissionTracePoint& last = trace.points.back();
    EXPECT_EQ(first.pass, 1u);
    EXPECT_EQ(last.pass, trace.draw.passes);
    EXPECT_NEAR(first.transmission, 1.0, 1e-6);
    EXPECT_NEAR(last.extrusion_um, p.x0, 1e-6 * p.x0);
    EXPECT_NEAR(last.elongation_um, static_cast<double>(trace.draw.passes) * p.x0 / p.steps,
                1e-6 * p.x0);
    EXPECT_NEAR(last.waist_radius_um, trace.draw.figures.waist_diameter / 2, 1e-12);
    for (std::size_t i = 1; i < trace.points.size(); ++i) {
        EXPECT_GT(trace.points[i].pass, trace.points[i - 1].pass);
        EXPECT_LE(trace.points[i].waist_radius_um, trace.points[i - 1].waist_radius_um);
    }
    const TransmissionResult final = computeTransmission(trace.draw.profile, fiber, p.r0);
    EXPECT_NEAR(last.transmission, final.fundamental, 1e-8);
    EXPECT_NEAR(last.loss_db, final.loss_db, 1e-6);
    EXPECT_LT(final.fundamental, 0.999);  // this draw loses light
}

// The powers along z are read off the walk without ending its gathered
// steps: the figure is the same to the last bit with or without them, so
// the trace's last row, the result line and the CSV's last row agree.
TEST(TransmissionTrace, RecordingThePowersLeavesTheFigure)
{
    const SimulationParameters p = steepDraw();
    const SimulationResult d = runSimulation(p);
    TransmissionOptions recorded;
    recorded.recordPowers = true;
    const TransmissionResult with = computeTransmission(d.profile, initialOptics(), p.r0, recorded);
    const TransmissionResult without = computeTransmission(d.profile, initialOptics(), p.r0);
    EXPECT_EQ(with.fundamental, without.fundamental);
    EXPECT_EQ(with.loss_db, without.loss_db);
    ASSERT_FALSE(with.powerAlong.empty());
    EXPECT_NEAR(with.powerAlong[with.powerAlong.size() - static_cast<std::size_t>(with.modes)],
                with.fundamental, 1e-15);
}

TEST(TransmissionTrace, RefusesBadRequests)
{
    SimulationParameters p = steepDraw();
    EXPECT_THROW(transmissionTrace(p, initialOptics(), {}, 1), std::invalid_argument);
    FiberOptics f = initialOptics();
    f.wavelength_um = -1;
    EXPECT_THROW(transmissionTrace(p, f, {}, 5), std::invalid_argument);
    p.x0 = -1;
    EXPECT_THROW(transmissionTrace(p, initialOptics(), {}, 5), std::invalid_argument);
}

// The estimate compares with the draw at twice the segments and steps, or
// at half of both where either cannot double: never a grid refined in one
// count only.
TEST(TransmissionResolution, ComparesWithTheDoubledOrHalvedDraw)
{
    SimulationParameters p = steepDraw();
    const FiberOptics fiber = initialOptics();
    const ResolvedTransmission r = transmissionWithResolutionError(p, fiber);
    EXPECT_EQ(r.compareSegments, 800u);
    EXPECT_EQ(r.compareSteps, 800);
    EXPECT_FALSE(r.comparedCoarser);
    // Against the doubled draw: 1.25 times the first-order Richardson
    // estimate, twice the difference.
    EXPECT_DOUBLE_EQ(r.resolutionError, 2.5 * std::fabs(r.compareFundamental - r.transmission.fundamental));
    SimulationParameters doubled = p;
    doubled.segments = 800;
    doubled.steps = 800;
    const SimulationResult d = runSimulation(doubled);
    EXPECT_NEAR(r.compareFundamental, computeTransmission(d.profile, fiber, p.r0).fundamental, 1e-12);

    // A draw already made stands for the first; the comparison is the same.
    const SimulationResult drawn = runSimulation(p);
    const ResolvedTransmission again = transmissionWithResolutionError(p, fiber, {}, {}, &drawn);
    EXPECT_EQ(again.transmission.fundamental, r.transmission.fundamental);
    EXPECT_EQ(again.compareFundamental, r.compareFundamental);

    const auto& table = formParameters;
    const double maxSegments = table.rows[parameterAt(table, "segments")].maximum;
    const double maxSteps = table.rows[parameterAt(table, "steps")].maximum;
    const double minimum = table.rows[parameterAt(table, "segments")].minimum;
    struct Case {
        std::uint32_t segments;
        double steps;
        std::uint32_t expectSegments;
        double expectSteps;
        double errorPerDifference;  // the estimate over |T - T'|
    };
    const auto top = static_cast<std::uint32_t>(maxSegments);
    const Case cases[] = {
        {400, 0.5 * maxSteps, 800, maxSteps, 2.5},             // both just double
        {8000, 0.8 * maxSteps, 4000, 0.4 * maxSteps, 1.25},    // the steps cannot: half of both
        {top, 400, top / 2, 200, 1.25},                        // the segments cannot
        {top, maxSteps, top / 2, maxSteps / 2, 1.25},          // neither
        {101, maxSteps, 100, maxSteps / 2, 1.25 / (1.01 - 1)}, // the segments barely halve: their ratio counts
        {100, maxSteps, 100, maxSteps / 2, 1.25},              // they cannot: the steps' ratio alone
    };
    for (const Case& c : cases) {
        SimulationParameters q = p;
        q.segments = c.segments;
        q.steps = c.steps;
        const SimulationParameters other = resolutionComparison(q);
        EXPECT_EQ(other.segments, c.expectSegments) << c.segments << " x " << c.steps;
        EXPECT_EQ(other.steps, c.expectSteps) << c.segments << " x " << c.steps;
        EXPECT_NEAR(resolutionErrorEstimate(q, other, 0.5, 0.5 + 1e-3), c.errorPerDifference * 1e-3, 1e-12)
            << c.segments << " x " << c.steps;
    }
    SimulationParameters same = p;
    same.segments = static_cast<std::uint32_t>(minimum);
    EXPECT_THROW(resolutionErrorEstimate(same, same, 0.5, 0.5), std::invalid_argument);
}

// The estimate covers the distance to the converged figure where the plain
// difference from the doubled draw covers about half of it. The reference:
// this taper drawn at 8000, 16000, 32000 and 64000 segments and as many
// steps (past the table's limit, once, while developing) gave 0.9360650,
// 0.9362575, 0.9363515 and 0.9363991, differences that halve with each
// doubling; their Richardson limit is 0.936447 to within 1e-5. (Those
// draws coupled the scalar modes; the grid's error is the draw's, whatever
// the modes, and the reference holds for that model.)
TEST(TransmissionResolution, ErrorCoversTheConvergedFigure)
{
    constexpr double converged = 0.936447, referenceTolerance = 1e-5;
    TransmissionOptions scalar;
    scalar.model = ModeModel::scalar;
    FormValues v = initialFormValues();
    for (const auto& [name, value] : {std::pair{"L0", 3.0}, {"L1", 0.3}, {"x0", 8.0}})
        v[static_cast<std::size_t>(formParameters.indexOf(name))] = value;
    const SimulationParameters p = toSimulation(v);  // 1000 x 1000
    const ResolvedTransmission r = transmissionWithResolutionError(p, initialOptics(), scalar);
    const double distance = std::fabs(r.transmission.fundamental - converged);
    EXPECT_NEAR(distance, 3.02e-3, 2e-5);  // the base figure's own error
    EXPECT_LT(std::fabs(r.compareFundamental - r.transmission.fundamental), 0.55 * distance);
    EXPECT_GT(r.resolutionError, distance + referenceTolerance);
    EXPECT_LT(r.resolutionError, 1.5 * distance);  // and not far beyond it
}

// The comparison is the same draw at the other resolution: the same heat
// program (here a table that a polynomial of p does not make) and engine.
// A stopped comparison leaves the figure without an error, not with the
// difference to a half-drawn taper.
TEST(TransmissionResolution, TheComparisonDrawsWithTheDrawsHeatAndCanBeStopped)
{
    const SimulationParameters p = steepDraw();
    const FiberOptics fiber = initialOptics();
    const HeatProgram table(std::make_shared<const HotZoneProgram>(
        HotZoneProgram{{0, 4000, p.x0}, {2500, 6000, 3000}}));
    const DrawSpec draw{p, table, {TaperSimulation::Engine::reference, {}}};
    const ResolvedTransmission r = transmissionWithResolutionError(draw, fiber);
    ASSERT_TRUE(r.compared);
    const SimulationResult other = runSimulation(draw.withParams(resolutionComparison(p)));
    EXPECT_EQ(r.compareFundamental, computeTransmission(other.profile, fiber, p.r0).fundamental);
    EXPECT_EQ(r.transmission.fundamental,
              computeTransmission(runSimulation(draw).profile, fiber, p.r0).fundamental);
    EXPECT_NE(r.compareFundamental, transmissionWithResolutionError(p, fiber).compareFundamental)
        << "the polynomial of p draws another comparison";

    std::atomic<bool> stop{true};
    RunOptions stopped;
    stopped.stop = &stop;
    const ResolvedTransmission cut = transmissionWithResolutionError(draw, fiber, {}, stopped, &r.draw);
    EXPECT_FALSE(cut.compared);
    EXPECT_EQ(cut.resolutionError, 0);
    EXPECT_EQ(cut.transmission.fundamental, r.transmission.fundamental);
}

TEST(TransmissionSpectrum, SilicaAndConstantIndices)
{
    // Fused silica's published indices: the helium d line (the catalogue
    // n_d, 1.45846), the helium-neon line and 1.55 um to 1e-5; the sodium D
    // line, quoted as 1.4584, to its last digit.
    struct Line {
        double lambda, n, tolerance;
    };
    const Line lines[] = {
        {0.58756, 1.45846, 1e-5}, {0.6328, 1.45702, 1e-5}, {1.55, 1.44402, 1e-5}, {0.5893, 1.4584, 1e-4}};
    for (const Line& l : lines)
        EXPECT_NEAR(silicaIndex(l.lambda), l.n, l.tolerance) << l.lambda << " um";

    // Silica's curve through the given cladding index: the given indices at
    // the stated wavelength to the last bit, the outside medium untouched,
    // the core's step kept, the cladding's change silica's.
    FiberOptics water = initialOptics();
    water.nOutside = 1.3164;
    for (const FiberOptics& given : {initialOptics(), water}) {
        const FiberOptics same = opticsAt(given, given.wavelength_um, Dispersion::silica);
        EXPECT_EQ(same.nCladding, given.nCladding);
        EXPECT_EQ(same.nCore, given.nCore);
        EXPECT_EQ(same.nOutside, given.nOutside);
        for (const double lambda : {0.8, 1.3, 1.7, 2.0}) {
            const FiberOptics at = opticsAt(given, lambda, Dispersion::silica);
            EXPECT_EQ(at.wavelength_um, lambda);
            EXPECT_EQ(at.nOutside, given.nOutside) << lambda;
            EXPECT_EQ(at.coreRadius_um, given.coreRadius_um);
            EXPECT_NEAR(at.nCore - at.nCladding, given.nCore - given.nCladding, 1e-15) << lambda;
            EXPECT_NEAR(at.nCladding - given.nCladding,
                        silicaIndex(lambda) - silicaIndex(given.wavelength_um), 1e-15)
                << lambda;
            // The default fiber's own range: the outside index stays below the cladding.
            EXPECT_EQ(spectrumFault(given, 62.5, lambda, Dispersion::silica), "") << lambda;
        }
    }
    const FiberOptics given = initialOptics();
    EXPECT_EQ(opticsAt(given, 1.3, Dispersion::none).nCladding, given.nCladding);
    // Outside the law, or at a stated wavelength outside it.
    EXPECT_NE(spectrumFault(given, 62.5, 5.0, Dispersion::silica).find("5 um"), std::string::npos);
    FiberOptics farInfrared = given;
    farInfrared.wavelength_um = 4;
    EXPECT_NE(spectrumFault(farInfrared, 62.5, 1.55, Dispersion::silica), "");
    EXPECT_EQ(spectrumFault(farInfrared, 62.5, 1.55, Dispersion::none), "");

    const SimulationParameters p = steepDraw();
    const SimulationResult d = runSimulation(p);
    const std::vector<double> wavelengths = {1.3, given.wavelength_um, 1.6};
    const std::vector<SpectrumPoint> s =
        transmissionSpectrum(d.profile, given, p.r0, {}, wavelengths, Dispersion::none);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1].wavelength_um, given.wavelength_um);
    EXPECT_NEAR(s[1].transmission, computeTransmission(d.profile, given, p.r0).fundamental, 1e-12);
    EXPECT_NE(s[0].transmission, s[2].transmission);
    const std::vector<double> bad = {1.55, 5.0};
    EXPECT_THROW(transmissionSpectrum(d.profile, given, p.r0, {}, bad, Dispersion::silica),
                 std::invalid_argument);
}

// A drawn profile is a staircase: flat runs (radii equal to 1e-12, most not
// exactly) between one-segment ramps. Walking each run in one step leaves
// out coupling charged to the budget; the powers move by under 1e-9 from
// the walk node by node (budget 0). With a budget too small to pay for any
// coupling, only the exactly flat runs are taken in one step, and the
// phases they turn give the node-by-node powers to 1e-12.
TEST(TransmissionWalk, FlatRunsAgreeWithTheWalkNodeByNode)
{
    const SimulationParameters p = steepDraw();
    const TaperPath path = wholeTaper(runSimulation(p).profile);
    int exactlyFlat = 0, nearlyFlat = 0;
    for (std::size_t i = 1; i < path.radius_um.size(); ++i) {
        const double r = path.radius_um[i - 1], dr = std::fabs(path.radius_um[i] - r);
        exactlyFlat += dr == 0;
        nearlyFlat += dr > 0 && dr <= 1e-12 * r;
    }
    EXPECT_GT(exactlyFlat, 100);  // both kinds of run are walked
    EXPECT_GT(nearlyFlat, 100);
    const auto range = std::minmax_element(path.radius_um.begin(), path.radius_um.end());
    const CoupledModeTable table =
        transmissionTable(initialOptics(), p.r0, 5, *range.first, *range.second);
    TransmissionOptions nodeByNode;
    nodeByNode.flatRunBudget = 0;
    const TransmissionResult reference = computeTransmission(path, table, nodeByNode);
    EXPECT_LT(reference.fundamental, 0.999);
    struct Case {
        double budget, tolerance;
    };
    for (const Case c : {Case{1e-8, 1e-9}, Case{1e-300, 1e-12}}) {
        TransmissionOptions o;
        o.flatRunBudget = c.budget;
        const TransmissionResult t = computeTransmission(path, table, o);
        for (int m = 0; m < 5; ++m)
            EXPECT_NEAR(t.powers[m], reference.powers[m], c.tolerance)
                << "budget " << c.budget << " mode " << m;
    }
    for (const double bad : {-1e-9, std::nan("")}) {
        TransmissionOptions o;
        o.flatRunBudget = bad;
        EXPECT_THROW(computeTransmission(path, table, o), std::invalid_argument) << bad;
    }
}
