#include "fit/ProfileFit.h"

#include "fit/SimulatedProfile.h"
#include "sim/HeatZoneTerms.h"
#include "text/NumberText.h"

#include <nlopt.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iterator>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>

namespace taper {

namespace {

constexpr double huge_merit = 1e30;  // reported for a draw that failed

constexpr int x0Index = parameterAt("x0");
constexpr int stepsIndex = parameterAt("steps");
constexpr int segmentsIndex = parameterAt("segments");

double clampToForm(int index, double v)
{
    return std::clamp(v, parameterTable[index].minimum, parameterTable[index].maximum);
}

FitBounds defaultBounds(int index, const FormValues& start)
{
    const ParameterInfo& info = parameterTable[index];
    const double v = start[index];
    double lo;
    double hi;
    if (const int degree = heatZoneDegreeOf(index); degree > 0) {
        const double x0_um = start[x0Index] * parameterTable[x0Index].toSimulation;
        const double span_um =
            start[firstHeatZoneTerm] * parameterTable[firstHeatZoneTerm].toSimulation + x0_um;
        const double span = span_um / std::pow(x0_um, degree) / info.toSimulation;
        lo = v - span;
        hi = v + span;
    } else if (info.minimum > 0) {
        lo = v / 4;
        hi = v * 4;
    } else {
        const double half = std::max(0.5 * std::fabs(v), 1.0);
        lo = v - half;
        hi = v + half;
    }
    return {index, clampToForm(index, lo), clampToForm(index, hi)};
}

double roundToDecimals(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

}  // namespace

FitScore scoreProfileDraw(SimulationResult draw, const TargetProfile& target, const FitOptions& options)
{
    FitScore s;
    s.draw = std::move(draw);
    const SimulationResult& r = s.draw;
    if (!r.initialised) {
        s.failure = "the segment count exceeds the capacity";
        return s;
    }
    if (!r.completed) {
        s.failure = "the fit was stopped";
        return s;
    }
    const ProfileMismatch mismatch = compareProfile(SimulatedProfile(r.profile), target);
    s.rms = mismatch.rms_um;
    s.largest = mismatch.largest_um;
    if (!mismatch.finite) {
        s.failure = "the simulated profile is not finite";
        return s;
    }
    double merit2 = mismatch.rms_um * mismatch.rms_um;
    if (options.peakTempC) {
        const double d =
            (r.peak_temp_k - (*options.peakTempC + celsiusOffsetK)) / options.kelvinPerMicron;
        if (!std::isfinite(d)) {
            s.failure = "the simulated peak temperature is not finite";
            return s;
        }
        merit2 += d * d;
    }
    s.failed = false;
    s.merit = std::sqrt(merit2);
    return s;
}

namespace {

// A measured or designed profile, and a peak temperature when measured.
class ProfileMeasure final : public FitMeasure {
public:
    ProfileMeasure(const TargetProfile& t, const FitOptions& o) : target(t), options(o) { }

    FitScore score(const FormValues& values, const FitDraw& engine) const override
    {
        return scoreProfileDraw(simulateForm(values, engine), target, options);
    }

    std::vector<int> undetermined(const FormValues& values, const std::vector<FitBounds>& bounds,
                                  const FitOptions& o, std::uint64_t& simulations) const override
    {
        return undeterminedParameters(target, values, bounds, o, simulations);
    }

private:
    const TargetProfile& target;
    const FitOptions& options;
};


// Runs work(i) for every i in [0, count) on up to `threads` threads (the
// calling one among them), each index once; work(i) writes only what
// belongs to i.
template <class Work>
void forEachIndex(std::size_t count, int threads, const Work& work)
{
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;)
            work(i);
    };
    std::vector<std::jthread> pool;
    const std::size_t helpers = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), count);
    for (std::size_t t = 1; t < helpers; ++t)
        pool.emplace_back(worker);
    worker();
}

