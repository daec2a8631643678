// The length-scale criterion on profiles whose angles are known by hand.
#include "optics/Adiabaticity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace taper;

namespace {

constexpr double r0 = 62.5;

struct Cone {
    std::vector<double> radius, length;
};

// Uniform segments of length len whose centres lie on r = rStart - slope z.
Cone cone(int n, double len, double rStart, double slope)
{
    Cone c;
    for (int i = 0; i < n; ++i) {
        c.length.push_back(len);
        c.radius.push_back(rStart - slope * (i + 0.5) * len);
    }
    return c;
}

}  // namespace

// A straight cone: raw slope and smoothed angle both equal its slope wherever
// the smoothing window stays inside the profile; the limit is r dn / lambda
// from direct solves.
TEST(Adiabaticity, StraightConeKeepsItsAngle)
{
    const double slope = 0.004;  // 4 mrad
    const Cone c = cone(1500, 5.0, 40.0, slope);
    const ModeSolver solver(initialOptics(), r0, ModeModel::scalar);
    const ModeTable table(solver, c.radius.back(), c.radius.front());
    const AdiabaticityReport rep = evaluateAdiabaticity(c.radius, c.length, table, 1.0);
    ASSERT_EQ(rep.segments.size(), 1499u);
    int inside = 0;
    for (const SegmentAdiabaticity& s : rep.segments) {
        EXPECT_NEAR(s.slope_mrad, 4.0, 1e-9);
        const ModePair p = solver.solve(s.radius_um);
        const double h = std::max(p.beatLength_um / 4, 5.0);
        if (s.z_um - h > 2.5 && s.z_um + h < 2.5 + 1499 * 5.0) {
            ++inside;
            EXPECT_NEAR(s.angle_mrad, 4.0, 1e-9) << "z = " << s.z_um;
        }
        if (s.index % 400 == 1) {
            const double limit = 1000 * s.radius_um * (p.nEff1 - p.nEff2) / 1.55;
            // The table interpolates dn to 2e-9 (two indices within 1e-9 each).
            EXPECT_NEAR(s.limit_mrad, limit, 1000 * s.radius_um * 2e-9 / 1.55) << "r = " << s.radius_um;
            EXPECT_NEAR(s.ratio, std::fabs(s.angle_mrad) / s.limit_mrad, 1e-12 * s.ratio);
        }
    }
    EXPECT_GT(inside, 700);
    // The cone is 4 mrad everywhere: its worst ratio is where the limit is lowest.
    double lowest = 1e300;
    for (const auto& s : rep.segments)
        lowest = std::min(lowest, s.limit_mrad);
    EXPECT_NEAR(rep.summary.worstRatio, 4.0 / lowest, 1e-6 * rep.summary.worstRatio);
    EXPECT_NEAR(rep.summary.maxLocalAngle_mrad, 4.0, 1e-9);
    EXPECT_EQ(rep.summary.adiabatic, rep.summary.worstRatio < 1.0);
    const AdiabaticityReport loose =
        evaluateAdiabaticity(c.radius, c.length, table, 2 * rep.summary.worstRatio);
    EXPECT_TRUE(loose.summary.adiabatic);
}

// One segment of the cone pushed in by d: its raw slope jumps by d / len,
// the next one's falls by as much, while the smoothed angle, a difference
// over 2h >= 2 len, moves by at most d / (2h) and not at all at the spike.
TEST(Adiabaticity, SpikeShowsInSlopeNotInSmoothedAngle)
{
    const double slope = 0.002, len = 10.0, d = 0.5;
    Cone c = cone(600, len, 30.0, slope);
    const int k = 300;
    c.radius[k] -= d;
    const auto rep =
        evaluateAdiabaticity(c.radius, c.length, initialOptics(), r0, ModeModel::scalar, 1.0);
    const ModeSolver solver(initialOptics(), r0, ModeModel::scalar);
    for (const SegmentAdiabaticity& s : rep.segments) {
        const double raw = s.index == k       ? 2.0 + 1000 * d / len
                           : s.index == k + 1 ? 2.0 - 1000 * d / len
                                              : 2.0;
        EXPECT_NEAR(s.slope_mrad, raw, 1e-9) << s.index;
        const double h = std::max(solver.solve(s.radius_um).beatLength_um / 4, len);
        if (s.z_um - h > len / 2 && s.z_um + h < (599.5) * len) {
            EXPECT_LE(std::fabs(s.angle_mrad - 2.0), 1000 * d / (2 * h) + 1e-9) << s.index;
            if (s.index == k) {
                EXPECT_NEAR(s.angle_mrad, 2.0, 1e-9);
            }
        }
    }
    EXPECT_LT(rep.summary.maxLocalAngle_mrad, 2.0 + 1000 * d / (2 * len) + 1e-9);
}

TEST(Adiabaticity, BadInputIsNamed)
{
    struct Case {
        std::vector<double> r, len;
        double factor;
        const char* expect;
    };
    const Case cases[] = {
        {{10, 9}, {5}, 1, "differ in size"},
        {{10}, {5}, 1, "at least two segments"},
        {{10, 9}, {5, 5}, 0, "factor 0 must be a positive number"},
        {{10, -9}, {5, 5}, 1, "segment 1 has radius -9 um"},
        {{10, 9}, {5, 0}, 1, "length 0 um"},
    };
    const ModeTable table(ModeSolver(initialOptics(), r0, ModeModel::scalar), 9, 10);
    for (const Case& c : cases) {
        const std::string e = validateAdiabaticityInput(c.r, c.len, c.factor);
        EXPECT_NE(e.find(c.expect), std::string::npos) << e;
        EXPECT_THROW(evaluateAdiabaticity(c.r, c.len, table, c.factor), std::invalid_argument);
    }
}

// A cone down to radii too thin to solve: those rows have no limit, and the
// taper is not called adiabatic however large the factor.
TEST(Adiabaticity, UnsolvedRowsAreNotAdiabatic)
{
    const Cone c = cone(200, 1.0, 0.25, 0.00125);  // 0.25 um down to 0.0006 um
    const auto rep =
        evaluateAdiabaticity(c.radius, c.length, initialOptics(), r0, ModeModel::scalar, 1e12);
    EXPECT_GT(rep.summary.unresolved, 0);
    EXPECT_LT(rep.summary.unresolved, 199);
    EXPECT_FALSE(rep.summary.adiabatic);
    EXPECT_TRUE(std::isfinite(rep.summary.worstRatio));
    int nan = 0;
    for (const SegmentAdiabaticity& s : rep.segments)
        nan += std::isnan(s.ratio);
    EXPECT_EQ(nan, rep.summary.unresolved);

    const Cone thin = cone(20, 1.0, 0.02, 0.0005);
    const auto none =
        evaluateAdiabaticity(thin.radius, thin.length, initialOptics(), r0, ModeModel::vector, 1);
    EXPECT_EQ(none.summary.unresolved, 19);
    EXPECT_TRUE(std::isnan(none.summary.worstRatio));
    EXPECT_FALSE(none.summary.adiabatic);
}
