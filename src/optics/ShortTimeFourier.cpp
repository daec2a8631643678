#include "optics/ShortTimeFourier.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace taper {

namespace {

void check(std::span<const double> x, std::span<const double> y, int window)
{
    if (x.size() != y.size())
        throw std::invalid_argument("spectrogram: " + std::to_string(x.size()) + " x values but "
                                    + std::to_string(y.size()) + " samples");
    if (window < 8 || window > 256 || (window & (window - 1)) != 0)
        throw std::invalid_argument("spectrogram: a window of " + std::to_string(window)
                                    + " samples is not a power of two from 8 to 256");
    if (x.size() < static_cast<std::size_t>(window))
        throw std::invalid_argument("spectrogram: " + std::to_string(x.size())
                                    + " samples are fewer than a window of "
                                    + std::to_string(window));
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            throw std::invalid_argument("spectrogram: sample " + std::to_string(i + 1)
                                        + " is not finite");
        if (i > 0 && x[i] < x[i - 1])
            throw std::invalid_argument("spectrogram: x decreases at sample " + std::to_string(i + 1));
    }
    if (!(x.back() > x.front()))
        throw std::invalid_argument("spectrogram: x does not grow");
}

// y at n even steps from x.front() to x.back(), linear between the samples
// (where x repeats, the later sample).
std::vector<double> resample(std::span<const double> x, std::span<const double> y, double step)
{
    const std::size_t n = x.size();
    std::vector<double> out(n);
    std::size_t j = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double at = i + 1 == n ? x.back() : x.front() + static_cast<double>(i) * step;
        while (j + 2 < n && x[j + 1] <= at)
            ++j;
        const double span = x[j + 1] - x[j];
        const double f = span > 0 ? std::clamp((at - x[j]) / span, 0.0, 1.0) : 1.0;
        out[i] = y[j] + f * (y[j + 1] - y[j]);
    }
    return out;
}

}  // namespace

int spectrogramWindow(std::size_t n)
{
    int window = 8;
    while (window < 256 && static_cast<std::size_t>(2 * window) <= n / 4)
        window *= 2;
    return window;
}

Spectrogram spectrogram(std::span<const double> x, std::span<const double> y, int window)
{
    if (window == 0)
        window = spectrogramWindow(x.size());
    check(x, y, window);
    const std::size_t n = x.size();
    const std::size_t N = static_cast<std::size_t>(window);
    Spectrogram s;
    s.window = window;
    s.hop = window / 8;
    s.step = (x.back() - x.front()) / static_cast<double>(n - 1);
    const std::vector<double> even = resample(x, y, s.step);

    // The periodic Hann window: its transform is zero beyond the
    // neighbouring bins, so a cosine on a bin reads its amplitude exactly.
    constexpr double twoPi = 2 * std::numbers::pi;
    std::vector<double> hann(N), cosine(N), sine(N);
    double weight = 0;
    for (std::size_t j = 0; j < N; ++j) {
        hann[j] = 0.5 - 0.5 * std::cos(twoPi * static_cast<double>(j) / static_cast<double>(N));
        weight += hann[j];
        cosine[j] = std::cos(twoPi * static_cast<double>(j) / static_cast<double>(N));
        sine[j] = std::sin(twoPi * static_cast<double>(j) / static_cast<double>(N));
    }
    const std::size_t bins = N / 2 + 1;
    for (std::size_t k = 0; k < bins; ++k)
        s.frequency.push_back(static_cast<double>(k) / (static_cast<double>(N) * s.step));

    std::vector<double> weighted(N);
    for (std::size_t first = 0; first + N <= n; first += static_cast<std::size_t>(s.hop)) {
        double mean = 0;
        for (std::size_t j = 0; j < N; ++j)
            mean += even[first + j];
        mean /= static_cast<double>(N);
        for (std::size_t j = 0; j < N; ++j)
            weighted[j] = hann[j] * (even[first + j] - mean);
        s.centre.push_back(x.front() + (static_cast<double>(first) + 0.5 * static_cast<double>(N - 1)) * s.step);
        for (std::size_t k = 0; k < bins; ++k) {
            // phase is (j k) mod N, kept by a mask (N is a power of two):
            // a division per term would cost more than the sums.
            double re = 0, im = 0;
            for (std::size_t j = 0, phase = 0; j < N; ++j, phase = (phase + k) & (N - 1)) {
                re += weighted[j] * cosine[phase];
                im -= weighted[j] * sine[phase];
            }
            // One-sided: a cosine's power is split between k and -k, except
            // at 0 and at the Nyquist bin.
            const double scale = (k == 0 || 2 * k == N) ? 1.0 : 2.0;
            s.amplitude.push_back(scale * std::hypot(re, im) / weight);
        }
    }
    return s;
}

}  // namespace taper
