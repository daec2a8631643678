// The tolerance study's pieces: spreads as written, the range rule, the
// random draws against the normal they claim, samples that do not depend on
// the threads, and the summary's statistics against values worked by hand.
#include "fit/Tolerance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace taper {
namespace {

// A small draw: a sample costs milliseconds.
FormValues smallDraw()
{
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 300;
    v[parameterAt("steps")] = 300;
    return v;
}

TEST(ToleranceSpreads, ParsesNamesAndRelativeOrAbsoluteSpreads)
{
    std::vector<ToleranceSpread> s;
    std::string error;
    ASSERT_TRUE(parseToleranceSpreads("laserpower=2%, L0 = 0.1", s, error)) << error;
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].parameter, parameterAt("laserpower"));
    EXPECT_TRUE(s[0].relative);
    EXPECT_DOUBLE_EQ(s[0].sigma(initialFormValues()), 0.02 * 3.0);
    EXPECT_EQ(s[1].parameter, parameterAt("L0"));
    EXPECT_FALSE(s[1].relative);
    EXPECT_DOUBLE_EQ(s[1].sigma(initialFormValues()), 0.1);

    const std::pair<const char*, const char*> refused[] = {
        {"power=1", "'power' is not a parameter"},
        {"L0", "is not NAME=SPREAD"},
        {"L0=0", "not a positive number"},
        {"L0=-1%", "not a positive number"},
        {"L0=nan", "not a positive number"},
        {"L0=", "not a positive number"},
        {"L0=1,L0=2%", "L0 is given more than once"},
        {"L0=1,", "is not NAME=SPREAD"},
    };
    for (const auto& [text, why] : refused) {
        EXPECT_FALSE(parseToleranceSpreads(text, s, error)) << text;
        EXPECT_NE(error.find(why), std::string::npos) << text << ": " << error;
    }
}

TEST(ToleranceSpreads, RefusesSpreadsThatLeaveTheRangeMoreThanOnceInAThousand)
{
    // laserpower at 0.5 W lies 0.3 W above its minimum of 0.2 W: 3 sd away
    // leaves the range in 0.135 % of the draws, 3.2 sd away in 0.069 %.
    FormValues v = smallDraw();
    v[parameterAt("laserpower")] = 0.5;
    const ToleranceSpread wide{parameterAt("laserpower"), 0.3 / 3.0, false};
    const ToleranceSpread narrow{parameterAt("laserpower"), 0.3 / 3.2, false};
    const std::string problem = toleranceProblem(std::vector{wide}, v);
    EXPECT_NE(problem.find("laserpower"), std::string::npos) << problem;
    EXPECT_NE(problem.find("0.135 %"), std::string::npos) << problem;
    EXPECT_EQ(toleranceProblem(std::vector{narrow}, v), "");

    // The numerics do not drift; 1 % of 0 is no spread.
    for (const char* numerics : {"segments", "steps"})
        EXPECT_NE(toleranceProblem(std::vector{ToleranceSpread{parameterIndex(numerics), 1, false}}, v)
                      .find("numerics"),
                  std::string::npos)
            << numerics;
    EXPECT_NE(toleranceProblem(std::vector{ToleranceSpread{parameterAt("L1"), 0.01, true}}, v), "");

    // Near the end the rare draw outside is drawn again: every sample stays in.
    for (std::uint64_t i = 0; i < 20000; ++i) {
        const double p = toleranceSample(v, std::vector{narrow}, 5, i)[parameterAt("laserpower")];
        ASSERT_GE(p, 0.2) << i;
    }
}

TEST(ToleranceSamples, DrawTheNormalTheyClaim)
{
    // 40000 draws of sd 1 around 10: the mean within 4 standard errors, the
    // sd within 2 %, and the share beyond 1.645 sd (10 % of a normal, both
    // tails) within 4 binomial standard errors.
    const FormValues v = smallDraw();
    const std::vector spread{ToleranceSpread{parameterAt("x0"), 1.0, false}};
    constexpr int n = 40000;
    double sum = 0, squares = 0;
    int beyond = 0;
    for (int i = 0; i < n; ++i) {
        const double z = toleranceSample(v, spread, 11, std::uint64_t(i))[parameterAt("x0")] - 10;
        sum += z;
        squares += z * z;
        beyond += std::abs(z) > 1.6448536269514722;
    }
    EXPECT_NEAR(sum / n, 0, 4 / std::sqrt(n));
    EXPECT_NEAR(std::sqrt(squares / n), 1, 0.02);
    EXPECT_NEAR(double(beyond) / n, 0.10, 4 * std::sqrt(0.1 * 0.9 / n));

    // Other parameters keep their values; another seed gives other draws.
    const FormValues a = toleranceSample(v, spread, 11, 0), b = toleranceSample(v, spread, 12, 0);
    EXPECT_NE(a[parameterAt("x0")], b[parameterAt("x0")]);
    EXPECT_EQ(a[parameterAt("L0")], v[parameterAt("L0")]);
}

