#include "fit/HeatZoneRecipe.h"
#include "fit/ProfileFit.h"
#include "fit/SimulatedProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>

using namespace taper;

namespace {

constexpr int L0 = parameterAt("L0");
constexpr int L1 = parameterAt("L1");
constexpr int x0 = parameterAt("x0");
constexpr int laserpower = parameterAt("laserpower");

// The simulated profile at values, sampled at 300 points over 0 .. 12 mm.
TargetProfile madeProfile(const FormValues& values, double* peakTempC = nullptr)
{
    const SimulationResult r = simulateForm(values, FitDraw{});
    TargetProfile t = SimulatedProfile(r.profile).sampled(12000.0, 300);
    if (peakTempC)
        *peakTempC = r.peak_temp_k - celsiusOffsetK;
    return t;
}

TEST(SimulatedProfile, InterpolatesBetweenMidpointsFromTheCentre)
{
    // Outer end first; midpoints from the centre: 1 (r 4), 3 (r 6), 6 (r 10).
    const SimulatedProfile p({{10, 4, 295}, {6, 2, 295}, {4, 2, 295}});
    const double z[] = {0, 1, 2, 4.5, 6, 100};
    const double r[] = {4, 4, 5, 8, 10, 10};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(p.radiusAt(z[i]), r[i]) << "z = " << z[i];

    const TargetProfile target{{1, 2, 4.5}, {4, 6, 8}};  // misses by 0, 1, 0
    const ProfileMismatch m = compareProfile(p, target);
    EXPECT_DOUBLE_EQ(m.rms_um, std::sqrt(1.0 / 3));
    EXPECT_DOUBLE_EQ(m.largest_um, 1.0);
}

// A profile made by the simulation at known L0, L1 and x0 is fitted from the
// form's initial values.
TEST(ProfileFit, RecoversTheHotZoneAndExtrusionThatMadeAProfile)
{
    FormValues truth = initialFormValues();
    truth[L0] = 8.0;
    truth[L1] = 0.3;
    truth[x0] = 12.0;
    const TargetProfile target = madeProfile(truth);

    const FitResult r = fitProfile(target, initialFormValues(), {{"L0"}, {"L1"}, {"x0"}});
    EXPECT_TRUE(r.converged) << r.message;
    EXPECT_TRUE(r.undetermined.empty());
    for (const int i : {L0, L1, x0})
        EXPECT_NEAR(r.values[i], truth[i], 0.01 * std::fabs(truth[i])) << parameterTable[i].name;
    EXPECT_LT(r.rms_um, 0.05);
    EXPECT_GE(r.largest_um, r.rms_um);
    // Rounded to the form's two decimals, and scored there.
    for (const int i : {L0, L1, x0})
        EXPECT_NEAR(r.rounded[i] * 100, std::round(r.values[i] * 100), 1e-9);
    EXPECT_LT(r.rounded_rms_um, 0.2);
    EXPECT_GT(r.simulations, 20u);
    EXPECT_EQ(r.best.profile.size(), 1000u);
}

// With L1 = 0 the hot zone holds glass of one radius only: the laser power
// sets the temperature of all of it alike and leaves the shape alone. Only
// a measured peak temperature determines it.
TEST(ProfileFit, LaserPowerNeedsThePeakTemperature)
{
    FormValues truth = initialFormValues();
    truth[L0] = 8.0;
    truth[laserpower] = 4.5;
    double peakC = 0;
    const TargetProfile target = madeProfile(truth, &peakC);
    const FormValues start = initialFormValues();

    // The beam radius too: it only scales the temperature while the heat
    // zone stays longer than it.
    const FitResult shapeOnly = fitProfile(target, start, {{"L0"}, {"laserpower"}, {"w0"}});
    EXPECT_EQ(shapeOnly.undetermined, (std::vector<std::string>{"laserpower", "w0"}));
    EXPECT_EQ(shapeOnly.values[laserpower], start[laserpower]);
    EXPECT_EQ(shapeOnly.values[parameterAt("w0")], start[parameterAt("w0")]);
    EXPECT_NEAR(shapeOnly.values[L0], truth[L0], 0.01 * truth[L0]);

    FitOptions withPeak;
    withPeak.peakTempC = peakC;
    const FitResult both = fitProfile(target, start, {{"L0"}, {"laserpower"}}, withPeak);
    EXPECT_TRUE(both.undetermined.empty());
    EXPECT_NEAR(both.values[laserpower], truth[laserpower], 0.01 * truth[laserpower]);
    EXPECT_NEAR(both.values[L0], truth[L0], 0.01 * truth[L0]);
    EXPECT_NEAR(both.peak_temp_c, peakC, 1.0);
}

// Out of evaluations: not converged, with the best point found so far.
TEST(ProfileFit, ReportsAnUnfinishedFit)
{
    FormValues truth = initialFormValues();
    truth[L0] = 8.0;
    const TargetProfile target = madeProfile(truth);
    FitOptions few;
    few.starts = 1;
    few.maxEvaluations = 4;
    const FormValues start = initialFormValues();
    const FitResult r = fitProfile(target, start, {{"L0"}, {"L1"}}, few);
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.message.rfind("evaluation limit (4 simulations) reached", 0), 0u) << r.message;
    const double startRms =
        compareProfile(SimulatedProfile(simulateForm(start, FitDraw{}).profile), target).rms_um;
    EXPECT_LE(r.rms_um, startRms);
    EXPECT_TRUE(std::isfinite(r.rms_um));
}

