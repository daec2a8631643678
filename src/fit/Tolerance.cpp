/*
 * Draws the same taper many times with some parameters varied at random and reduces the resulting
 * figures to statistics. Spread text is parsed into a list, to be checked against the nominal
 * values before sampling; the plan then gets its shared mode table, worker threads draw and
 * measure the samples, and the summary reads them back. A sample's values follow from the nominal
 * values, the spreads, the seed and its index, so thread timing cannot change them. A failed draw
 * ends the run with an exception, while an adiabaticity or transmission that cannot be solved
 * becomes NaN and is left out of the statistics. The mode table has to be built once the plan is
 * final, because the samples read it without checking that it still fits.
 */
#include "fit/Tolerance.h"

#include "optics/Adiabaticity.h"
#include "optics/Transmission.h"
#include "text/NumberText.h"
#include "text/ParameterText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace taper {

// Indexed by ToleranceFigure, so the rows must stay in the enum's order; a swapped pair would
// compile and mislabel two figures.
const std::array<ToleranceFigureInfo, toleranceFigureCount> toleranceFigureInfo{{
    {"waist_diameter_um", "waist diameter", "um"},
    {"taper_length_um", "taper length", "um"},
    {"steepest_angle_mrad", "steepest angle", "mrad"},
    {"peak_temp_k", "peak temperature", "K"},
    {"worst_adiabaticity_ratio", "worst adiabaticity ratio", ""},
    {"transmission", "transmission", ""},
}};

double ToleranceSpread::sigma(const FormValues& nominal) const
{
    // A relative spread of 0.02 around a nominal 63 gives 1.26. The absolute value keeps the
    // result positive for a negative nominal; a nominal of 0 gives 0, which toleranceProblem
    // refuses.
    return relative ? spread * std::abs(nominal[std::size_t(parameter)]) : spread;
}

namespace {

std::string_view trimmed(std::string_view s)
{
    // Strips spaces alone, not tabs or line ends. The result still points into the caller's
    // characters.
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// One NAME=SPREAD; false with error set.
bool parseOneSpread(std::string_view item, ToleranceSpread& spread, std::string& error)
{
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
        error = std::string(item);
        error.insert(0, 1, '\'');
        error += "' is not NAME=SPREAD";
        return false;
    }
    const std::string name(trimmed(item.substr(0, eq)));
    std::string_view value = trimmed(item.substr(eq + 1));
    spread.parameter = parameterIndex(name);
    if (spread.parameter < 0) {
        error = "'" + name + "' is not a parameter of the draw";
        return false;
    }
    // The percent sign has to come off before the number is parsed; the flag remembers it.
    spread.relative = !value.empty() && value.back() == '%';
    if (spread.relative)
        value.remove_suffix(1);
    const std::optional<double> v = parseFinite(value);
    // Written as a negated comparison on the parsed value, so zero and negative spreads are
    // refused along with text that is not a number.
    if (!v || !(*v > 0)) {
        // The value is cut from item again because the local copy has already lost its percent
        // sign, and the message should show what was typed.
        error = name + "=" + std::string(trimmed(item.substr(eq + 1)))
                + ": the spread is not a positive number (the standard deviation in the "
                  "parameter's unit, or a percentage such as 2%)";
        return false;
    }
    // Percentages are stored as fractions: "2%" becomes 0.02 with relative set, the form sigma()
    // multiplies by the nominal value.
    spread.spread = spread.relative ? *v / 100 : *v;
    return true;
}

// The share of a normal around mean with deviation sigma that falls
// outside [lo, hi].
double outsideShare(double mean, double sigma, double lo, double hi)
{
    // Each tail is half an erfc. With both ends 3 sigma away the tails are about 0.00135 each,
    // 0.0027 together. sigma must be positive, since it divides.
    const double below = 0.5 * std::erfc((mean - lo) / (sigma * std::numbers::sqrt2));
    const double above = 0.5 * std::erfc((hi - mean) / (sigma * std::numbers::sqrt2));
    return below + above;
}

// A sample's own random numbers: SplitMix64 (Steele, Lea and Flood 2014),
// its state started from the seed and the sample's index, each mixed, so
// neighbouring seeds and indices give unrelated streams.
class SampleRandom {
public:
    // The index is complemented before mixing so that a seed equal to its index does not cancel:
    // mix(s) ^ mix(s) would be 0 for any s, giving sample 1 of seed 1 the stream of sample 2 of
    // seed 2.
    SampleRandom(std::uint64_t seed, std::uint64_t index) : state(mix(seed) ^ mix(~index)) { }

