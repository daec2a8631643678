// The ridge of the beats follows chirps of known frequency to a fraction of
// a bin, through a drift of the source, noise and a gap in the rows.
#include "optics/BeatRidge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

using namespace taper;

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

struct Chirp {
    const char* name;
    double startFrequency_per_mm;  // at elongation 0
    double rate_per_mm2;           // d frequency / d elongation
    double noise = 0;              // standard deviation, fraction of the power
    double drift = 0;              // of the source over the whole trace, fraction
    bool gap = false;              // rows 40 % .. 50 % missing
};

}  // namespace

class BeatRidgeChirp : public testing::TestWithParam<Chirp> { };

// 4000 rows over 20 mm: windows of 256 rows (1.28 mm), bins of 0.78 per mm.
// A linear chirp's spectrum over a symmetric window peaks at the frequency
// at the window's centre; the ridge reads it within 0.1 bin (the log
// parabola's bias on a Hann window is below 0.05 bin; the noise of 0.5 %
// against beats of 5 % adds less than that) and its amplitude within 0.5 dB.
TEST_P(BeatRidgeChirp, FollowsTheFrequencyAtEachWindowsCentre)
{
    const Chirp& c = GetParam();
    const int n = 4000;
    const double length_um = 20000, beat = 0.05;
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, c.noise > 0 ? c.noise : 1);
    std::vector<double> x, y;
    for (int i = 0; i < n; ++i) {
        if (c.gap && i >= 0.4 * n && i < 0.5 * n)
            continue;
        const double e_um = length_um * i / (n - 1), e = e_um / 1000;
        const double phase = c.startFrequency_per_mm * e + 0.5 * c.rate_per_mm2 * e * e;
        const double source = 1 - c.drift * e_um / length_um;
        y.push_back(source * (0.9 + beat * std::cos(twoPi * phase)) + (c.noise > 0 ? c.noise * noise(random) : 0));
        x.push_back(e_um);
    }
    const std::vector<BeatRidgePoint> ridge = beatRidge(x, y);
    const double bin = 1000 / (256 * length_um / (n - 1));
    ASSERT_GT(ridge.size(), 80u);
    const double half_um = 128 * length_um / (n - 1);
    for (const BeatRidgePoint& p : ridge) {
        const double e = p.elongation_um / 1000;
        EXPECT_NEAR(p.frequency_per_mm, c.startFrequency_per_mm + c.rate_per_mm2 * e, 0.1 * bin)
            << "at " << p.elongation_um << " um";
        EXPECT_NEAR(p.amplitude_db, 20 * std::log10(beat), 0.5) << "at " << p.elongation_um << " um";
        if (c.gap) {  // no window spans the missing rows
            EXPECT_FALSE(p.elongation_um + half_um > 0.4 * length_um
                         && p.elongation_um - half_um < 0.5 * length_um)
                << "at " << p.elongation_um << " um";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BeatRidgeChirp,
                         testing::Values(Chirp{"steady_between_bins", 7.3, 0},
                                         Chirp{"rising", 3, 0.6},
                                         Chirp{"falling", 15, -0.4},
                                         Chirp{"noisy_and_drifting", 3, 0.6, 0.005, 0.02},
                                         Chirp{"with_a_gap", 3, 0.6, 0, 0, true}),
                         [](const testing::TestParamInfo<Chirp>& row) { return std::string(row.param.name); });

TEST(BeatRidge, AFlatTraceHasNoRidgeAndShortPiecesAreRefused)
{
    std::vector<double> x(100), flat(100, 0.7);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 10.0 * static_cast<double>(i) + (i >= 50 ? 1000 : 0);  // a gap after row 50
    EXPECT_TRUE(beatRidge(x, flat, 16).empty());
    EXPECT_THROW(beatRidge(x, flat, 64), std::invalid_argument);  // 50 rows either side of the gap
    EXPECT_THROW(beatRidge(x, std::vector<double>(99, 0.7)), std::invalid_argument);
}
