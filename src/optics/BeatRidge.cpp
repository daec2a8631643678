/*
 * Turns a trace of transmission against elongation into a list of its strongest beats, one point
 * per spectrogram column that holds a beat. The trace is first cut wherever the elongation jumps,
 * and each piece long enough for a window is transformed on its own. Every column is then reduced
 * to an interpolated peak and a median background. Points come out piece by piece in the trace's
 * order, and no state is kept between calls.
 */
#include "optics/BeatRidge.h"

#include "optics/ShortTimeFourier.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace taper {

namespace {

constexpr double um_per_mm = 1000;

// Needs at least two samples, which traceGaps checks first. With an even number of steps it
// returns the upper of the middle two.
double medianStep(std::span<const double> x)
{
    std::vector<double> steps(x.size() - 1);
    for (std::size_t i = 1; i < x.size(); ++i)
        steps[i - 1] = x[i] - x[i - 1];
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

// The strongest bin of column c above the mean's bin, interpolated; false
// when the column holds no beat above floor (the rounding that removing the
// mean leaves of a flat stretch).
bool ridgeOf(const Spectrogram& s, std::size_t c, double floor, BeatRidgePoint& p)
{
    const std::size_t bins = s.frequency.size();
    // Starting at 1 keeps the mean's bin from winning; on a tie the lower frequency stays.
    std::size_t k = 1;
    for (std::size_t j = 2; j < bins; ++j)
        if (s.at(c, j) > s.at(c, k))
            k = j;
    const double peak = s.at(c, k);
    // Written negated so that a NaN peak is rejected too.
    if (!(peak > floor))
        return false;
    double offset = 0, logPeak = std::log(peak);
    if (k + 1 < bins && s.at(c, k - 1) > 0 && s.at(c, k + 1) > 0) {
        const double below = std::log(s.at(c, k - 1)), above = std::log(s.at(c, k + 1));
        const double curvature = below - 2 * logPeak + above;
        if (curvature < 0) {
            // With logarithms -1, 0 and -0.5 the curvature is -1.5, the offset 1/6 of a bin
            // towards the higher neighbour, and the log peak rises by about 0.021.
            offset = std::clamp(0.5 * (below - above) / curvature, -0.5, 0.5);
            logPeak -= 0.25 * (below - above) * offset;
        }
    }
    const double binWidth = s.frequency[1];
    p.elongation_um = s.centre[c];
    p.frequency_per_mm = (static_cast<double>(k) + offset) * binWidth * um_per_mm;
    p.amplitude = std::exp(logPeak);
    p.amplitude_db = 20 * std::log10(p.amplitude);
    std::vector<double> column(bins - 1);
    for (std::size_t j = 1; j < bins; ++j)
        column[j - 1] = s.at(c, j);
    const auto middle = column.begin() + static_cast<std::ptrdiff_t>(column.size() / 2);
    std::nth_element(column.begin(), middle, column.end());
    p.background = *middle;
    return true;
}

}  // namespace

std::vector<std::size_t> traceGaps(std::span<const double> elongation_um)
{
    std::vector<std::size_t> gaps;
    if (elongation_um.size() < 2)
        return gaps;
    // Steps of 1, 1, 1 and 8 have median 1, so the limit is 5 and row 4 starts a new piece.
    const double gap = beatGapSteps * medianStep(elongation_um);
    for (std::size_t i = 1; i < elongation_um.size(); ++i)
        if (elongation_um[i] - elongation_um[i - 1] > gap)
            gaps.push_back(i);
    return gaps;
}

std::vector<BeatRidgePoint> beatRidge(std::span<const double> elongation_um,
                                      std::span<const double> transmission, int window)
{
    if (elongation_um.size() != transmission.size())
        throw std::invalid_argument("beats: " + std::to_string(elongation_um.size())
                                    + " elongations but " + std::to_string(transmission.size())
                                    + " transmissions");
    const std::size_t n = elongation_um.size();
    if (n < 2)
        throw std::invalid_argument("beats: fewer than 2 samples");
    if (window == 0)
        window = spectrogramWindow(n);
    std::vector<std::size_t> ends = traceGaps(elongation_um);
    // The end of the trace closes the last piece, so a trace without gaps is one piece.
    ends.push_back(n);
    std::vector<BeatRidgePoint> ridge;
    bool anyWindow = false;
    std::size_t first = 0;
    for (const std::size_t last : ends) {
        // A negative window converts to a huge size here, so no piece qualifies and the throw
        // below is reached.
        if (last - first >= static_cast<std::size_t>(window)) {
            anyWindow = true;
            const auto piece = transmission.subspan(first, last - first);
            const Spectrogram s = spectrogram(elongation_um.subspan(first, last - first), piece, window);
            double level = 0;
            for (const double t : piece)
                level = std::max(level, std::fabs(t));
            // Reused across columns: ridgeOf sets every field before it returns true.
            BeatRidgePoint p;
            for (std::size_t c = 0; c < s.centre.size(); ++c)
                if (ridgeOf(s, c, 1e-12 * level, p))
                    ridge.push_back(p);
        }
        first = last;
    }
    // A flat trace long enough for a window does not throw; it returns an empty ridge.
    if (!anyWindow)
        throw std::invalid_argument("beats: no stretch between gaps holds a window of "
                                    + std::to_string(window) + " samples");
    return ridge;
}

}  // namespace taper
