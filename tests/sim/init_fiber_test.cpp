#include "SimTestSupport.h"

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