class Problem {
public:
    // alone: one search at a time runs on this problem, so its single draws
    // take the engine's helper thread and its probes the fit's jobs threads;
    // otherwise the searches themselves fill the threads.
    // before: the draws of the fit's earlier searches, which the
    // progress report counts on from.
    Problem(const FitMeasure& m, const FormValues& s, std::vector<FitBounds> b, const FitOptions& o,
            bool alone = false, std::uint64_t before = 0)
        : measure(m), start(s), bounds(std::move(b)), options(o), drawnBefore(before)
    {
        engine.engine.kind = o.engine;
        engine.engine.fast.helperThread = o.jobs <= 1 || alone;
        budget = o.maxEvaluations > 0 ? o.maxEvaluations
                                      : o.evaluationsPerParameter * static_cast<int>(bounds.size());
        engine.stop = o.stop;
        probeEngine = engine;
        probeThreads = alone ? o.jobs : 1;
        probeEngine.engine.fast.helperThread = probeThreads <= 1 && engine.engine.fast.helperThread;
    }

    FormValues valuesAt(const std::vector<double>& u) const
    {
        FormValues v = start;
        for (std::size_t j = 0; j < bounds.size(); ++j)
            v[bounds[j].index] = bounds[j].lower + u[j] * (bounds[j].upper - bounds[j].lower);
        v[x0Index] = extrusionWithFullPasses(v[x0Index], v[stepsIndex]);
        return v;
    }

    std::vector<double> scaled(const FormValues& v) const
    {
        std::vector<double> u(bounds.size());
        for (std::size_t j = 0; j < bounds.size(); ++j) {
            const FitBounds& b = bounds[j];
            u[j] = b.upper > b.lower ? (v[b.index] - b.lower) / (b.upper - b.lower) : 0.0;
        }
        return u;
    }

    FitScore evaluate(const FormValues& v, bool probe = false) const
    {
        ++simulations;
        return measure.score(v, probe ? probeEngine : engine);
    }

    const FitMeasure& measure;
    const FormValues& start;
    std::vector<FitBounds> bounds;
    const FitOptions& options;
    FitDraw engine;
    FitDraw probeEngine;   // of the probes, which may run side by side
    int probeThreads = 1;  // the probes of one kind and step run on these
    int budget = 0;  // simulations per start
    mutable std::atomic<std::uint64_t> simulations{0};
    mutable std::atomic<double> bestMerit{huge_merit};  // over all starts, for progress
    const std::uint64_t drawnBefore;

    // Records a successful draw's merit and tells the caller's progress.
    void reached(double merit) const
    {
        if (!options.onEvaluation)
            return;
        double seen = bestMerit.load();
        while (merit < seen && !bestMerit.compare_exchange_weak(seen, merit)) { }
        options.onEvaluation(drawnBefore + simulations.load(), std::min(seen, merit));
    }
};

// The outcome of one start: the best point it reached and whether that
// point passed the verification.
struct StartOutcome {
    std::vector<double> bestU;
    double bestMerit = huge_merit;
    bool converged = false;
    std::string message;
};

// One start of the fit: local searches (Nelder-Mead) from the start point,
// each followed by probes around the best point; a probe that lowers the
// merit starts the next local search from there. Only a point that no probe
// improves on is a converged fit.
//
// The merit is a narrow curved valley (the heat-zone terms L0 .. L5 and x0
// shape the profile much alike) overlaid with small steps: the profile
// depends on the parameters through integer counts, which segments each
// pass heats (the pass count, which also jumps with x0, is held fixed by
// the caller; see extrusionWithFullPasses). BOBYQA's quadratic models read
// the steps as curvature, shrink the trust region and stop in the valley's
// side, where a step along the valley still lowers the RMS several times
// over. Nelder-Mead compares values only and stretches its simplex along
// the valley. Either may still stop short, so the probes decide.
class StartSearch {
public:
    StartSearch(const Problem& p, std::vector<double> start)
        : problem(p), origin(std::move(start)), n(origin.size())
    {
        outcome.bestU = origin;
    }

    // From the start point.
    StartOutcome run() { return searchFrom(huge_merit); }

