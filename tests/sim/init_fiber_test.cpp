#include "SimTestSupport.h"
#include "sim/FiberLayout.h"
#include "sim/SimulationRun.h"

#include <cmath>

TEST(InitFiber, DefaultsGiveQuadraticallyGradedStraightFiber)
{
    TaperSimulation sim;
    sim.params = defaults();
    ASSERT_TRUE(sim.init_fiber());
    // C = (L0 + x0) * 0.5 * 3.6 / n^3 = 20000 * 1.8 / 1e9 um
    EXPECT_NEAR(sim.length()[999], 3.6e-5, 1e-18);
    EXPECT_NEAR(sim.length()[0], 36.0, 1e-12);
    double sum = 0;
    for (int i = 0; i < 1000; ++i) {
        sum += sim.length()[i];
        ASSERT_EQ(sim.radius()[i], 63.0);
        ASSERT_EQ(sim.temperature()[i], 295.0);
    }
    // 0.3 (L0 + x0) (n + 1)(2n + 1) / n^2
    EXPECT_NEAR(sum, 12018.006, 1e-8);
    EXPECT_EQ(sim.peak_temp, 295.0);
}

TEST(InitFiber, SingleSegmentUsesTheFactorJustBelowThreePointSix)
{
    TaperSimulation sim;
    sim.params = defaults();
    sim.params.segments = 1;
    sim.params.x0 = 300;  // L0 + x0 = 10300 um
    ASSERT_TRUE(sim.init_fiber());
    // With 3.6 the length would be 18540 um; the factor's last bit shows.
    EXPECT_EQ(sim.length()[0], 18539.999999999996);
}

TEST(InitFiber, LargestCountSquaresExactly)
{
    TaperSimulation sim;
    sim.params = defaults();
    sim.params.segments = 66000;
    ASSERT_TRUE(sim.init_fiber());
    const double n = 66000;
    const double C = 10000.0 * 3.5999999999999996 / (n * (n * n));
    // 66000^2 does not fit 32 bits; the square must still be exact.
    EXPECT_EQ(sim.length()[0], C * 4356000000.0);
    EXPECT_EQ(sim.length()[65999], C);
}

TEST(InitFiber, CountAboveCapacityWritesNothing)
{
    TaperSimulation sim;
    sim.params = defaults();
    ASSERT_TRUE(sim.init_fiber());
    sim.peak_temp = 1234;
    sim.params.segments = 66001;
    sim.params.r0 = 5;
    EXPECT_FALSE(sim.init_fiber());
    EXPECT_EQ(sim.radius()[0], 63.0);
    EXPECT_EQ(sim.peak_temp, 1234.0);
}

// The closed form of the layout's length against the laid-out segments
// summed one by one, and the longest half fiber against a draw at the
// corner of the ranges that makes it: L0 and x0 at their maximum, the
// fewest segments and steps. A measured point beyond it is refused as no
// point of any taper, so the bound must hold and be close.
TEST(InitFiber, LayoutLengthAndLongestHalfFiberMatchTheDraw)
{
    for (const std::uint32_t n : {100u, 1000u, 65000u}) {
        TaperSimulation sim;
        sim.params = defaults();
        sim.params.segments = n;
        ASSERT_TRUE(sim.init_fiber());
        double sum = 0;
        for (std::uint32_t i = 0; i < n; ++i)
            sum += sim.length()[i];
        EXPECT_NEAR(layoutHalfLength_um(sim.params.L0, sim.params.x0, n), sum, 1e-12 * sum) << n;
    }

    FormValues v = initialFormValues();
    for (const char* name : {"L0", "x0"})
        v[parameterIndex(name)] = parameterTable[parameterIndex(name)].maximum;
    for (const char* name : {"segments", "steps"})
        v[parameterIndex(name)] = parameterTable[parameterIndex(name)].minimum;
    const SimulationResult r = runSimulation(toSimulation(v));
    ASSERT_TRUE(r.initialised);
    const double longest = longestHalfLength_um();
    EXPECT_LE(r.half_length_um, longest);
    EXPECT_GT(r.half_length_um, 0.999 * longest);
    EXPECT_NEAR(longest, 1.72306e6, 1);  // 1.21806e6 laid out + 101 passes of 5000 um
}
