/*
 * Finds the x0 that draws the fiber to a requested waist radius by running the simulation
 * repeatedly, and reports the answer. searchWaist fills a WaistSearch with limits, a first guess
 * and two callbacks, which findWaist uses to try values of x0. The trials write into the caller's
 * RunOutcome, which on success holds the draw at the chosen x0 and the search record. The output
 * part at the end reads that record, so it must run after a successful search.
 */
#include "cli/WaistSearchCommand.h"

#include "cli/Draw.h"
#include "cli/IdealDraw.h"
#include "cli/OutputFile.h"
#include "cli/OutputPart.h"
#include "cli/ProgressBar.h"
#include "cli/TargetWaist.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace taper {

namespace {

// The waist radius of a draw, um.
double waistRadius(const SimulationResult& r)
{
    return r.figures.waist_diameter / 2;
}

std::string mm(double x0Mm)
{
    return shortestNumber(x0Mm) + " mm";
}

std::string um(double v)
{
    return significantNumber(v) + " um";
}

// Searches x0 for the target waist; false (with the message printed) when
// the target cannot be reached.
}  // namespace

// request.targetWaistUm must be set. On false, draw may still hold the values and result of a
// trial, and its search member is not assigned.
bool searchWaist(const CliRequest& request, RunOutcome& draw)
{
    const double target = *request.targetWaistUm;
    constexpr int x0 = parameterAt("x0");
    const ParameterInfo& x0Info = parameterTable[x0];
    const SimulationParameters base = toSimulation(request.values);

    // The ideal linear-zone draw gives the first guess.
    const double guessUm = analyticExtrusionFor(base.r0, base.L0, base.L1, target);
    std::optional<ProgressBar> bar;
    if (request.progress)
        bar.emplace(stderr, 0, "runs");

    WaistSearch search;
    search.targetUm = target;
    search.toleranceUm = waistTolerance(target);
    // Dividing by toSimulation turns the guess back into x0's own unit. When the estimate is not
    // finite, the parameter's initial value starts the search.
    search.guessMm = std::isfinite(guessUm) ? guessUm / x0Info.toSimulation : x0Info.initial;
    search.minimumMm = x0Info.minimum;
    search.maximumMm = x0Info.maximum;
    int runs = 0;
    // Each trial overwrites draw, so afterwards it holds the latest x0 tried, not necessarily the
    // chosen one.
    search.waistAt = [&](double x0Mm) {
        FormValues v = request.values;
        v[x0] = x0Mm;
        draw.values = v;
        draw.result = simulate(request.drawAt(v), false);
        if (bar)
            bar->update(++runs);
        return waistRadius(draw.result);
    };
    // True when the expected pass count is steps + 1: with 100 steps, exactly 101 passes. It works
    // from the parameters without calling simulate.
    search.regularPasses = [&](double x0Mm) {
        SimulationParameters p = base;
        p.x0 = x0Mm * x0Info.toSimulation;
        // steps is a whole number from 100 to 10000: the conversion is exact.
        return expectedPasses(p) == static_cast<std::uint64_t>(p.steps) + 1;
    };
    WaistSearchResult found = findWaist(search);
    if (bar)
        bar->finish();

    // Only a warning: the status is still handled below, so a search that is not monotonic can
    // succeed.
    if (!found.monotonic)
        printError("warning: the waist does not fall monotonically with x0: it is "
                   + um(found.riseFrom.waistUm) + " at x0 = " + mm(found.riseFrom.x0Mm) + " but "
                   + um(found.riseTo.waistUm) + " at x0 = " + mm(found.riseTo.x0Mm)
                   + "; other x0 may give the same waist");

    const std::string wanted = "a waist radius of " + shortestNumber(target) + " um is not reachable";
    const WaistSample& thinnest = found.thinnest();
    switch (found.status) {
    case WaistSearchResult::Status::found:
        break;
    case WaistSearchResult::Status::tooThin:
        printError(wanted + " with x0 up to " + mm(search.maximumMm) + ": the smallest waist is "
                   + um(thinnest.waistUm) + ", at x0 = " + mm(thinnest.x0Mm)
                   + " (the thinner the fiber, the less laser power it absorbs, and "
                     "it cools too much to flow)");
        return false;
    case WaistSearchResult::Status::tooThick:
        // Pairs the last sample's waist with minimumMm, so it relies on findWaist ending this case
        // with its run at the minimum x0.
        printError(wanted + ": even the smallest x0, " + mm(search.minimumMm)
                   + ", draws the waist down to " + um(found.samples.back().waistUm));
        return false;
    case WaistSearchResult::Status::notWithinTolerance:
        printError(wanted + " to within " + um(search.toleranceUm) + ": the waist jumps from "
                   + um(found.jumpFrom.waistUm) + " at x0 = " + mm(found.jumpFrom.x0Mm) + " to "
                   + um(found.jumpTo.waistUm) + " at x0 = " + mm(found.jumpTo.x0Mm)
                   + "; the smallest waist reached is " + um(thinnest.waistUm)
                   + ", at x0 = " + mm(thinnest.x0Mm));
        return false;
    }
    // The last draw is normally the one found; otherwise make it again.
    if (draw.values[x0] != found.x0Mm) {
        // Rebuilt from request.values, so only x0 differs from what was asked. This extra run is
        // not counted by the progress bar.
        draw.values = request.values;
        draw.values[x0] = found.x0Mm;
        draw.result = simulate(request.drawAt(draw.values), false);
    }
    // Moved only after the last use of found; thinnest must not be read beyond this point.
    draw.search = std::move(found);
    return true;
}

namespace {

Json targetJson(const WaistSearchResult& s, double target)
{
    return {{"target_radius_um", target},
            {"x0_mm", s.x0Mm},
            {"waist_radius_um", s.waistUm},
            {"runs", s.samples.size()},
            {"monotonic", s.monotonic}};
}

// asked() is the gate for the other methods: they dereference targetWaistUm or run.search without
// a test, so both must be set before they are called.
class WaistSearchOutput final : public OutputPart {
public:
    bool asked(const CliRequest& request) const override { return request.targetWaistUm.has_value(); }
    void addJson(const CliRequest& request, const RunOutcome& run, Json& report) const override
    {
        report["target_waist"] = targetJson(*run.search, *request.targetWaistUm);
    }
    void addLines(const CliRequest& request, const RunOutcome& run, std::string& before,
                  std::string&) const override
    {
        before += "x0 for a waist radius of " + shortestNumber(*request.targetWaistUm)
                  + " um: " + shortestNumber(run.search->x0Mm) + " [mm]\n";
    }
    void noteOnStderr(const CliRequest&, const RunOutcome& run) const override
    {
        printError("x0 = " + mm(run.search->x0Mm) + " draws the waist radius to "
                   + um(run.search->waistUm));
    }
};

}  // namespace

const OutputPart& waistSearchOutput()
{
    return onePart<WaistSearchOutput>();
}

}  // namespace taper
