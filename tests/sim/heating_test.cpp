#include "SimTestSupport.h"

#include <cmath>

namespace {

struct ZoneCase {
    const char* name;
    double L1, L2;  // simulation units
    double x;       // per-side extrusion, um
    double expected;
};

class HeatZone : public testing::TestWithParam<ZoneCase> { };

TEST_P(HeatZone, PolynomialMagnitudeBoundedBelowByBeamRadius)
{
    const ZoneCase& c = GetParam();
    TaperSimulation sim;
    sim.params = defaults();
    sim.params.L1 = c.L1;
    sim.params.L2 = c.L2;
    EXPECT_DOUBLE_EQ(sim.heat_zone_length(c.x), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeatZone,
                         testing::Values(ZoneCase{"defaults_start", 0, 0, 0, 10000},
                                         ZoneCase{"defaults_end", 0, 0, 5000, 10000},
                                         ZoneCase{"negative_counts_by_magnitude", -3, 0, 2500, 5000},
                                         ZoneCase{"zero_polynomial_gives_w0", -2, 0, 2500, 50},
                                         ZoneCase{"quadratic_quarter", 0, 1e-4, 2500, 12500},
                                         ZoneCase{"quadratic_half", 0, 1e-4, 5000, 20000}),
                         [](const auto& param) { return std::string(param.param.name); });

// One segment heated on its own, to read the temperature law off.
double heatedTemperature(TaperSimulation::Engine engine, double radius, double laserpower = 3)
{
    TaperSimulation sim(engine);
    sim.params = defaults();
    sim.params.segments = 1;
    sim.params.laserpower = laserpower;
    sim.radius()[0] = radius;
    sim.length()[0] = 1;
    sim.temperature_pass(0);
    return sim.temperature()[0];
}

class Heating : public testing::TestWithParam<TaperSimulation::Engine> { };

TEST_P(Heating, TemperatureRisesWithRadiusTowardsTheThickFiberLimit)
{
    struct {
        double radius, laserpower, kelvin;
    } const cases[] = {
        {1, 3, 997.3074},   {10, 3, 1677.6583},   {63, 3, 2083.2767},  {100, 3, 2100.6897},
        {63, 6, 2477.4475}, {63, 0.2, 1058.5811}, {1e6, 3, 2103.6451},  // C^(1/4)
    };
    for (const auto& c : cases)
        EXPECT_NEAR(heatedTemperature(GetParam(), c.radius, c.laserpower), c.kelvin, 5e-5)
            << "radius " << c.radius << " um, " << c.laserpower << " W";
}

TEST_P(Heating, DefaultInitialProfileHeatsTheInner747Segments)
{
    TaperSimulation sim(GetParam());
    sim.params = defaults();
    ASSERT_TRUE(sim.init_fiber());
    sim.temperature_pass(0);
    for (int i = 999; i >= 253; --i)
        ASSERT_NEAR(sim.temperature()[i], 2083.2767, 5e-5) << i;
    for (int i = 252; i >= 0; --i)
        ASSERT_EQ(sim.temperature()[i], 295.0) << i;
    EXPECT_NEAR(sim.peak_temp, 2083.2767, 5e-5);
}

TEST_P(Heating, SegmentWhoseOuterSumIsExactlyHalfTheZoneStaysCold)
{
    TaperSimulation sim(GetParam());
    sim.params = defaults();  // Lh = 10000 um
    sim.params.segments = 3;
    const double lengths[] = {4000, 3000, 2000};
    for (int i = 0; i < 3; ++i) {
        sim.radius()[i] = 63;
        sim.length()[i] = lengths[i];
    }
    sim.temperature_pass(0);
    EXPECT_NEAR(sim.temperature()[2], 2083.2767, 5e-5);
    EXPECT_NEAR(sim.temperature()[1], 2083.2767, 5e-5);
    EXPECT_EQ(sim.temperature()[0], 295.0);  // 2000 + 3000 is not below 5000
}

TEST_P(Heating, ZeroRadiusIsZeroKelvinAndNeverRaisesThePeak)
{
    TaperSimulation sim(GetParam());
    sim.params = defaults();
    sim.params.segments = 1;
    sim.radius()[0] = 0;
    sim.length()[0] = 1;
    sim.temperature_pass(0);
    EXPECT_EQ(sim.temperature()[0], 0.0);
    EXPECT_EQ(sim.peak_temp, 295.0);
}

TEST_P(Heating, CountsOutsideTheWalkVisitNothing)
{
    for (std::uint32_t n : {0u, 65536u}) {
        TaperSimulation sim(GetParam());
        sim.params = defaults();
        sim.params.segments = n;
        sim.temperature()[0] = 1234;
        sim.peak_temp = 999;
        sim.temperature_pass(0);
        EXPECT_EQ(sim.temperature()[0], 1234.0) << n;
        EXPECT_EQ(sim.peak_temp, 295.0) << n;
    }
}

TAPER_BOTH_ENGINES(Heating);

TEST(Viscosity, VogelFulcherTammannWithT0AddedToTheTemperature)
{
    TaperSimulation sim;
    sim.params = defaults();
    // log10 eta = A + B / (T + T0 + 273.15); the denominator is T + 1.45 K here.
    EXPECT_NEAR(std::log10(sim.viscosity(295)), 86.391531, 1e-6);
    EXPECT_NEAR(std::log10(sim.viscosity(2000)), 6.180389, 1e-6);
    EXPECT_NEAR(std::log10(sim.viscosity(2083.2767)), 5.623285, 1e-6);
}

}  // namespace
