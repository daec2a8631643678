#include "SimTestSupport.h"

#include "sim/HotZoneProgram.h"
#include "sim/SimulationRun.h"

#include <cmath>
#include <limits>

namespace {

// Rows at x = 1000 and 3000 um (both halves); the lengths hold beyond them.
struct TableCase {
    const char* name;
    double x;  // per-side extrusion, um
    double expected;
};

class HotZoneTable : public testing::TestWithParam<TableCase> { };

TEST_P(HotZoneTable, LinearBetweenRowsAndHeldBeyondThem)
{
    const TableCase& c = GetParam();
    const HotZoneProgram program{{1000, 3000, 4000}, {8000, 12000, 30}};
    TaperSimulation sim;
    sim.params = defaults();  // w0 50 um
    sim.heat = HeatProgram(std::make_shared<const HotZoneProgram>(program));
    EXPECT_DOUBLE_EQ(sim.heat_zone_length(c.x), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HotZoneTable,
                         testing::Values(TableCase{"before_the_first_row", 0, 8000},
                                         TableCase{"at_the_first_row", 500, 8000},
                                         TableCase{"between", 1000, 10000},
                                         TableCase{"at_an_inner_row", 1500, 12000},
                                         TableCase{"below_the_beam_gives_w0", 2000, 50},
                                         TableCase{"beyond_the_last_row", 9000, 50}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(HotZoneTable, ProblemsNameTheRow)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(hotZoneProgramProblem({{0, 10}, {5, 6}}), "");
    EXPECT_EQ(hotZoneProgramProblem({{}, {}}), "no rows");
    EXPECT_EQ(hotZoneProgramProblem({{0}, {5, 6}}), "x_um and hot_zone_um differ in length");
    EXPECT_EQ(hotZoneProgramProblem({{0, 0}, {5, 6}}), "row 2: the extrusion does not increase");
    EXPECT_EQ(hotZoneProgramProblem({{-1}, {5}}), "row 1: negative extrusion");
    EXPECT_EQ(hotZoneProgramProblem({{0, 1}, {5, 0}}), "row 2: the hot zone is not positive");
    EXPECT_EQ(hotZoneProgramProblem({{0, nan}, {5, 6}}), "row 2: a value is not finite");
    // The ranges of x0 and L0, which the table stands in for: beyond them
    // the laid-out fiber leaves a double's arithmetic.
    EXPECT_EQ(hotZoneProgramProblem({{0, 1e6}, {1e6, 5}}), "");
    EXPECT_EQ(hotZoneProgramProblem({{0, 2e6}, {5, 6}}), "row 2: the extrusion is beyond the largest x0 (1000 mm)");
    EXPECT_EQ(hotZoneProgramProblem({{0}, {5e307}}), "row 1: the hot zone is longer than the largest L0 (1000 mm)");
}

// The table that holds L0 draws the polynomial's taper to the last bit; a
// table of L0 + L1 x at two rows draws it to rounding.
TEST(HotZoneTable, DrawsThePolynomialsTaper)
{
    SimulationParameters params = defaults();
    params.segments = 400;
    params.steps = 400;
    params.L0 = 8000;
    const SimulationResult polynomial = runSimulation(params);
    const HeatProgram flat(std::make_shared<HotZoneProgram>(HotZoneProgram{{0}, {8000}}));
    const SimulationResult constant = runSimulation({params, flat});
    ASSERT_EQ(constant.profile.size(), polynomial.profile.size());
    for (std::size_t i = 0; i < polynomial.profile.size(); ++i)
        ASSERT_EQ(constant.profile[i].radius, polynomial.profile[i].radius) << i;

    params.L1 = 0.4;
    const SimulationResult linear = runSimulation(params);
    const HeatProgram ramp(
        std::make_shared<HotZoneProgram>(HotZoneProgram{{0, params.x0}, {8000, 8000 + 0.4 * params.x0}}));
    const SimulationResult table = runSimulation({params, ramp});
    for (std::size_t i = 0; i < linear.profile.size(); ++i)
        ASSERT_NEAR(table.profile[i].radius, linear.profile[i].radius, 1e-9 * params.r0) << i;
    EXPECT_NE(table.figures.waist_diameter, constant.figures.waist_diameter);
}

}  // namespace