    // Uniform in (0, 1): 53 random bits, never 0.
    double uniform() { return (double(next() >> 11) + 0.5) * 0x1p-53; }
    // A standard normal by the Box-Muller transform (one of the pair).
    double normal()
    {
        // Two separate declarators fix the order of the two draws, which keeps samples
        // reproducible across compilers. A normal always consumes two generator outputs and the
        // second of the pair is dropped, so no half-used pair is carried along. u1 is at least
        // 2^-54, which keeps the logarithm finite and the result within about 8.7 deviations.
        const double u1 = uniform(), u2 = uniform();
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
    }

private:
    static std::uint64_t mix(std::uint64_t z)
    {
        // Unsigned arithmetic wraps modulo 2^64, and the steps are one-to-one, so different inputs
        // cannot mix to the same value.
        z += 0x9e3779b97f4a7c15u;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    std::uint64_t next()
    {
        // The state itself advances by the constant alone; the scrambling below works on a copy
        // and is not fed back.
        state += 0x9e3779b97f4a7c15u;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    std::uint64_t state;
};

}  // namespace

bool parseToleranceSpreads(std::string_view text, std::vector<ToleranceSpread>& spreads,
                           std::string& error)
{
    spreads.clear();
    while (true) {
        // Without a comma, substr(0, npos) takes the whole rest as the last item. Empty text or a
        // trailing comma therefore leaves an empty item, which is refused for lacking its '='. On
        // failure spreads keeps the items parsed so far.
        const std::size_t comma = text.find(',');
        ToleranceSpread spread;
        if (!parseOneSpread(text.substr(0, comma), spread, error))
            return false;
        // A repeated parameter cannot be allowed through: toleranceSample draws around the nominal
        // value, so the second draw would simply overwrite the first.
        for (const ToleranceSpread& other : spreads)
            if (other.parameter == spread.parameter) {
                error = std::string(parameterTable[spread.parameter].name) + " is given more than once";
                return false;
            }
        spreads.push_back(spread);
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

std::string toleranceProblem(std::span<const ToleranceSpread> spreads, const FormValues& nominal)
{
    for (const ToleranceSpread& s : spreads) {
        const auto& row = formParameters.rows[std::size_t(s.parameter)];
        const std::string name(row.name);
        if (row.form.group == FormGroup::numerics)
            return name + " sets the numerics of the simulation, not a quantity of the pull that drifts";
        const double mean = nominal[std::size_t(s.parameter)], sigma = s.sigma(nominal);
        // Parsed spreads are positive, so this mainly catches a percentage of a nominal value of
        // 0. It must come before outsideShare, which divides by sigma.
        if (!(sigma > 0) || !std::isfinite(sigma))
            return name + ": " + shortestNumber(100 * s.spread) + " % of " + shortestNumber(mean)
                   + " is no spread; give it in the parameter's unit";
        const double share = outsideShare(mean, sigma, row.minimum, row.maximum);
        // The negated form also refuses a NaN share. A nominal value sitting exactly on an end of
        // its range has about half its samples outside and is refused too.
        if (!(share <= maxOutsideShare))
            return name + ": a spread of " + significantNumber(sigma) + " around " + shortestNumber(mean)
                   + " leaves the range " + rangeText(row, UnitStyle::plain) + " in "
                   + significantNumber(100 * share, 3) + " % of the samples; at most "
                   + shortestNumber(100 * maxOutsideShare)
                   + " % may (the nearer end 3.09 standard deviations away or more)";
    }
    return {};
}

FormValues toleranceSample(const FormValues& nominal, std::span<const ToleranceSpread> spreads,
                           std::uint64_t seed, std::uint64_t index)
{
    SampleRandom random(seed, index);
    FormValues values = nominal;
    // The order of the spreads is part of the result: they take their normals from one stream in
    // turn, so reordering them, or a redraw for an earlier one, changes what the later ones
    // receive.
    for (const ToleranceSpread& s : spreads) {
        const auto& row = parameterTable[std::size_t(s.parameter)];
        const double mean = nominal[std::size_t(s.parameter)], sigma = s.sigma(nominal);
        // Outside the range in at most 1 draw in 1000 (toleranceProblem):
        // drawn again, which cuts the normal at the range's ends.
        double v = mean + sigma * random.normal();
        // tries counts the draws already made, so the exception comes after 1000 misses in a row.
        // At the share toleranceProblem admits that practically cannot happen; the limit keeps
        // unchecked spreads, or a NaN nominal, from looping forever.
        for (int tries = 1; !(v >= row.minimum && v <= row.maximum); ++tries) {
            if (tries == 1000)
                throw std::runtime_error("sample " + std::to_string(index) + ": "
                                         + std::string(row.name) + " keeps leaving its range");
            v = mean + sigma * random.normal();
        }
        values[std::size_t(s.parameter)] = v;
    }
    return values;
}

namespace {

// The worst ratio of local angle to the adiabatic limit; NaN when the
// profile cannot be judged.
double worstAdiabaticity(const TolerancePlan& plan, const FormValues& values,
                         const SimulationResult& r)
{
    std::vector<double> radius, length;
    radius.reserve(r.profile.size());
    length.reserve(r.profile.size());
    for (const Segment& s : r.profile) {
        radius.push_back(s.radius);
        length.push_back(s.length);
    }
    if (!validateAdiabaticityInput(radius, length, plan.factor).empty())
        return std::nan("");
    // Exceptions are turned into NaN here because one escaping from a sample would stop the whole
    // run in ToleranceRun::work. The shared table is used when prepareTolerance built one;
    // otherwise the modes are solved for this sample's own r0.
    try {
        if (plan.modes)
            return evaluateAdiabaticity(radius, length, *plan.modes, plan.factor).summary.worstRatio;
        return evaluateAdiabaticity(radius, length, plan.fiber, r0_um(values), plan.model, plan.factor)
            .summary.worstRatio;
    } catch (const std::exception&) {  // a mode that cannot be solved: no figure
        return std::nan("");
    }
}

double transmissionOf(const TolerancePlan& plan, const FormValues& values, const SimulationResult& r)
{
    // Uses the sample's r0, not the nominal one, since r0 may itself be among the spreads.
    TransmissionOptions options;
    options.modes = plan.transmissionModes;
    try {
        return computeTransmission(r.profile, plan.fiber, r0_um(values), options).fundamental;
    } catch (const std::exception&) {  // a mode that cannot be solved: no figure
        return std::nan("");
    }
}

}  // namespace

void prepareTolerance(TolerancePlan& plan)
{
    // Cleared first so that the early returns below leave null, not a table from an earlier state
    // of the plan.
    plan.modes.reset();
    for (const ToleranceSpread& s : plan.spreads)
        if (s.parameter == parameterAt("r0"))
            return;
    const SimulationResult nominal = runSimulation(drawOf(plan.nominal, plan.heat, {plan.engine, {}}));
    const double r0 = r0_um(plan.nominal), waist = nominal.figures.waist_diameter / 2;
    // The table needs a range from above 0 up to r0; the negated comparisons also turn away a NaN
    // waist. Leaving modes null is no error, as samples then solve their own.
    if (!nominal.initialised || !(waist > 0) || !(waist <= r0))
        return;
    try {
        // Reaching down to half the nominal waist leaves room for samples that come out thinner: a
        // nominal waist diameter of 2 um is a radius of 1, so the table starts at 0.5.
        plan.modes = std::make_shared<const ModeTable>(ModeSolver(plan.fiber, r0, plan.model), waist / 2, r0);
    } catch (const std::exception&) {  // a guide that cannot be solved: each sample says so
    }
}

ToleranceSample drawToleranceSample(const TolerancePlan& plan, std::uint64_t index, bool helperThread)
{
    ToleranceSample sample;
    sample.values = toleranceSample(plan.nominal, plan.spreads, plan.seed, index);
    DrawEngine engine{plan.engine, {}};
    engine.fast.helperThread = helperThread;
    const SimulationResult r = runSimulation(drawOf(sample.values, plan.heat, engine));
    const ProfileFigures& f = r.figures;
    // These figures must be finite for a sample to count as drawn, so a miss throws and ends the
    // run, unlike the optical figures below, which may be NaN.
    if (!r.initialised || !std::isfinite(f.waist_diameter) || !std::isfinite(f.taper_length)
        || !std::isfinite(r.peak_temp_k))
        throw std::runtime_error("sample " + std::to_string(index)
                                 + ": the draw gave no finite result");
    ToleranceFigures& g = sample.figures;
    g[waistFigure] = f.waist_diameter;
    g[lengthFigure] = f.taper_length;
    g[angleFigure] = f.steepest_angle;
    g[peakTempFigure] = r.peak_temp_k;
    g[adiabaticityFigure] = worstAdiabaticity(plan, sample.values, r);
    g[transmissionFigure] = plan.transmissionModes > 0 ? transmissionOf(plan, sample.values, r)
                                                       : std::nan("");
    return sample;
}

namespace {

// Workers take sample indices in turn and leave each sample in its slot;
// the first failure stops the others.
class ToleranceRun {
public:
    // Both vectors get their full size here and are not resized while workers run, so a slot's
    // address stays put and workers can write to different slots without a lock.
    ToleranceRun(const TolerancePlan& p, std::uint64_t f, std::size_t n, bool helper,
                 const std::atomic<bool>* s)
        : plan(p), first(f), samples(n), filled(n, 0), helperThread(helper), outsideStop(s)
    {
    }

    void work()
    {
        for (;;) {
            // fetch_add hands an index to one worker alone. Relaxed order is enough, because the
            // samples themselves are read after the threads are joined.
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            // An index claimed just as the stop is seen stays undrawn, so a stopped run can have
            // holes; take() deals with them.
            if (i >= samples.size() || stopped())
                return;
            try {
                samples[i] = drawToleranceSample(plan, first + i, helperThread);
                // Set after the sample is stored, so a draw that throws leaves its slot marked as
                // missing.
                filled[i] = 1;
            } catch (const std::exception& e) {
                // The exception must be caught on this thread, since one leaving a thread's
                // function ends the program. If several workers fail, the message of whichever
                // locks first is kept.
                const std::lock_guard lock(mutex);
                if (failure.empty())
                    failure = e.what();
                stop.store(true, std::memory_order_relaxed);
            }
            // Failed samples count as done too; the number measures progress, not usable results.
            done.fetch_add(1, std::memory_order_release);
        }
    }

    bool stopped() const
    {
        return stop.load(std::memory_order_relaxed)
               || (outsideStop && outsideStop->load(std::memory_order_relaxed));
    }
    std::size_t finished() const { return done.load(std::memory_order_acquire); }
    // After the workers are joined.
    std::vector<ToleranceSample> take(std::string& error)
    {
        error = failure;
        // A stopped run keeps the samples before the first one missing.
        std::size_t complete = 0;
        // With slots filled 1, 1, 0, 1, 1 the first two are kept. The later ones are dropped so
        // that position i in the result still means index first + i.
        while (complete < filled.size() && filled[complete])
            ++complete;
        samples.resize(complete);
        // samples is a member, so it would be copied without the explicit move. It is left
        // moved-from, which makes take() a single-use call.
        return std::move(samples);
    }

private:
    // Held by reference: the plan must outlive the run and stay unchanged while workers read it.
    const TolerancePlan& plan;
    const std::uint64_t first;
    std::vector<ToleranceSample> samples;
    // char rather than bool, because std::vector<bool> packs neighbours into shared bytes and
    // parallel writes to different slots would then race.
    std::vector<char> filled;  // each slot written by the worker that drew it
    const bool helperThread;
    const std::atomic<bool>* outsideStop;
    std::mutex mutex;  // guards failure
    std::string failure;
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<bool> stop{false};
};

}  // namespace

std::vector<ToleranceSample> runTolerance(const TolerancePlan& plan, std::uint64_t first,
                                          std::size_t count, int threads,
                                          const std::function<void(std::size_t)>& progress,
                                          const std::atomic<bool>* stop)
{
    // No more threads than samples: 8 threads for 3 samples gives 3. A count of 0 still gives one
    // worker, which finds no index and returns.
    const std::size_t pool = std::clamp<std::size_t>(std::size_t(std::max(threads, 1)), 1,
                                                     std::max<std::size_t>(count, 1));
    // With a sample on every core the fast engine's helper thread would only
    // compete with the other samples; the figures do not depend on it.
    ToleranceRun run(plan, first, count, pool == 1, stop);
    {
        // The inner scope matters: leaving it destroys the jthreads, which joins them, and take()
        // reads the results without locking.
        std::vector<std::jthread> workers;
        workers.reserve(pool);
        for (std::size_t t = 0; t < pool; ++t)
            workers.emplace_back([&run] { run.work(); });
        if (progress)
            while (run.finished() < count && !run.stopped()) {
                // Polling here keeps the callback on the calling thread. Without a callback the
                // caller goes straight to the join.
                progress(run.finished());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
    }  // joins
    std::string error;
    std::vector<ToleranceSample> samples = run.take(error);
    // A failure discards the samples already drawn, whereas a stop from outside returns the
    // leading ones.
    if (!error.empty())
        throw std::runtime_error(error);
    if (progress)
        progress(samples.size());
    return samples;
}

double percentileOfSorted(std::span<const double> sorted, double p)
{
    if (sorted.empty())
        return std::nan("");
    // h is a fractional position: for 5 values and p = 0.95 it is 3.8, so the result lies 0.8 of
    // the way from sorted[3] to sorted[4]. At p = 1 both indices are clamped to the last value.
    const double h = p * double(sorted.size() - 1);
    const std::size_t lo = std::min(std::size_t(std::floor(h)), sorted.size() - 1);
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (h - double(lo)) * (sorted[hi] - sorted[lo]);
}

namespace {

// Ranks 1 .. n of x; tied values share their mean rank.
std::vector<double> ranks(std::span<const double> x)
{
    std::vector<std::size_t> order(x.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Sorts indices, not values, so the ranks can be written back in the input's order. The
    // comparison needs input free of NaN; statisticsOf filters its figures for that.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    std::vector<double> r(x.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i + 1;
        while (j < order.size() && x[order[j]] == x[order[i]])
            ++j;
        // For {5, 2, 5} the value 2 has rank 1 and the tie covers i = 1, j = 3, so both fives get
        // 0.5 * (2 + 3) = 2.5.
        const double mean = 0.5 * double(i + 1 + j);  // ranks i + 1 .. j
        for (std::size_t k = i; k < j; ++k)
            r[order[k]] = mean;
        i = j;
    }
    return r;
}

}  // namespace

double rankCorrelation(std::span<const double> x, std::span<const double> y)
{
    if (x.size() != y.size() || x.size() < 2)
        return std::nan("");
    const std::vector<double> rx = ranks(x), ry = ranks(y);
    // Sharing mean ranks among ties keeps the rank sum unchanged, so the mean is (n + 1) / 2 for
    // both inputs.
    const double mean = 0.5 * double(x.size() + 1);
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < rx.size(); ++i) {
        sxy += (rx[i] - mean) * (ry[i] - mean);
        sxx += (rx[i] - mean) * (rx[i] - mean);
        syy += (ry[i] - mean) * (ry[i] - mean);
    }
    // A constant input gives all its values the mean rank, so its sum of squares is 0 and the
    // division below would be undefined.
    if (!(sxx > 0) || !(syy > 0))
        return std::nan("");
    return sxy / std::sqrt(sxx * syy);
}

namespace {

// Relative spread below which a figure does not move: some hundred times
// the rounding a draw's sums leave in its figures (about 1e-13 relative).
constexpr double stillShare = 1e-10;

ToleranceStatistics statisticsOf(const TolerancePlan& plan, std::span<const ToleranceSample> samples,
                                 int figure)
{
    ToleranceStatistics s;
    std::vector<double> values;
    std::vector<std::vector<double>> drawn(plan.spreads.size());
    for (const ToleranceSample& sample : samples) {
        const double v = sample.figures[std::size_t(figure)];
        if (!std::isfinite(v))
            continue;
        values.push_back(v);
        // Parameter values are collected for the same samples as the figure, keeping drawn[k] and
        // values aligned when some figures are NaN.
        for (std::size_t k = 0; k < plan.spreads.size(); ++k)
            drawn[k].push_back(sample.values[std::size_t(plan.spreads[k].parameter)]);
    }
    s.finite = values.size();
    s.rankCorrelation.assign(plan.spreads.size(), std::nan(""));
    if (values.empty()) {
        s.mean = s.std = s.p5 = s.p50 = s.p95 = std::nan("");
        return s;
    }
    const double n = double(values.size());
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / n;
    double squares = 0;
    for (const double v : values)
        squares += (v - s.mean) * (v - s.mean);
    // With a single value std is NaN, the comparison for moves is then false, and the correlations
    // stay NaN.
    s.std = values.size() > 1 ? std::sqrt(squares / (n - 1)) : std::nan("");
    // A figure whose spread is only the rounding of the arithmetic stands
    // still: ranking its last bits against the drift would name a mover
    // by chance.
    const bool moves = s.std > stillShare * std::abs(s.mean);
    double strongest = 0;
    for (std::size_t k = 0; moves && k < plan.spreads.size(); ++k) {
        s.rankCorrelation[k] = rankCorrelation(drawn[k], values);
        // A NaN correlation fails this comparison and is passed over; on a tie the earlier spread
        // stays.
        if (std::abs(s.rankCorrelation[k]) > strongest) {
            strongest = std::abs(s.rankCorrelation[k]);
            s.strongest = int(k);
        }
    }
    // Sorting has to wait until the correlations are done, because it breaks the pairing of values
    // with drawn.
    std::sort(values.begin(), values.end());
    s.p5 = percentileOfSorted(values, 0.05);
    s.p50 = percentileOfSorted(values, 0.50);
    s.p95 = percentileOfSorted(values, 0.95);
    return s;
}

}  // namespace

ToleranceSummary summarizeTolerance(const TolerancePlan& plan, std::span<const ToleranceSample> samples)
{
    ToleranceSummary summary;
    for (int f = 0; f < toleranceFigureCount; ++f) {
        // A figure not reported keeps its default statistics, zeros rather than NaN, so readers
        // must check this flag first.
        summary.reported[std::size_t(f)] = f != transmissionFigure || plan.transmissionModes > 0;
        if (summary.reported[std::size_t(f)])
            summary.figures[std::size_t(f)] = statisticsOf(plan, samples, f);
    }
    return summary;
}

}  // namespace taper
