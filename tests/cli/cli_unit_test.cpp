// taper-sim's units where a function shows a fault better than the binary:
// sweep ranges, the waist search on functions with known answers, the
// ideal draw and the progress line.
#include "cli/AnalyticComparison.h"
#include "cli/ProgressBar.h"
#include "cli/Sweep.h"
#include "cli/TargetWaist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

using namespace taper;

namespace {

struct AxisCase {
    const char* spec;
    std::vector<double> values;
};

class SweepAxisTest : public ::testing::TestWithParam<AxisCase> { };

TEST_P(SweepAxisTest, ValuesAreTheGridWritten)
{
    SweepAxis axis;
    std::string error;
    ASSERT_TRUE(parseSweepAxis(GetParam().spec, axis, error)) << error;
    // Exactly: the doubles nearest the decimals, not accumulated sums.
    EXPECT_EQ(axis.values, GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(Ranges, SweepAxisTest,
                         ::testing::Values(AxisCase{"L1=0:1:0.1",
                                                    {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1}},
                                           AxisCase{"L1=-0.3:0.3:0.15", {-0.3, -0.15, 0, 0.15, 0.3}},
                                           AxisCase{"x0=1:2.05:0.5", {1, 1.5, 2}},  // STOP off the grid
                                           AxisCase{"x0=3:3:1", {3}},               // one point
                                           AxisCase{"x0=+2:1:-0.25", {2, 1.75, 1.5, 1.25, 1}},
                                           AxisCase{"segments=100:1000:300", {100, 400, 700, 1000}},
                                           AxisCase{"laserpower=0.2:0.2000000000000000001:1", {0.2}},
                                           // Spaces around numbers, as around an option's value.
                                           AxisCase{" L1 = 0.1 : 0.3 : 0.1 ", {0.1, 0.2, 0.3}}));

// The spectrum's range takes spaces as the sweep's does.
TEST(RangeValuesTest, SpacesAroundTheNumbers)
{
    std::vector<double> values;
    std::string error;
    ASSERT_TRUE(parseRangeValues(" 1.5 : 1.6 : 0.05 ", 10000, values, error)) << error;
    EXPECT_EQ(values, (std::vector<double>{1.5, 1.55, 1.6}));
}

TEST(SweepAxisExponentTest, StartPlusMultiplesOfStepKeepingStop)
{
    // Exponent notation is not taken digit by digit: START + k STEP, where
    // rounding must not lose a STOP on the grid (0.1 + 9 x 0.1 < 1).
    SweepAxis axis;
    std::string error;
    ASSERT_TRUE(parseSweepAxis("x0=1e-1:1:1e-1", axis, error)) << error;
    ASSERT_EQ(axis.values.size(), 10u);
    EXPECT_EQ(axis.values[0], 0.1);
    EXPECT_EQ(axis.values[2], 0.1 + 2 * 0.1);
    EXPECT_NEAR(axis.values[9], 1.0, 1e-15);
}

TEST(SweepPlanTest, FirstAxisVariesSlowest)
{
    SweepPlan plan;
    plan.base = initialFormValues();
    plan.axes = {{parameterAt("x0"), {1, 2, 3}}, {parameterAt("L1"), {0, 0.5}}};
    ASSERT_EQ(plan.size(), 6u);
    const double expected[6][2] = {{1, 0}, {1, 0.5}, {2, 0}, {2, 0.5}, {3, 0}, {3, 0.5}};
    for (std::size_t i = 0; i < 6; ++i) {
        const FormValues v = plan.point(i);
        EXPECT_EQ(v[parameterAt("x0")], expected[i][0]) << i;
        EXPECT_EQ(v[parameterAt("L1")], expected[i][1]) << i;
        EXPECT_EQ(v[parameterAt("laserpower")], 3.0);  // the rest from the base
    }
}

// --- the parameter groups ---

TEST(ParameterGroupTest, OpticsDefaultsReachTheirMembers)
{
    static_assert(parameterAt(opticsParameters, "n-cladding") == 2);
    const FiberOptics o = initialOptics();
    EXPECT_EQ(o.coreRadius_um, 4.1);
    EXPECT_EQ(o.nCore, 1.4504);
    EXPECT_EQ(o.nCladding, 1.4447);
    EXPECT_EQ(o.nOutside, 1.0);
    EXPECT_EQ(o.wavelength_um, 1.55);
}

TEST(ParameterGroupTest, NamesAreUniqueAcrossGroups)
{
    // One option per name: a name in two groups would make --NAME ambiguous.
    std::vector<std::string_view> names;
    forEachParameterGroup([&](const auto& group) {
        for (const ParameterInfo& p : group.rows)
            names.push_back(p.name);
    });
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_EQ(names.size(), 22u);
}

// --- the waist search on functions whose answer is known ---

// The ideal draw at the defaults: waist 63 exp(-x0 / 20) um, x0 in mm.
double idealWaist(double x0Mm)
{
    return 63 * std::exp(-x0Mm / 20);
}

WaistSearch searchFor(double target, std::function<double(double)> waist)
{
    WaistSearch s;
    s.targetUm = target;
    s.toleranceUm = waistTolerance(target);
    s.waistAt = std::move(waist);
    return s;
}

// The accepted deviation, worked out by hand: 0.005 um, or 0.01 % of
// targets below 50 um.
struct ToleranceCase {
    double targetUm;
    double toleranceUm;
};

constexpr ToleranceCase toleranceCases[] = {
    {1000, 0.005}, {62.9, 0.005}, {50, 0.005}, {40, 0.004}, {30, 0.003}, {1, 1e-4}, {0.01, 1e-6},
};

TEST(WaistSearchTest, ToleranceIsFiveNanometresOrAHundredthOfAPercent)
{
    for (const ToleranceCase& c : toleranceCases)
        EXPECT_NEAR(waistTolerance(c.targetUm), c.toleranceUm, 1e-12 * c.toleranceUm) << c.targetUm;
}

TEST(WaistSearchTest, FindsTheTargetOnASmoothFall)
{
    for (const ToleranceCase& c : toleranceCases) {
        // The search reaches the hand-worked tolerance, whatever waistTolerance says.
        if (c.targetUm >= 63)
            continue;  // above the undrawn fiber
        WaistSearch s = searchFor(c.targetUm, idealWaist);
        const WaistSearchResult r = findWaist(s);
        ASSERT_EQ(r.status, WaistSearchResult::Status::found) << c.targetUm;
        EXPECT_LE(std::fabs(r.waistUm - c.targetUm), c.toleranceUm * (1 + 1e-12)) << c.targetUm;
    }
    for (double target : {62.9, 40.0, 30.0, 1.0, 0.01}) {
        for (double guess : {0.01, 10.0, 1000.0}) {  // a poor first guess costs runs only
            WaistSearch s = searchFor(target, idealWaist);
            s.guessMm = guess;
            const WaistSearchResult r = findWaist(s);
            ASSERT_EQ(r.status, WaistSearchResult::Status::found) << target << " from " << guess;
            EXPECT_LE(std::fabs(r.waistUm - target), waistTolerance(target)) << target;
            EXPECT_EQ(r.waistUm, idealWaist(r.x0Mm));
            // |dw/dx0| = w / 20 per mm: the tolerance in x0 follows.
            EXPECT_NEAR(r.x0Mm, 20 * std::log(63 / target), 20 * waistTolerance(target) / target + 2e-6);
            // On the 1e-6 mm grid, so it prints short.
            EXPECT_EQ(r.x0Mm, std::round(r.x0Mm * 1e6) / 1e6);
            EXPECT_TRUE(r.monotonic);
            EXPECT_LT(r.samples.size(), 50u);
        }
    }
}

// Two branches a pass apart, interleaved from one grid point to the next as
// the pass count of a real draw is: without keeping to one branch the
// target falls into a jump.
TEST(WaistSearchTest, KeepsToTheRegularPassCount)
{
    auto irregular = [](double x0Mm) {
        const auto k = static_cast<long long>(std::llround(x0Mm * 1e6));
        return (k * 2654435761LL) % 7 < 3;  // about 3 in 7 grid points
    };
    WaistSearch s =
        searchFor(30, [&](double x0Mm) { return idealWaist(x0Mm) + (irregular(x0Mm) ? 0.2 : 0.0); });
    s.regularPasses = [&](double x0Mm) { return !irregular(x0Mm); };
    const WaistSearchResult r = findWaist(s);
    ASSERT_EQ(r.status, WaistSearchResult::Status::found);
    EXPECT_LE(std::fabs(r.waistUm - 30), waistTolerance(30));
    EXPECT_FALSE(irregular(r.x0Mm));
}

TEST(WaistSearchTest, ReportsAJumpOverTheTarget)
{
    // A step down by 1 um at 15 mm: nothing lands within tolerance of 29.5.
    WaistSearch s = searchFor(29.5, [](double x0Mm) { return x0Mm < 15 ? 30.0 : 29.0; });
    const WaistSearchResult r = findWaist(s);
    ASSERT_EQ(r.status, WaistSearchResult::Status::notWithinTolerance);
    EXPECT_DOUBLE_EQ(r.jumpFrom.x0Mm, 14.999999);
    EXPECT_DOUBLE_EQ(r.jumpTo.x0Mm, 15.0);
    EXPECT_EQ(r.jumpFrom.waistUm, 30.0);
    EXPECT_EQ(r.jumpTo.waistUm, 29.0);
}

TEST(WaistSearchTest, UnreachableTargets)
{
    // Levels off at 2 um: a thinner waist is never drawn.
    const auto levelling = [](double x0Mm) { return 2 + 61 * std::exp(-x0Mm / 20); };
    const WaistSearchResult thin = findWaist(searchFor(1.5, levelling));
    EXPECT_EQ(thin.status, WaistSearchResult::Status::tooThin);
    EXPECT_EQ(thin.thinnest().x0Mm, 1000.0);
    EXPECT_EQ(thin.thinnest().waistUm, levelling(1000));

    const WaistSearchResult thick = findWaist(searchFor(63.5, idealWaist));
    EXPECT_EQ(thick.status, WaistSearchResult::Status::tooThick);
    EXPECT_EQ(thick.samples.back().x0Mm, 0.01);

    // A draw that breaks (NaN) is never taken for a thin enough one.
    const WaistSearchResult broken = findWaist(searchFor(1, [](double) { return std::nan(""); }));
    EXPECT_EQ(broken.status, WaistSearchResult::Status::tooThin);
}

TEST(WaistSearchTest, NoticesAWaistThatRises)
{
    // Falls as the ideal draw up to 100 mm, then rises again: the bracket
    // steps over the fall to 1 um and ends beyond the range. The samples
    // show the rise, so the failure says the target may have been missed.
    const auto rising = [](double x0Mm) {
        return x0Mm < 100 ? idealWaist(x0Mm) : idealWaist(100) + 0.1 * (x0Mm - 100);
    };
    const WaistSearchResult r = findWaist(searchFor(1, rising));
    EXPECT_EQ(r.status, WaistSearchResult::Status::tooThin);
    ASSERT_FALSE(r.monotonic);
    EXPECT_LT(r.riseFrom.x0Mm, r.riseTo.x0Mm);
    EXPECT_LT(r.riseFrom.waistUm, r.riseTo.waistUm);
    EXPECT_EQ(r.riseTo.waistUm, rising(r.riseTo.x0Mm));
}

// --- the ideal draw ---

TEST(AnalyticTest, ClosedFormAndItsInverse)
{
    const double r0 = 63, L0 = 10000;
    // Small a tends to the fixed zone's exponential, without cancellation.
    EXPECT_NEAR(analyticWaistRadius(r0, L0, 1e-12, 10000), r0 * std::exp(-0.5), 1e-9);
    EXPECT_DOUBLE_EQ(analyticWaistRadius(r0, L0, 0.5, 10000), 42.0);   // 63 / sqrt(2.25)
    EXPECT_DOUBLE_EQ(analyticWaistRadius(r0, L0, -0.5, 10000), 31.5);  // 63 (1/2)
    EXPECT_TRUE(std::isnan(analyticWaistRadius(r0, L0, -2, 10000)));   // zone gone at x = 5000
    for (double a : {0.0, 0.5, -0.3, 2.0}) {
        for (double x : {100.0, 10000.0, 30000.0}) {
            if (1 + a * x / L0 > 0) {
                EXPECT_NEAR(analyticExtrusionFor(r0, L0, a, analyticWaistRadius(r0, L0, a, x)), x,
                            1e-9 * x)
                    << a << " " << x;
            }
        }
    }
    // No extrusion thickens the fiber: NaN, not a negative x.
    EXPECT_TRUE(std::isnan(analyticExtrusionFor(r0, L0, 0.5, 100)));
}

// --- the progress line ---

TEST(ProgressLineTest, FitsAndKeepsItsBar)
{
    const std::string start = ProgressBar::line(0, 1001, "passes", 0, 79);
    const std::string half = ProgressBar::line(500, 1001, "passes", 2, 79);
    const std::string done = ProgressBar::line(1001, 1001, "passes", 4.2, 79);
    EXPECT_EQ(start, "[.........................] 0/1001 passes  0:00 elapsed");
    EXPECT_EQ(half, "[############.............] 500/1001 passes  0:02 elapsed, about 0:02 left");
    EXPECT_EQ(done, "[#########################] 1001/1001 passes  0:04 elapsed");
    EXPECT_LE(ProgressBar::line(5, 10, "points", 1, 20).size(), 20u);
    EXPECT_EQ(ProgressBar::line(7, 0, "runs", 61, 79), "7 runs  1:01 elapsed");  // total unknown
    EXPECT_EQ(durationText(3725), "1:02:05");
    EXPECT_EQ(durationText(std::nan("")), "?");
    EXPECT_EQ(durationText(1e300), "?");
}

}  // namespace