    // From u, a point a coarser search found near the answer: its merit
    // here is the one the first local search has to lower before a second
    // is run, so a point that is already a minimum goes to the probes.
    StartOutcome refineFrom(const std::vector<double>& u)
    {
        double merit = huge_merit;
        outcome.bestU = u;
        if (!evaluate(u, merit)) {
            outcome.message = why;
            return outcome;
        }
        return searchFrom(merit);
    }

private:
    // before: the best merit when the last local search began.
    StartOutcome searchFrom(double before)
    {
        for (int restarts = 0; localSearch(restarts == 0);
             ++restarts, before = outcome.bestMerit) {
            // A fresh local search from the best point found a lower merit,
            // or a probe did: search again from there.
            if (outcome.bestMerit < before - tolerance() || !probesFindNothing())
                continue;
            if (!why.empty())
                break;
            outcome.converged = true;
            outcome.message = "minimum verified by a new local search and probes along every "
                              "parameter ("
                              + std::to_string(restarts) + (restarts == 1 ? " restart)" : " restarts)");
            return outcome;
        }
        outcome.message = why;
        return outcome;
    }

    // What counts as a lower merit: the steps of the merit (the heated
    // segments of one pass more or less) are a small fraction of it.
    double tolerance() const
    {
        const FitOptions& o = problem.options;
        return std::max(o.rmsTolerance_um, o.relativeTolerance * outcome.bestMerit);
    }

    // One draw at u. False once the start has to end: a failed draw (its
    // neighbourhood says nothing) or no evaluation left; why says which.
    bool evaluate(const std::vector<double>& u, double& merit)
    {
        if (!why.empty())
            return false;
        if (evaluations >= problem.budget) {
            why = "evaluation limit (" + std::to_string(problem.budget) + " simulations) reached";
            return false;
        }
        ++evaluations;
        const FitScore s = problem.evaluate(problem.valuesAt(u));
        if (s.failed) {
            why = "a simulation failed: " + s.failure;
            return false;
        }
        problem.reached(s.merit);
        merit = s.merit;
        if (s.merit < outcome.bestMerit) {
            outcome.bestMerit = s.merit;
            outcome.bestU = u;
        }
        return true;
    }

    static double objective(const std::vector<double>& u, std::vector<double>& /*grad*/, void* data)
    {
        double merit = huge_merit;
        if (!static_cast<StartSearch*>(data)->evaluate(u, merit))
            throw nlopt::forced_stop();
        return merit;
    }

    // Nelder-Mead from the best point until its simplex is below the
    // parameter tolerance. A search from a point already searched (first
    // false) starts with small steps and is bounded: it only has to show
    // whether the point gives way, and the probes go on where it does.
    // Returns true when it ended without a reason to give up the start (why
    // is set otherwise).
    bool localSearch(bool first)
    {
        const FitOptions& o = problem.options;
        nlopt::opt opt(nlopt::LN_NELDERMEAD, static_cast<unsigned>(n));
        opt.set_lower_bounds(std::vector<double>(n, 0.0));
        opt.set_upper_bounds(std::vector<double>(n, 1.0));
        opt.set_xtol_abs(o.parameterTolerance);
        opt.set_initial_step(first ? o.initialStep : o.restartStep);
        if (!first)
            opt.set_maxeval(o.restartEvaluationsPerParameter * static_cast<int>(n + 1));
        opt.set_min_objective(&StartSearch::objective, this);
        std::vector<double> u = outcome.bestU;
        double f = 0;
        try {
            opt.optimize(u, f);
        } catch (const nlopt::forced_stop&) {
        } catch (const nlopt::roundoff_limited&) {
            // Rounding stopped the model's progress: the probes judge the point.
        } catch (const std::exception& e) {
            why = std::string("optimiser error: ") + e.what();
        }
        return why.empty();
    }

