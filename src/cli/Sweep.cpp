#include "cli/Sweep.h"

#include "cli/Report.h"
#include "sim/FastEngine.h"
#include "sim/ResultFields.h"
#include "text/ParameterText.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace taper {

namespace {

// A plain decimal (sign, digits, optional point and digits; no exponent) as
// an integer count of 10^-fraction.
struct Decimal {
    std::int64_t scaled = 0;
    int fraction = 0;
};

constexpr int max_fraction_digits = 15;
constexpr std::int64_t exact_limit = std::int64_t{1} << 53;  // doubles hold these integers exactly

std::optional<Decimal> exactDecimal(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    Decimal d;
    bool digits = false, point = false;
    for (const char c : s) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (d.scaled > (exact_limit - 9) / 10)
                return std::nullopt;
            d.scaled = d.scaled * 10 + (c - '0');
            if (point && ++d.fraction > max_fraction_digits)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    if (negative)
        d.scaled = -d.scaled;
    return d;
}

// d rescaled to more fraction digits, if it stays exact.
std::optional<std::int64_t> rescale(const Decimal& d, int fraction)
{
    std::int64_t v = d.scaled;
    for (int i = d.fraction; i < fraction; ++i) {
        if (v > exact_limit / 10 || v < -exact_limit / 10)
            return std::nullopt;
        v *= 10;
    }
    return v;
}

std::string parameterNames()
{
    std::string names;
    for (const ParameterInfo& p : parameterTable)
        names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

}  // namespace

namespace {

// s without the white space around it: spaces around a number are taken
// everywhere a number is (as --NAME ' 5 ' is).
std::string_view withoutSpaces(std::string_view s)
{
    constexpr std::string_view space = " \t\n\r\f\v";
    const std::size_t first = s.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// NAME=START:STOP:STEP split at its '=' and ':', each part without the
// spaces around it.
struct SweepSpec {
    std::string name;
    std::string_view texts[3];  // START, STOP, STEP
};

std::optional<SweepSpec> splitSweepSpec(const std::string& spec)
{
    const std::size_t eq = spec.find('=');
    const std::size_t c1 = spec.find(':', eq == std::string::npos ? 0 : eq);
    const std::size_t c2 = c1 == std::string::npos ? c1 : spec.find(':', c1 + 1);
    if (eq == std::string::npos || c1 == std::string::npos || c2 == std::string::npos
        || spec.find(':', c2 + 1) != std::string::npos)
        return std::nullopt;
    const std::string_view view(spec);
    return SweepSpec{std::string(withoutSpaces(view.substr(0, eq))),
                     {withoutSpaces(view.substr(eq + 1, c1 - eq - 1)),
                      withoutSpaces(view.substr(c1 + 1, c2 - c1 - 1)), withoutSpaces(view.substr(c2 + 1))}};
}

// The index of a parameter that can be swept; -1 with error set otherwise.
int sweptParameter(const std::string& name, std::string& error)
{
    std::string_view unreported;
    forEachParameterGroup([&](const auto& group) {
        if (!group.reported && group.indexOf(name) >= 0)
            unreported = group.name;
    });
    if (!unreported.empty()) {
        error = "'" + name + "' cannot be swept: the " + std::string(unreported)
                + " parameters are in no sweep column yet";
        return -1;
    }
    const int index = parameterIndex(name);
    if (index < 0)
        error = "'" + name + "' is not a parameter; parameters: " + parameterNames();
    return index;
}

// START, STOP and STEP as numbers of a range that is not empty and has at
// most maxPoints points; false with error set otherwise.
bool parseRange(const SweepSpec& spec, double (&v)[3], std::string& error,
                std::size_t maxPoints = maxSweepPoints)
{
    const char* roles[3] = {"START", "STOP", "STEP"};
    for (int i = 0; i < 3; ++i) {
        const auto n = parseFinite(spec.texts[i]);
        if (!n) {
            error = std::string(roles[i]) + " '" + std::string(spec.texts[i]) + "' is not a number";
            return false;
        }
        v[i] = *n;
    }
    const double start = v[0], stop = v[1], step = v[2];
    if (step == 0) {
        error = "STEP must not be 0";
        return false;
    }
    if ((step > 0 && stop < start) || (step < 0 && stop > start)) {
        error = std::string("the range is empty: STOP lies ") + (step > 0 ? "below" : "above")
                + " START and STEP is " + (step > 0 ? "positive" : "negative");
        return false;
    }
    // The number of points, checked before anything is made of that size.
    if (!((stop - start) / step < static_cast<double>(maxPoints))) {  // >= 0, finite
        error = "more than " + std::to_string(maxPoints) + " points";
        return false;
    }
    return true;
}

// The range's points. Plain decimals are exact: point k is the integer
// a + k s over 10^fraction, and one correctly rounded division gives the
// double nearest the decimal. Exponent notation or too many digits:
// start + k step, with a relative allowance so that a STOP on the grid is
// not lost to rounding.
std::vector<double> rangeValues(const SweepSpec& spec, const double (&v)[3])
{
    std::vector<double> values;
    const auto d0 = exactDecimal(spec.texts[0]), d1 = exactDecimal(spec.texts[1]),
               d2 = exactDecimal(spec.texts[2]);
    std::optional<std::int64_t> a, b, s;
    int fraction = 0;
    if (d0 && d1 && d2) {
        fraction = std::max({d0->fraction, d1->fraction, d2->fraction});
        a = rescale(*d0, fraction);
        b = rescale(*d1, fraction);
        s = rescale(*d2, fraction);
    }
    if (a && b && s) {
        const double scale = std::pow(10.0, fraction);  // exact for fraction <= 22
        const std::int64_t count = (*b - *a) / *s + 1;
        for (std::int64_t k = 0; k < count; ++k)
            values.push_back(static_cast<double>(*a + k * *s) / scale);
    } else {
        const double span = (v[1] - v[0]) / v[2];  // below maxSweepPoints: parseRange
        const auto count = static_cast<std::size_t>(span * (1 + 1e-12)) + 1;
        for (std::size_t k = 0; k < count; ++k)
            values.push_back(v[0] + static_cast<double>(k) * v[2]);
    }
    return values;
}

}  // namespace

bool parseRangeValues(std::string_view text, std::size_t maxPoints, std::vector<double>& values,
                      std::string& error)
{
    const std::size_t c1 = text.find(':');
    const std::size_t c2 = c1 == text.npos ? c1 : text.find(':', c1 + 1);
    if (c2 == text.npos || text.find(':', c2 + 1) != text.npos) {
        error = "expected START:STOP:STEP";
        return false;
    }
    const SweepSpec spec{{},
                         {withoutSpaces(text.substr(0, c1)), withoutSpaces(text.substr(c1 + 1, c2 - c1 - 1)),
                          withoutSpaces(text.substr(c2 + 1))}};
    double v[3];
    if (!parseRange(spec, v, error, maxPoints))
        return false;
    values = rangeValues(spec, v);
    return true;
}

bool parseSweepAxis(const std::string& spec, SweepAxis& axis, std::string& error)
{
    const std::string what = "--sweep " + spec + ": ";
    const std::optional<SweepSpec> parts = splitSweepSpec(spec);
    if (!parts) {
        error = what + "expected NAME=START:STOP:STEP, for example laserpower=2:6:0.5";
        return false;
    }
    double v[3];
    const int index = sweptParameter(parts->name, error);
    if (index < 0 || !parseRange(*parts, v, error)) {
        error = what + error;
        return false;
    }
    axis.parameter = index;
    axis.values = rangeValues(*parts, v);
    const ParameterInfo& p = parameterTable[index];
    for (const double value : axis.values) {
        const std::string_view fault = valueFault(p, value);
        if (!fault.empty()) {
            error =
                what + shortestNumber(value) + " " + std::string(fault) + "; allowed: " + allowedText(p);
            return false;
        }
    }
    return true;
}

std::size_t SweepPlan::size() const
{
    std::size_t n = 1;
    for (const SweepAxis& a : axes)
        n *= a.values.size();
    return n;
}

FormValues SweepPlan::point(std::size_t i) const
{
    FormValues v = base;
    for (auto a = axes.rbegin(); a != axes.rend(); ++a) {  // the last axis varies fastest
        const std::size_t n = a->values.size();
        v[a->parameter] = a->values[i % n];
        i /= n;
    }
    return v;
}

std::string sweepHeader()
{
    std::string out;
    for (const ParameterInfo& p : parameterTable) {
        out += p.name;
        out += ',';
    }
    for (const ResultField& f : resultFields) {
        if (!f.repeatable)
            continue;
        out += f.name;
        out += ',';
    }
    out.back() = '\n';
    return out;
}

std::string sweepRow(const FormValues& values, const SimulationResult& r)
{
    std::string out;
    for (const double v : values) {
        out += shortestNumber(v);
        out += ',';
    }
    for (const ResultField& f : resultFields) {
        if (!f.repeatable)
            continue;
        out += f.count ? std::to_string(f.count(r)) : shortestNumber(f.real(r));
        out += ',';
    }
    out.back() = '\n';
    return out;
}

namespace {

// One run of a plan: worker threads take points in turn and leave each row
// in its slot; the calling thread writes the rows in point order.
class SweepRun {
public:
    SweepRun(const SweepPlan& p, const SweepOptions& o, std::size_t threads)
        : plan(p), options(o), total(p.size()), rows(total), ready(total, 0)
    {
        // With a point on every core, the fast engine's helper thread would
        // only compete with the other points; its results do not depend on it.
        pointDraw.engine.fast.helperThread = threads == 1;
    }