// Noise-free targets made by the simulation itself at a coarse resolution
// (300 segments, 300 steps), where the merit's steps are coarse too: a fit
// from the form's values either finds the draw again or says it did not.
struct Recovery {
    const char* name;
    std::vector<std::pair<const char*, double>> truth;  // the rest: the form's values
    std::vector<FitParameter> fitted;
};

class ProfileFitRecovery : public testing::TestWithParam<Recovery> { };

FormValues coarse()
{
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 300;
    v[parameterAt("steps")] = 300;
    return v;
}

TEST_P(ProfileFitRecovery, FindsTheDrawOrSaysItDidNot)
{
    FormValues truth = coarse();
    for (const auto& [name, value] : GetParam().truth)
        truth[parameterIndex(name)] = value;
    const TargetProfile target = madeProfile(truth);
    const FitResult r = fitProfile(target, coarse(), GetParam().fitted);
    // The fault this catches: "converged" at an RMS that a step along the
    // valley of the heat-zone terms still lowers severalfold. A fit that runs
    // out of simulations before it verifies a point says so instead.
    if (r.converged)
        EXPECT_LT(r.rms_um, 0.02) << r.message;
    else
        EXPECT_EQ(r.message.rfind("evaluation limit", 0), 0u) << r.message;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ProfileFitRecovery,
    testing::Values(Recovery{"QuadraticTerm",
                             {{"L0", 7}, {"L1", 0.1}, {"L2", 0.5}, {"x0", 14}},
                             {{"L0"}, {"L1"}, {"L2"}, {"x0"}}},
                    Recovery{"CubicTerm",
                             {{"L0", 7}, {"L1", 0.1}, {"L3", 0.5}, {"x0", 14}},
                             {{"L0"}, {"L1"}, {"L3"}, {"x0"}}},
                    Recovery{"QuadraticWithoutLinear",
                             {{"L0", 8}, {"L2", 0.2}, {"x0", 8}},
                             {{"L0"}, {"L2"}, {"x0"}}},
                    Recovery{"Linear", {{"L0", 8}, {"L1", 0.3}, {"x0", 12}}, {{"L0"}, {"L1"}, {"x0"}}}),
    [](const testing::TestParamInfo<Recovery>& c) { return std::string(c.param.name); });

// The starts run side by side, and the probes of the search that goes on
// at the full resolution too: one thread or two draw the same points and
// end at the same values, bit for bit.
TEST(ProfileFit, OneThreadOrTwoFitTheSame)
{
    FormValues truth = coarse();
    truth[L0] = 8;
    truth[L1] = 0.3;
    truth[x0] = 12;
    const TargetProfile target = madeProfile(truth);
    FitResult r[2];
    for (const int jobs : {1, 2}) {
        FitOptions o;
        o.jobs = jobs;
        r[jobs - 1] = fitProfile(target, coarse(), {{"L0"}, {"L1"}, {"x0"}}, o);
    }
    EXPECT_TRUE(r[0].converged) << r[0].message;
    EXPECT_EQ(r[0].message, r[1].message);
    EXPECT_EQ(r[0].simulations, r[1].simulations);
    for (const int i : {L0, L1, x0})
        EXPECT_EQ(r[0].values[i], r[1].values[i]) << parameterTable[i].name;
    EXPECT_EQ(r[0].rms_um, r[1].rms_um);
}

// A local search told to stop at once (a tolerance as coarse as its first
// steps) stops far from the minimum; the probes see it and the fit goes on
// until its evaluations run out: not converged.
TEST(ProfileFit, AnEarlyStopIsNotConvergence)
{
    FormValues truth = coarse();
    truth[L0] = 7;
    truth[L1] = 0.1;
    truth[parameterAt("L2")] = 0.5;
    truth[x0] = 14;
    const TargetProfile target = madeProfile(truth);
    FitOptions early;
    early.starts = 1;
    early.parameterTolerance = 0.05;
    early.maxEvaluations = 60;
    const FitResult r = fitProfile(target, coarse(), {{"L0"}, {"L1"}, {"L2"}, {"x0"}}, early);
    EXPECT_FALSE(r.converged) << r.message << ", RMS " << r.rms_um;
    EXPECT_EQ(r.message.rfind("evaluation limit (60 simulations) reached", 0), 0u) << r.message;
}