    // Probes around the best point: along the line from the start point
    // beyond it and back, then each scaled parameter either way, coarse
    // steps first. True when none lowers the merit by more than the
    // tolerance (or the start has ended: why says so); false when one did
    // and the best point moved there.
    bool probesFindNothing()
    {
        const FitOptions& o = problem.options;
        const std::vector<double> centre = outcome.bestU;
        const double threshold = outcome.bestMerit - tolerance();
        std::vector<std::vector<double>> probes;
        auto add = [&](std::vector<double> u) {
            for (double& x : u)
                x = std::clamp(x, 0.0, 1.0);
            if (u != centre)
                probes.push_back(std::move(u));
        };
        for (const double t : {0.2, 0.02, -0.02}) {
            std::vector<double> u(n);
            for (std::size_t j = 0; j < n; ++j)
                u[j] = centre[j] + t * (centre[j] - origin[j]);
            add(std::move(u));
        }
        if (lowers(probes, threshold))
            return false;
        for (const double h : o.probeSteps) {
            probes.clear();
            for (std::size_t j = 0; j < n; ++j)
                for (const double sign : {1.0, -1.0}) {
                    std::vector<double> u = centre;
                    u[j] += sign * h;
                    add(std::move(u));
                }
            if (lowers(probes, threshold))
                return false;
        }
        return true;
    }

    // Draws all of points (on the problem's probe threads; as many as the
    // evaluations left allow) and moves the best point to the lowest merit
    // among them. True when that is below threshold. A failed draw ends the
    // start as evaluate's does. The same points are drawn and the same one
    // chosen whatever the number of threads.
    bool lowers(const std::vector<std::vector<double>>& points, double threshold)
    {
        if (!why.empty())
            return false;
        const std::size_t left = static_cast<std::size_t>(std::max(problem.budget - evaluations, 0));
        const std::size_t count = std::min(points.size(), left);
        std::vector<FitScore> scores(count);
        forEachIndex(count, problem.probeThreads, [&](std::size_t i) {
            scores[i] = problem.evaluate(problem.valuesAt(points[i]), true);
        });
        evaluations += static_cast<int>(count);
        for (std::size_t i = 0; i < count; ++i) {
            const FitScore& s = scores[i];
            if (s.failed) {
                why = "a simulation failed: " + s.failure;
                continue;
            }
            problem.reached(s.merit);
            if (s.merit < outcome.bestMerit) {
                outcome.bestMerit = s.merit;
                outcome.bestU = points[i];
            }
        }
        if (count < points.size() && why.empty())
            why = "evaluation limit (" + std::to_string(problem.budget) + " simulations) reached";
        return outcome.bestMerit < threshold;
    }

    const Problem& problem;
    const std::vector<double> origin;
    const std::size_t n;
    StartOutcome outcome;
    int evaluations = 0;
    std::string why;  // why the start ended before a verified minimum
};

// The start values, then Latin-hypercube points of the unit cube from a
// fixed generator: the same seed gives the same starts on every platform.
std::vector<std::vector<double>> startPoints(const std::vector<double>& given, int count,
                                             std::uint64_t seed)
{
    std::vector<std::vector<double>> points{given};
    const std::size_t extra = count > 1 ? static_cast<std::size_t>(count - 1) : 0;
    if (extra == 0)
        return points;
    std::mt19937_64 random(seed);
    auto unit = [&random] { return static_cast<double>(random() >> 11) * 0x1.0p-53; };
    std::vector<std::vector<double>> lhs(extra, std::vector<double>(given.size()));
    for (std::size_t d = 0; d < given.size(); ++d) {
        std::vector<std::size_t> strata(extra);
        std::iota(strata.begin(), strata.end(), std::size_t{0});
        for (std::size_t i = extra; i > 1; --i)  // Fisher-Yates with the raw generator
            std::swap(strata[i - 1], strata[random() % i]);
        for (std::size_t i = 0; i < extra; ++i)
            lhs[i][d] = (static_cast<double>(strata[i]) + unit()) / static_cast<double>(extra);
    }
    points.insert(points.end(), lhs.begin(), lhs.end());
    return points;
}

}  // namespace

