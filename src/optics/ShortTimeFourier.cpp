#include "optics/ShortTimeFourier.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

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

// The bit-reversed order of 0 .. N - 1 (N a power of two): where the
// radix-2 transform reads its inputs.
std::vector<std::size_t> bitReversal(std::size_t N)
{
    std::vector<std::size_t> order(N);
    for (std::size_t i = 0, j = 0; i < N; ++i) {
        order[i] = j;
        std::size_t bit = N >> 1;
        for (; bit > 0 && (j & bit); bit >>= 1)
            j ^= bit;
        j |= bit;
    }
    return order;
}

// The discrete Fourier transform of a real window in place of the direct
// sums: an iterative radix-2 transform, N log2 N butterflies in place of
// N^2 / 2 products, which a million-row trace's 30000 windows need. The
// twiddles are the direct sums' cosine and sine tables (index (j k) mod N),
// so both read the same values; the sums only group differently (the test
// compares them with the direct sums).
void transform(const std::vector<double>& weighted, const std::vector<std::size_t>& order,
               const std::vector<double>& cosine, const std::vector<double>& sine, std::vector<double>& re,
               std::vector<double>& im)
{
    const std::size_t N = weighted.size();
    for (std::size_t i = 0; i < N; ++i) {
        re[i] = weighted[order[i]];
        im[i] = 0;
    }
    for (std::size_t half = 1; half < N; half <<= 1) {
        const std::size_t stride = N / (2 * half);  // twiddle index step
        for (std::size_t start = 0; start < N; start += 2 * half)
            for (std::size_t j = 0; j < half; ++j) {
                const double c = cosine[j * stride], s = -sine[j * stride];
                const std::size_t a = start + j, b = a + half;
                const double tr = re[b] * c - im[b] * s, ti = re[b] * s + im[b] * c;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
    }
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

    // The windows are independent: a long trace's are shared between two
    // threads, each writing its own columns with its own scratch, so the
    // figures are those of one thread.
    const std::size_t hop = static_cast<std::size_t>(s.hop);
    const std::size_t columns = (n - N) / hop + 1;
    s.centre.resize(columns);
    s.amplitude.resize(columns * bins);
    const std::vector<std::size_t> order = bitReversal(N);
    auto columnsFrom = [&](std::size_t firstColumn, std::size_t lastColumn) {
        std::vector<double> weighted(N), re(N), im(N);
        for (std::size_t c = firstColumn; c < lastColumn; ++c) {
            const std::size_t first = c * hop;
            double mean = 0;
            for (std::size_t j = 0; j < N; ++j)
                mean += even[first + j];
            mean /= static_cast<double>(N);
            for (std::size_t j = 0; j < N; ++j)
                weighted[j] = hann[j] * (even[first + j] - mean);
            s.centre[c] = x.front() + (static_cast<double>(first) + 0.5 * static_cast<double>(N - 1)) * s.step;
            transform(weighted, order, cosine, sine, re, im);
            for (std::size_t k = 0; k < bins; ++k) {
                // One-sided: a cosine's power is split between k and -k,
                // except at 0 and at the Nyquist bin.
                const double scale = (k == 0 || 2 * k == N) ? 1.0 : 2.0;
                s.amplitude[c * bins + k] = scale * std::hypot(re[k], im[k]) / weight;
            }
        }
    };
    constexpr std::size_t threadedColumns = 1024;  // below, a thread costs more than it saves
    if (columns < threadedColumns) {
        columnsFrom(0, columns);
    } else {
        // A machine out of threads still gets its spectrogram, on this one.
        std::jthread helper;
        try {
            helper = std::jthread(columnsFrom, columns / 2, columns);
        } catch (const std::system_error&) {
            columnsFrom(columns / 2, columns);
        }
        columnsFrom(0, columns / 2);
    }
    return s;
}

}  // namespace taper
