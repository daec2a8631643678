#include "SimTestSupport.h"
#include "sim/GlassLimits.h"
#include "sim/SimulationRun.h"
#include "text/GlassWarnings.h"

#include <cmath>

namespace {

// The softening temperature inverts the law: the law gives 10^6.6 Pa s
// there, and the default constants put it near fused silica's 1665 C.
TEST(GlassLimits, SofteningTemperatureInvertsTheViscosityLaw)
{
    const SimulationParameters p = defaults();
    const double softening_c = softeningTemperature_c(p);
    EXPECT_NEAR(softening_c, 1668.4, 0.1);
    EXPECT_NEAR(log10Viscosity(p, softening_c + 273.15), 6.6, 1e-12);
    // 10^(A + B / (T + T0 + 273.15)) written out, at 2000 K.
    EXPECT_NEAR(std::log10(viscosity_pa_s(p, 2000)), -7.766 + 27913 / (2000 - 271.7 + 273.15), 1e-12);

    SimulationParameters flat = p;
    flat.B = 0;  // the same viscosity at every temperature
    EXPECT_TRUE(std::isnan(softeningTemperature_c(flat)));
    SimulationParameters runny = p;
    runny.A = 7;  // never as runny as the softening point
    EXPECT_TRUE(std::isnan(softeningTemperature_c(runny)));
}

struct PeakCase {
    const char* what;
    double A;
    double peak_c;
    bool neverSoftens;
    bool evaporates;
};

class GlassWarnings : public testing::TestWithParam<PeakCase> { };

TEST_P(GlassWarnings, NameEachLimitThePeakPasses)
{
    const PeakCase& c = GetParam();
    SimulationParameters p = defaults();
    p.A = c.A;
    SimulationResult r;
    r.peak_temp_k = c.peak_c + 273.15;
    const std::vector<std::string> w = glassWarnings(p, r);
    ASSERT_EQ(w.size(), std::size_t(c.neverSoftens) + std::size_t(c.evaporates)) << c.what;
    // The softening warning first, then the evaporation warning.
    EXPECT_TRUE(!c.neverSoftens || w.front().rfind("the glass never softens: ", 0) == 0) << c.what;
    EXPECT_TRUE(!c.evaporates
                || w.back().find(", above 2230 C, where fused silica evaporates fast")
                       != std::string::npos)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, GlassWarnings,
                         testing::Values(PeakCase{"cold", -7.766, 1413, true, false},
                                         PeakCase{"just below softening", -7.766, 1668.3, true, false},
                                         PeakCase{"just above softening", -7.766, 1668.5, false, false},
                                         PeakCase{"at the evaporation limit", -7.766, 2230, false,
                                                  false},
                                         PeakCase{"evaporating", -7.766, 2230.1, false, true},
                                         PeakCase{"a stiffer glass, both", 5, 2300, true, true}),
                         [](const testing::TestParamInfo<PeakCase>& row) {
                             std::string name = row.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

}  // namespace
