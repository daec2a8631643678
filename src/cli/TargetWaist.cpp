#include "cli/TargetWaist.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace taper {

namespace {

constexpr double grid_per_mm = 1e6;    // x0 is searched in steps of 1e-6 mm
constexpr int regular_reach = 64;      // grid points tried either side for a regular one
constexpr double first_factor = 1.02;  // bracket growth: 1.02, 1.02^2, 1.02^4, ...
constexpr double max_factor = 1e3;
constexpr double monotonic_slack_um = 1e-9;  // rounding noise allowed in a fall

using Grid = std::int64_t;

double toMm(Grid k)
{
    return static_cast<double>(k) / grid_per_mm;  // correctly rounded: prints short
}

Grid toGrid(double mm, Grid lo, Grid hi)
{
    const double g = std::round(mm * grid_per_mm);
    if (!(g > static_cast<double>(lo)))  // also NaN
        return lo;
    if (!(g < static_cast<double>(hi)))
        return hi;
    return static_cast<Grid>(g);
}

class Search {
public:
    explicit Search(const WaistSearch& search)
        : s(search),
          lowest(toGrid(search.minimumMm, 1, INT64_MAX / 4)),
          highest(toGrid(search.maximumMm, lowest, INT64_MAX / 4))
    {
    }

    WaistSearchResult run();

private:
    double evaluate(Grid k)
    {
        const double x = toMm(k);
        const double w = s.waistAt(x);
        result.samples.push_back({x, w});
        return w;
    }

    bool close(double w) const { return std::fabs(w - s.targetUm) <= s.toleranceUm; }
    // NaN counts as not thinner: a broken draw does not end the search thin.
    bool thinner(double w) const { return w < s.targetUm; }

    // k, or the nearest grid point within [lo, hi] with the regular pass count.
    Grid regular(Grid k, Grid lo, Grid hi) const
    {
        if (!s.regularPasses || s.regularPasses(toMm(k)))
            return k;
        for (Grid d = 1; d <= regular_reach; ++d) {
            if (k - d >= lo && s.regularPasses(toMm(k - d)))
                return k - d;
            if (k + d <= hi && s.regularPasses(toMm(k + d)))
                return k + d;
        }
        return k;
    }

    WaistSearchResult found(Grid k, double w)
    {
        result.status = WaistSearchResult::Status::found;
        result.x0Mm = toMm(k);
        result.waistUm = w;
        return finish();
    }

    WaistSearchResult failed(WaistSearchResult::Status status)
    {
        result.status = status;
        // The sample nearest the target stands for the failure.
        const auto nearest =
            std::min_element(result.samples.begin(), result.samples.end(), [this](auto& a, auto& b) {
                return std::fabs(a.waistUm - s.targetUm) < std::fabs(b.waistUm - s.targetUm);
            });
        result.x0Mm = nearest->x0Mm;
        result.waistUm = nearest->waistUm;
        return finish();
    }

    WaistSearchResult finish()
    {
        std::vector<WaistSample> sorted = result.samples;
        std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.x0Mm < b.x0Mm; });
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            if (sorted[i].waistUm > sorted[i - 1].waistUm + monotonic_slack_um) {
                result.monotonic = false;
                result.riseFrom = sorted[i - 1];
                result.riseTo = sorted[i];
                break;
            }
        }
        return result;
    }

    const WaistSearch& s;
    const Grid lowest, highest;
    WaistSearchResult result;
};

WaistSearchResult Search::run()
{
    const Grid first = regular(toGrid(s.guessMm, lowest, highest), lowest, highest);
    const double w = evaluate(first);
    if (close(w))
        return found(first, w);

    // Bracket: lo draws too thick, hi too thin.
    Grid lo = first, hi = first;
    double factor = first_factor;
    if (thinner(w)) {
        for (;;) {
            if (lo == lowest)
                return failed(WaistSearchResult::Status::tooThick);
            const Grid k = regular(toGrid(toMm(lo) / factor, lowest, lo - 1), lowest, lo - 1);
            const double wk = evaluate(k);
            if (close(wk))
                return found(k, wk);
            lo = k;
            if (!thinner(wk))
                break;
            hi = k;
            factor = std::min(factor * factor, max_factor);
        }
    } else {
        for (;;) {
            if (hi == highest)
                return failed(WaistSearchResult::Status::tooThin);
            const Grid k = regular(toGrid(toMm(hi) * factor, hi + 1, highest), hi + 1, highest);
            const double wk = evaluate(k);
            if (close(wk))
                return found(k, wk);
            hi = k;
            if (thinner(wk))
                break;
            lo = k;
            factor = std::min(factor * factor, max_factor);
        }
    }

    // Bisect on the grid: lo stays too thick, hi too thin.
    while (hi - lo > 1) {
        const Grid mid = regular(lo + (hi - lo) / 2, lo + 1, hi - 1);
        const double wm = evaluate(mid);
        if (close(wm))
            return found(mid, wm);
        (thinner(wm) ? hi : lo) = mid;
    }
    // Neighbouring grid points, one too thick and one too thin: the waist
    // jumps over the target here.
    for (const WaistSample& sample : result.samples) {
        if (sample.x0Mm == toMm(lo))
            result.jumpFrom = sample;
        if (sample.x0Mm == toMm(hi))
            result.jumpTo = sample;
    }
    return failed(WaistSearchResult::Status::notWithinTolerance);
}

}  // namespace

const WaistSample& WaistSearchResult::thinnest() const
{
    // Strict comparison: a NaN waist never counts as the thinnest.
    const WaistSample* best = &samples.front();
    for (const WaistSample& s : samples)
        if (s.waistUm < best->waistUm || std::isnan(best->waistUm))
            best = &s;
    return *best;
}

double waistTolerance(double targetUm)
{
    return std::min(0.005, 1e-4 * targetUm);
}

WaistSearchResult findWaist(const WaistSearch& search)
{
    return Search(search).run();
}

} // namespace taper