std::vector<FitBounds> resolveFitBounds(const std::vector<FitParameter>& parameters,
                                        const FormValues& start)
{
    if (parameters.empty())
        throw FitError("no parameter to fit");
    std::vector<FitBounds> out;
    for (const FitParameter& p : parameters) {
        const int index = parameterIndex(p.name);
        if (index < 0)
            throw FitError("unknown parameter '" + p.name + "'");
        if (p.name == "segments" || p.name == "steps")
            throw FitError("'" + p.name + "' sets the resolution and cannot be fitted");
        for (const FitBounds& b : out)
            if (b.index == index)
                throw FitError("parameter '" + p.name + "' is named twice");
        const ParameterInfo& info = parameterTable[index];
        const double v = start[index];
        if (!(v >= info.minimum && v <= info.maximum))
            throw FitError("start value " + significantNumber(v) + " of '" + p.name
                           + "' is outside its range " + significantNumber(info.minimum) + " .. "
                           + significantNumber(info.maximum));
        FitBounds b = defaultBounds(index, start);
        if (!std::isnan(p.lower))
            b.lower = p.lower;
        if (!std::isnan(p.upper))
            b.upper = p.upper;
        if (!(b.lower >= info.minimum && b.upper <= info.maximum && b.lower < b.upper))
            throw FitError("bounds " + significantNumber(b.lower) + " .. " + significantNumber(b.upper)
                           + " of '" + p.name + "' are not an interval within "
                           + significantNumber(info.minimum) + " .. " + significantNumber(info.maximum));
        if (!(v >= b.lower && v <= b.upper))
            throw FitError("start value " + significantNumber(v) + " of '" + p.name
                           + "' is outside its bounds " + significantNumber(b.lower) + " .. "
                           + significantNumber(b.upper));
        out.push_back(b);
    }
    return out;
}

std::vector<int> undeterminedParameters(const TargetProfile& target, const FormValues& values,
                                        const std::vector<FitBounds>& bounds, const FitOptions& options,
                                        std::uint64_t& simulations)
{
    const FitDraw engine = options.draw();
    const SimulationResult base = simulateForm(values, engine);
    ++simulations;
    const SimulatedProfile baseProfile(base.profile);
    TargetProfile baseRadii = target;
    for (std::size_t i = 0; i < target.size(); ++i)
        baseRadii.radius_um[i] = baseProfile.radiusAt(target.z_um[i]);

    std::vector<int> out;
    for (const FitBounds& b : bounds) {
        const double step = options.identifiabilityStep * (b.upper - b.lower);
        double profileMove = 0;
        double peakMove = 0;
        for (const double sign : {-1.0, 1.0}) {
            FormValues moved = values;
            moved[b.index] = clampToForm(b.index, values[b.index] + sign * step);
            if (moved[b.index] == values[b.index])
                continue;
            const SimulationResult r = simulateForm(moved, engine);
            ++simulations;
            if (!r.initialised)
                continue;
            const ProfileMismatch m = compareProfile(SimulatedProfile(r.profile), baseRadii);
            // A draw that turns non-finite has certainly moved.
            profileMove = std::max(profileMove, m.finite ? m.rms_um : HUGE_VAL);
            peakMove = std::max(peakMove, std::fabs(r.peak_temp_k - base.peak_temp_k));
        }
        const bool determined = profileMove > options.profileThreshold_um
                                || (options.peakTempC && peakMove > options.peakThreshold_k);
        if (!determined)
            out.push_back(b.index);
    }
    return out;
}