// The draw makes steps or steps + 1 passes by the rounding of a running sum
// of x0 / (2 steps): at random in x0's last digits. A fitted x0 is moved to
// a neighbour, a few parts in 10^12 away, that makes steps + 1.
TEST(ProfileFit, ExtrusionWithFullPassesIsANeighbourMakingStepsPlusOnePasses)
{
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 100;
    const std::pair<double, std::uint64_t> cases[] = {{14.001, 1000}, {13.998, 1000}, {10, 1000},
                                                      {7.3, 300},     {0.01, 100},    {999.99, 10000},
                                                      {123.456, 7777}};
    int fewer = 0;  // cases whose own x0 makes only steps passes
    for (const auto& [x0mm, steps] : cases) {
        v[parameterAt("steps")] = static_cast<double>(steps);
        v[x0] = x0mm;
        fewer += simulateForm(v, FitDraw{}).passes == steps ? 1 : 0;
        v[x0] = extrusionWithFullPasses(x0mm, static_cast<double>(steps));
        EXPECT_NEAR(v[x0], x0mm, 1e-10 * x0mm) << x0mm;
        EXPECT_EQ(simulateForm(v, FitDraw{}).passes, steps + 1)
            << x0mm << " mm, " << steps << " steps";
    }
    EXPECT_GT(fewer, 0);  // the rounding this guards against occurs among these
}

// Set by another thread (Ctrl-C in Python) while the starts run, the stop
// flag ends every draw at its next pass: the fit returns long before its
// evaluation limit, unconverged.
TEST(ProfileFit, AStopFlagEndsTheFit)
{
    FormValues truth = initialFormValues();
    truth[L0] = 8.0;
    const TargetProfile target = madeProfile(truth);
    std::atomic<bool> stop{false};
    FitOptions options;
    options.maxEvaluations = 10000;
    options.rmsTolerance_um = 0;
    options.parameterTolerance = 0;
    options.stop = &stop;
    options.onEvaluation = [&stop](std::uint64_t simulations, double) {
        if (simulations >= 20)
            stop = true;
    };
    const FitResult r = fitProfile(target, initialFormValues(), {{"L0"}, {"L1"}, {"x0"}}, options);
    EXPECT_FALSE(r.converged);
    EXPECT_LT(r.simulations, 200u);
}

TEST(ProfileFit, RefusesWhatCannotBeFitted)
{
    const TargetProfile target{{0, 1, 2}, {10, 20, 30}};
    const FormValues start = initialFormValues();
    const std::pair<std::vector<FitParameter>, const char*> cases[] = {
        {{{"steps"}}, "'steps' sets the resolution and cannot be fitted"},
        {{{"L9"}}, "unknown parameter 'L9'"},
        {{{"L0"}, {"L0"}}, "parameter 'L0' is named twice"},
        {{{"L0", 20, 30}}, "start value 10 of 'L0' is outside its bounds 20 .. 30"},
        {{{"x0", 5, 2000}}, "bounds 5 .. 2000 of 'x0' are not an interval within 0.01 .. 1000"},
        {{}, "no parameter to fit"},
    };
    for (const auto& [parameters, message] : cases) {
        try {
            fitProfile(target, start, parameters);
            ADD_FAILURE() << message << ": accepted";
        } catch (const FitError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(HeatZoneRecipe, FollowsThePolynomialAtEveryPass)
{
    FormValues v = initialFormValues();
    v[parameterAt("steps")] = 100;
    v[x0] = 4.0;                 // 4000 um; dx = 20 um per side
    v[L0] = 2.0;                 // 2000 um
    v[L1] = -0.6;                // with L2, crosses zero at y = 3542 um: w0 holds there
    v[parameterAt("L2")] = 0.1;  // 1e-5 / um
    const std::vector<RecipeRow> rows = heatZoneRecipe(drawOf(v));
    ASSERT_EQ(rows.size(), 101u);  // x = 0, 20, ..., 2000 um per side
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double y = 40.0 * static_cast<double>(k);
        const double L = std::max(std::fabs(2000 - 0.6 * y + 1e-5 * y * y), 50.0);
        EXPECT_NEAR(rows[k].x_um, y, 1e-9 * y) << k;
        EXPECT_NEAR(rows[k].hot_zone_um, L, 1e-9 * L) << k;
    }
    std::ostringstream csv;
    writeRecipeCsv(csv, {{0, 2000}, {40, 1976.08}});
    EXPECT_EQ(csv.str(), "x_um,hot_zone_um\n0,2000\n40,1976.0799999999999\n");
}

}  // namespace