    // A worker: runs points until none is left or one has failed.
    void work()
    {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= total || stop.load(std::memory_order_relaxed))
                return;
            std::string why;
            std::string row = rowOf(i, why);
            const std::lock_guard lock(mutex);
            if (!why.empty()) {
                if (failure.empty())
                    failure = why;
                stop.store(true, std::memory_order_relaxed);
            }
            rows[i] = std::move(row);
            ready[i] = 1;
            ++finished;
            rowDone.notify_one();
        }
    }

    // The calling thread: writes the rows in order as they come and reports
    // progress, until all are written or a point has failed.
    void writeInOrder()
    {
        std::size_t written = 0;
        for (;;) {
            std::vector<std::string> batch;
            std::size_t doneNow;
            {
                std::unique_lock lock(mutex);
                rowDone.wait_for(lock, std::chrono::milliseconds(100), [&] {
                    return (written < total && ready[written]) || !failure.empty();
                });
                while (written + batch.size() < total && ready[written + batch.size()])
                    batch.push_back(std::move(rows[written + batch.size()]));
                doneNow = finished;
                if (!failure.empty())
                    return;
            }
            for (const std::string& row : batch)
                if (options.writeRow)
                    options.writeRow(row);
            written += batch.size();
            if (options.progress)
                options.progress(doneNow);
            if (written == total)
                return;
        }
    }