namespace {

// The starts on options.jobs threads.
std::vector<StartOutcome> runStarts(const Problem& problem,
                                    const std::vector<std::vector<double>>& points)
{
    std::vector<StartOutcome> outcomes(points.size());
    forEachIndex(points.size(), problem.options.jobs,
                 [&](std::size_t i) { outcomes[i] = StartSearch(problem, points[i]).run(); });
    return outcomes;
}

// The outcome with the smallest merit, unless one that reached a verified
// minimum lies within the tolerance of it: that one.
StartOutcome chosen(const std::vector<StartOutcome>& outcomes, const FitOptions& o)
{
    auto byMerit = [](const StartOutcome& a, const StartOutcome& b) {
        return a.bestMerit < b.bestMerit;
    };
    StartOutcome best = *std::min_element(outcomes.begin(), outcomes.end(), byMerit);
    std::vector<StartOutcome> verified;
    std::copy_if(outcomes.begin(), outcomes.end(), std::back_inserter(verified),
                 [](const StartOutcome& s) { return s.converged; });
    if (!verified.empty()) {
        const StartOutcome& v = *std::min_element(verified.begin(), verified.end(), byMerit);
        if (v.bestMerit
            <= best.bestMerit + std::max(o.rmsTolerance_um, o.relativeTolerance * v.bestMerit))
            best = v;
    }
    return best;
}

std::string startsText(const std::vector<StartOutcome>& outcomes)
{
    const auto converged = std::count_if(outcomes.begin(), outcomes.end(),
                                         [](const StartOutcome& s) { return s.converged; });
    return "best of " + std::to_string(outcomes.size()) + " starts, " + std::to_string(converged)
           + " converged";
}

// The best of the starts (chosen). When it ran out of evaluations before
// its point was verified, its search goes on once from there with a fresh
// budget: the point the result reports has to be a minimum. summary tells
// how the starts ended.
StartOutcome bestOfStarts(const Problem& problem, const FormValues& start, std::string& summary)
{
    const FitOptions& o = problem.options;
    const std::vector<StartOutcome> outcomes =
        runStarts(problem, startPoints(problem.scaled(start), o.starts, o.seed));
    StartOutcome best = chosen(outcomes, o);
    summary = " (" + startsText(outcomes);
    if (!best.converged && best.bestMerit < huge_merit) {
        StartOutcome more = StartSearch(problem, best.bestU).run();
        if (more.bestMerit <= best.bestMerit) {
            best = std::move(more);
            summary += "; the best went on from its best point";
        }
    }
    summary += ")";
    return best;
}

// start at segments and steps divided by divisor, neither below the form's
// least nor above start's.
FormValues coarsened(const FormValues& start, int divisor)
{
    FormValues v = start;
    for (const int index : {segmentsIndex, stepsIndex})
        v[index] = std::min(start[index], std::max(parameterTable[index].minimum,
                                                   std::round(start[index] / std::max(divisor, 1))));
    return v;
}

std::string resolutionText(const FormValues& v)
{
    return significantNumber(v[segmentsIndex]) + " x " + significantNumber(v[stepsIndex]);
}

// Coarse starts first: the starts at the coarse resolution, and the best
// of them (chosen) searched on and verified at start's, once more from
// where it ended when its evaluations ran out first.
StartOutcome coarseThenFine(const FitMeasure& measure, const FormValues& start, const FormValues& coarse,
                            const std::vector<FitBounds>& bounds, const FitOptions& options,
                            std::string& summary, std::uint64_t& simulations)
{
    const Problem first(measure, coarse, bounds, options);
    const std::vector<StartOutcome> found =
        runStarts(first, startPoints(first.scaled(coarse), options.starts, options.seed));
    simulations += first.simulations.load();
    StartOutcome best = chosen(found, options);
    summary = " (" + startsText(found) + " at " + resolutionText(coarse) + " segments x steps";
    if (!(best.bestMerit < huge_merit)) {
        summary += ")";
        return best;
    }
    const Problem fine(measure, start, bounds, options, true, first.simulations.load());
    best = StartSearch(fine, fine.scaled(start)).refineFrom(best.bestU);
    if (!best.converged && best.bestMerit < huge_merit) {
        StartOutcome more = StartSearch(fine, fine.scaled(start)).refineFrom(best.bestU);
        if (more.bestMerit <= best.bestMerit)
            best = std::move(more);
    }
    simulations += fine.simulations.load();
    summary += "; the best searched on at " + resolutionText(start) + ")";
    return best;
}

// The search of a fit: its starts at start's resolution, or coarse first
// (coarseThenFine) when coarsened(start, divisor) is coarser. The draws made
// are added to simulations; summary says how the search went.
StartOutcome searchStarts(const FitMeasure& measure, const FormValues& start,
                          const std::vector<FitBounds>& bounds, const FitOptions& options, int divisor,
                          std::string& summary, std::uint64_t& simulations)
{
    const FormValues coarse = coarsened(start, divisor);
    if (coarse != start)
        return coarseThenFine(measure, start, coarse, bounds, options, summary, simulations);
    const Problem problem(measure, start, bounds, options);
    StartOutcome best = bestOfStarts(problem, start, summary);
    simulations += problem.simulations.load();
    return best;
}

// The fitted parameters: those of bounds the data determines at start;
// the others are named in undetermined.
std::vector<FitBounds> determinedBounds(const FitMeasure& measure, const FormValues& start,
                                        const std::vector<FitBounds>& bounds, const FitOptions& options,
                                        FitResult& result)
{
    const std::vector<int> undetermined = measure.undetermined(start, bounds, options, result.simulations);
    std::vector<FitBounds> fitted;
    for (const FitBounds& b : bounds) {
        if (std::find(undetermined.begin(), undetermined.end(), b.index) == undetermined.end())
            fitted.push_back(b);
        else
            result.undetermined.emplace_back(parameterTable[b.index].name);
    }
    return fitted;
}

// Scores values, the fit's answer, and the same rounded to the form's
// decimals into result.
void scoreResult(const FitMeasure& measure, const FormValues& values, const FitOptions& options,
                 FitResult& result)
{
    const FitDraw single = options.draw();
    result.values = values;
    FitScore s = measure.score(values, single);
    result.best = std::move(s.draw);
    result.rms_um = s.rms;
    result.largest_um = s.largest;
    result.merit = s.merit;
    result.peak_temp_c = result.best.peak_temp_k - celsiusOffsetK;
    if (s.failed) {
        result.converged = false;
        result.message += "; the simulation at the best point failed: " + s.failure;
    }
    for (int i = 0; i < parameterCount; ++i)
        result.rounded[i] = roundToDecimals(values[i], parameterTable[i].decimals);
    result.rounded_rms_um = measure.score(result.rounded, single).rms;
    result.simulations += 2;
}

}  // namespace