TEST(ToleranceSamples, AreTheSameOnAnyThreadsAndInAnyShare)
{
    TolerancePlan plan;
    plan.nominal = smallDraw();
    plan.spreads = {{parameterAt("L0"), 0.01, true}, {parameterAt("laserpower"), 0.05, false}};
    plan.seed = 42;
    prepareTolerance(plan);
    ASSERT_TRUE(plan.modes);
    const std::vector<ToleranceSample> one = runTolerance(plan, 0, 12, 1);
    ASSERT_EQ(one.size(), 12u);
    auto same = [](const ToleranceSample& x, const ToleranceSample& y) {
        return x.values == y.values
               && std::equal(x.figures.begin(), x.figures.end(), y.figures.begin(),
                             [](double p, double q) { return p == q || (std::isnan(p) && std::isnan(q)); });
    };
    for (const int threads : {2, 5}) {
        const std::vector<ToleranceSample> many = runTolerance(plan, 0, 12, threads);
        ASSERT_EQ(many.size(), 12u);
        for (std::size_t i = 0; i < 12; ++i)
            EXPECT_TRUE(same(one[i], many[i])) << threads << " threads, sample " << i;
    }
    // A batch from the middle, as a cluster's worker draws it.
    const std::vector<ToleranceSample> part = runTolerance(plan, 7, 3, 2);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(same(part[i], one[7 + i])) << i;
    EXPECT_TRUE(same(drawToleranceSample(plan, 4), one[4]));
    // The shared mode table gives what each sample's own table gives.
    TolerancePlan own = plan;
    own.modes.reset();
    EXPECT_NEAR(drawToleranceSample(own, 4).figures[adiabaticityFigure],
                one[4].figures[adiabaticityFigure], 1e-6 * one[4].figures[adiabaticityFigure]);
}

TEST(ToleranceSamples, ShowThatTheLaserPowerMovesTheTemperatureNotTheShape)
{
    // The hot zone of this draw holds one radius: the shape follows the hot
    // zone's length alone, so a drifting power heats more or less and draws
    // the same taper, while a drifting L0 draws another.
    TolerancePlan plan;
    plan.nominal = smallDraw();
    plan.spreads = {{parameterAt("laserpower"), 0.02, true}};
    prepareTolerance(plan);
    std::vector<ToleranceSample> samples = runTolerance(plan, 0, 40, 2);
    ToleranceSummary s = summarizeTolerance(plan, samples);
    const ToleranceStatistics& waist = s.figures[waistFigure];
    EXPECT_LT(waist.std, 1e-6 * waist.mean);
    EXPECT_EQ(waist.strongest, -1);
    EXPECT_GT(s.figures[peakTempFigure].std, 1.0);  // K
    EXPECT_EQ(s.figures[peakTempFigure].strongest, 0);
    EXPECT_GT(s.figures[peakTempFigure].rankCorrelation[0], 0.99);
    EXPECT_FALSE(s.reported[transmissionFigure]);

    plan.spreads = {{parameterAt("laserpower"), 0.02, true}, {parameterAt("L0"), 0.01, true}};
    prepareTolerance(plan);
    samples = runTolerance(plan, 0, 40, 2);
    s = summarizeTolerance(plan, samples);
    EXPECT_GT(s.figures[waistFigure].std, 1e-3 * s.figures[waistFigure].mean);
    EXPECT_EQ(s.figures[waistFigure].strongest, 1);  // L0
}

TEST(ToleranceSummary, StatisticsMatchValuesWorkedByHand)
{
    // Percentiles linear between order statistics: of 1, 2, 4, 8 the 50 %
    // lies halfway between 2 and 4, the 5 % at 0.15 of the way from 1 to 2.
    const std::vector<double> sorted{1, 2, 4, 8};
    EXPECT_DOUBLE_EQ(percentileOfSorted(sorted, 0.5), 3);
    EXPECT_DOUBLE_EQ(percentileOfSorted(sorted, 0.05), 1.15);
    EXPECT_DOUBLE_EQ(percentileOfSorted(sorted, 0.95), 4 + 0.85 * 4);
    EXPECT_DOUBLE_EQ(percentileOfSorted(sorted, 1), 8);
    EXPECT_TRUE(std::isnan(percentileOfSorted({}, 0.5)));

    // Spearman with a tie: ranks of x 1, 2.5, 2.5, 4 and of y 1, 3, 2, 4;
    // Pearson of the ranks = 4.5 / sqrt(4.5 * 5) = 0.9486833.
    const std::vector<double> x{1, 2, 2, 3}, y{10, 30, 20, 40};
    EXPECT_NEAR(rankCorrelation(x, y), 4.5 / std::sqrt(4.5 * 5), 1e-15);
    const std::vector<double> falling{4, 3, 2, 1}, flat{5, 5, 5, 5};
    EXPECT_DOUBLE_EQ(rankCorrelation(std::vector<double>{1, 2, 3, 4}, falling), -1);
    EXPECT_TRUE(std::isnan(rankCorrelation(x, flat)));

    // Mean and the n - 1 standard deviation over the finite values only.
    TolerancePlan plan;
    plan.spreads = {{parameterAt("L0"), 0.1, false}};
    std::vector<ToleranceSample> samples(4);
    const double waists[] = {10, 12, std::nan(""), 14};
    for (std::size_t i = 0; i < 4; ++i) {
        samples[i].values[parameterAt("L0")] = double(i);
        samples[i].figures.fill(1.0);
        samples[i].figures[waistFigure] = waists[i];
    }
    const ToleranceStatistics w = summarizeTolerance(plan, samples).figures[waistFigure];
    EXPECT_EQ(w.finite, 3u);
    EXPECT_DOUBLE_EQ(w.mean, 12);
    EXPECT_DOUBLE_EQ(w.std, 2);
    EXPECT_DOUBLE_EQ(w.p50, 12);
    EXPECT_DOUBLE_EQ(w.rankCorrelation[0], 1);
    EXPECT_EQ(summarizeTolerance(plan, samples).figures[lengthFigure].strongest, -1);  // constant
}

}  // namespace
}  // namespace taper
