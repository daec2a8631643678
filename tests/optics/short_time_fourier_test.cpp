// The short-time Fourier transform of a trace: amplitudes of cosines on a
// bin, the frequency of unevenly sampled beats that change at a known
// elongation, the window chosen, and the inputs it refuses.
#include "optics/ShortTimeFourier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

using namespace taper;

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

std::size_t peakBin(const Spectrogram& s, std::size_t column)
{
    std::size_t best = 1;
    for (std::size_t k = 1; k < s.frequency.size(); ++k)
        if (s.at(column, k) > s.at(column, best))
            best = k;
    return best;
}

}  // namespace

// A periodic Hann window spreads a cosine on bin k over k - 1 .. k + 1 only:
// bin k reads the amplitude, its neighbours half of it, every other bin
// nothing, and the offset is removed with each window's mean.
TEST(Spectrogram, CosineOnABinReadsItsAmplitude)
{
    const int n = 500, window = 64, bin = 5;  // 500 rows: a window of 64
    const double dx = 0.03, amplitude = 0.2;  // mm
    const double f = bin / (window * dx);
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = 1.5 + i * dx;
        y[i] = 0.3 + amplitude * std::cos(twoPi * f * x[i] + 0.7);
    }
    const Spectrogram s = spectrogram(x, y);
    ASSERT_EQ(s.window, window);
    EXPECT_EQ(s.hop, window / 8);
    ASSERT_EQ(s.frequency.size(), std::size_t(window / 2 + 1));
    EXPECT_NEAR(s.frequency[bin], f, 1e-12 * f);
    ASSERT_EQ(s.centre.size(), std::size_t((n - window) / (window / 8) + 1));
    EXPECT_NEAR(s.centre.front(), 1.5 + 0.5 * (window - 1) * dx, 1e-12);
    for (std::size_t c = 0; c < s.centre.size(); ++c)
        for (std::size_t k = 0; k < s.frequency.size(); ++k) {
            const double expected = k == bin ? amplitude : (k + 1 == bin || k == bin + 1) ? amplitude / 2 : 0;
            ASSERT_NEAR(s.at(c, k), expected, 1e-12) << "window " << c << ", bin " << k;
        }
}

// The fast transform against the direct sums of its definition, on noise
// (every bin occupied) at each window size: the same amplitudes to rounding.
TEST(Spectrogram, FastTransformMatchesTheDirectSums)
{
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 1);
    for (const int window : {8, 16, 64, 256}) {
        const int n = 4 * window;
        std::vector<double> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            x[i] = 0.01 * i;
            y[i] = 1 + noise(random);
        }
        const Spectrogram s = spectrogram(x, y, window);
        const std::size_t N = static_cast<std::size_t>(window);
        double weight = 0;
        for (std::size_t j = 0; j < N; ++j)
            weight += 0.5 - 0.5 * std::cos(twoPi * double(j) / double(N));
        for (std::size_t c = 0; c < s.centre.size(); ++c) {
            const std::size_t first = c * static_cast<std::size_t>(s.hop);
            double mean = 0;
            for (std::size_t j = 0; j < N; ++j)
                mean += y[first + j] / double(N);
            for (std::size_t k = 0; k < s.frequency.size(); ++k) {
                double re = 0, im = 0;
                for (std::size_t j = 0; j < N; ++j) {
                    const double w = (0.5 - 0.5 * std::cos(twoPi * double(j) / double(N))) * (y[first + j] - mean);
                    re += w * std::cos(twoPi * double(j * k) / double(N));
                    im -= w * std::sin(twoPi * double(j * k) / double(N));
                }
                const double direct = (k == 0 || 2 * k == N ? 1.0 : 2.0) * std::hypot(re, im) / weight;
                ASSERT_NEAR(s.at(c, k), direct, 1e-12 * (1 + direct)) << window << " " << c << " " << k;
            }
        }
    }
}

// Beats whose frequency jumps from 2 to 5 per mm at 14 mm, sampled at
// jittered elongations: every window wholly on one side peaks within a bin
// of that side's frequency, and the first window that reads the new
// frequency is centred within half a window of the jump.
TEST(Spectrogram, BeatFrequencyJumpIsFollowed)
{
    const int n = 1000;
    const double length = 30, jump = 14, f1 = 2, f2 = 5;  // mm, 1/mm
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = length * (i + (i == 0 || i == n - 1 ? 0 : jitter(random))) / (n - 1);
        const double phase = x[i] < jump ? f1 * x[i] : f1 * jump + f2 * (x[i] - jump);
        y[i] = 0.9 - 0.002 * x[i] + 0.05 * std::cos(twoPi * phase);
    }
    const Spectrogram s = spectrogram(x, y);
    ASSERT_EQ(s.window, 128);
    const double bin = s.frequency[1];
    const double half = 0.5 * s.window * s.step;
    int before = 0, after = 0;
    double firstNew = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t c = 0; c < s.centre.size(); ++c) {
        const double peak = s.frequency[peakBin(s, c)];
        if (std::isnan(firstNew) && std::fabs(peak - f2) <= bin)
            firstNew = s.centre[c];
        if (s.centre[c] + half < jump) {
            EXPECT_LE(std::fabs(peak - f1), bin) << "window at " << s.centre[c] << " mm";
            ++before;
        } else if (s.centre[c] - half > jump) {
            EXPECT_LE(std::fabs(peak - f2), bin) << "window at " << s.centre[c] << " mm";
            ++after;
        }
    }
    EXPECT_GT(before, 10);
    EXPECT_GT(after, 10);
    EXPECT_LE(std::fabs(firstNew - jump), half);
}

TEST(Spectrogram, WindowGrowsWithTheSamples)
{
    const std::pair<std::size_t, int> cases[] = {{8, 8}, {63, 8}, {64, 16}, {500, 64},
                                                 {512, 128}, {1023, 128}, {100000, 256}};
    for (const auto& [n, window] : cases)
        EXPECT_EQ(spectrogramWindow(n), window) << n << " samples";
}

TEST(Spectrogram, RefusesWhatItCannotTransform)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> x(64), y(64, 1.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = double(i);
    struct Case {
        const char* what;
        std::vector<double> x, y;
        int window;
    };
    std::vector<double> decreasing = x, flat(64, 3.0), notFinite = y;
    decreasing[40] = 2;
    notFinite[10] = nan;
    const Case cases[] = {
        {"sizes differ", x, std::vector<double>(63, 1.0), 0},
        {"a sample is not finite", x, notFinite, 0},
        {"x decreases", decreasing, y, 0},
        {"x does not grow", flat, y, 0},
        {"fewer samples than a window", x, y, 128},
        {"window not a power of two", x, y, 24},
        {"window too small", x, y, 4},
    };
    for (const Case& c : cases)
        EXPECT_THROW(spectrogram(c.x, c.y, c.window), std::invalid_argument) << c.what;
    // x may repeat (a pass that did not lengthen the fiber).
    std::vector<double> repeating = x;
    repeating[20] = repeating[19];
    EXPECT_NO_THROW(spectrogram(repeating, y));
}