    const std::string& error() const { return failure; }  // after the workers are joined

private:
    // Point i's row, or an empty row with why set.
    std::string rowOf(std::size_t i, std::string& why) const
    {
        std::string row;
        try {
            const FormValues values = plan.point(i);
            const SimulationResult r = runSimulation(pointDraw.withParams(toSimulation(values)));
            if (!r.initialised) {
                why = "point " + std::to_string(i + 1) + ": the segment count exceeds the capacity";
                return row;
            }
            row = sweepRow(values, r);
            if (options.extraCells) {
                row.pop_back();  // the newline
                row += options.extraCells(values, r);
                row += '\n';
            }
        } catch (const std::exception& e) {
            why = "point " + std::to_string(i + 1) + ": " + e.what();
        }
        return row;
    }

    const SweepPlan& plan;
    const SweepOptions& options;
    const std::size_t total;
    DrawSpec pointDraw = options.draw;
    std::mutex mutex;  // guards rows, ready, finished and failure
    std::condition_variable rowDone;
    std::vector<std::string> rows;
    std::vector<char> ready;
    std::size_t finished = 0;
    std::string failure;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
};

}  // namespace

bool runSweep(const SweepPlan& plan, const SweepOptions& options, std::string& error)
{
    const std::size_t threads =
        std::clamp<std::size_t>(options.jobs, 1, std::max<std::size_t>(plan.size(), 1));
    SweepRun run(plan, options, threads);
    std::vector<std::jthread> pool;
    pool.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t)
        pool.emplace_back([&run] { run.work(); });
    run.writeInOrder();
    pool.clear();  // joins
    if (!run.error().empty()) {
        error = run.error();
        return false;
    }
    return true;
}

}  // namespace taper