namespace {

// A fit at start's resolution, its starts at one divisor coarser first
// (searchStarts).
FitResult fitAt(const FitMeasure& measure, const FormValues& start,
                const std::vector<FitParameter>& parameters, const FitOptions& options, int divisor)
{
    const auto begin = std::chrono::steady_clock::now();
    if (options.starts < 1 || options.jobs < 1 || options.maxEvaluations < 0
        || options.evaluationsPerParameter < 1)
        throw FitError("starts, jobs and the evaluation limit must be at least 1");
    FitResult result;
    result.bounds = resolveFitBounds(parameters, start);

    // Parameters the data cannot fix are taken out before the fit.
    const std::vector<FitBounds> fitted =
        determinedBounds(measure, start, result.bounds, options, result);
    FormValues best = start;
    if (fitted.empty()) {
        result.message = "nothing to fit: no parameter is determined by the data";
    } else {
        std::string summary;
        const StartOutcome outcome =
            searchStarts(measure, start, fitted, options, divisor, summary, result.simulations);
        best = Problem(measure, start, fitted, options).valuesAt(outcome.bestU);
        result.converged = outcome.converged;
        result.message = outcome.message + summary;

        // A parameter may lose its grip at the fitted point (the heat zone
        // falls below w0 nowhere any more, say): it goes back to its start.
        for (const int index : measure.undetermined(best, fitted, options, result.simulations)) {
            best[index] = start[index];
            result.undetermined.emplace_back(parameterTable[index].name);
        }
    }
    scoreResult(measure, best, options, result);
    result.elapsed_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return result;
}

}  // namespace

FitResult fitProfile(const TargetProfile& target, const FormValues& start,
                     const std::vector<FitParameter>& parameters, const FitOptions& options)
{
    if (target.size() == 0)
        throw FitError("the target profile is empty");
    return fitAt(ProfileMeasure(target, options), start, parameters, options, options.coarseDivisor);
}

FitResult fitMeasure(const FitMeasure& measure, const FormValues& start,
                     const std::vector<FitParameter>& parameters, const FitOptions& options)
{
    return fitAt(measure, start, parameters, options, 1);
}

}  // namespace taper
