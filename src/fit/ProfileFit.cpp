#include "fit/ProfileFit.h"

#include "fit/SimulatedProfile.h"
#include "sim/HeatZoneTerms.h"
#include "text/NumberText.h"

#include <nlopt.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>

namespace taper {

namespace {

constexpr double huge_merit = 1e30;  // reported for a draw that failed

double clampToForm(int index, double v)
{
    return std::clamp(v, parameterTable[index].minimum, parameterTable[index].maximum);
}

// Largest value of a parameter a fit may give it: the upper bound when it
// is fitted, else its start value.
double largestValue(const std::vector<FitParameter>& parameters, const FormValues& start, int index)
{
    double v = start[index];
    for (const FitParameter& p : parameters)
        if (p.name == parameterTable[index].name)
            v = std::isnan(p.upper) ? clampToForm(index, 4 * start[index]) : p.upper;
    return v;
}

FitBounds defaultBounds(int index, const FormValues& start, const std::vector<FitParameter>& parameters)
{
    const ParameterInfo& info = parameterTable[index];
    const double v = start[index];
    double lo;
    double hi;
    if (const int degree = heatZoneDegreeOf(index); degree > 0) {
        constexpr int x0 = parameterAt("x0");
        constexpr int L0 = parameterAt("L0");
        const double x0Max_um = largestValue(parameters, start, x0) * parameterTable[x0].toSimulation;
        const double span_um =
            largestValue(parameters, start, L0) * parameterTable[L0].toSimulation + x0Max_um;
        const double span = span_um / std::pow(x0Max_um, degree) / info.toSimulation;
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

// What one draw scores against the data.
struct Score {
    double merit = huge_merit;
    ProfileMismatch mismatch;
    bool failed = true;
    std::string failure;
};

class Problem {
public:
    Problem(const TargetProfile& t, const FormValues& s, std::vector<FitBounds> b, const FitOptions& o)
        : target(t), start(s), bounds(std::move(b)), options(o)
    {
        engine.engine = o.engine;
        engine.helperThread = o.jobs <= 1;
    }

    FormValues valuesAt(const std::vector<double>& u) const
    {
        FormValues v = start;
        for (std::size_t j = 0; j < bounds.size(); ++j)
            v[bounds[j].index] = bounds[j].lower + u[j] * (bounds[j].upper - bounds[j].lower);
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

    Score score(const SimulationResult& r) const
    {
        Score s;
        if (!r.initialised) {
            s.failure = "the segment count exceeds the capacity";
            return s;
        }
        s.mismatch = compareProfile(SimulatedProfile(r.profile), target);
        if (!s.mismatch.finite) {
            s.failure = "the simulated profile is not finite";
            return s;
        }
        double merit2 = s.mismatch.rms_um * s.mismatch.rms_um;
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

    SimulationResult simulate(const FormValues& v) const
    {
        ++simulations;
        return simulateForm(v, engine);
    }

    const TargetProfile& target;
    const FormValues& start;
    std::vector<FitBounds> bounds;
    const FitOptions& options;
    FitEngine engine;
    mutable std::atomic<std::uint64_t> simulations{0};
    mutable std::atomic<double> bestMerit{huge_merit};  // over all starts, for progress

    // Records a successful draw's merit and tells the caller's progress.
    void reached(double merit) const
    {
        if (!options.onEvaluation)
            return;
        double seen = bestMerit.load();
        while (merit < seen && !bestMerit.compare_exchange_weak(seen, merit)) { }
        options.onEvaluation(simulations.load(), std::min(seen, merit));
    }
};

// The outcome of one local optimisation.
struct StartOutcome {
    std::vector<double> bestU;
    double bestMerit = huge_merit;
    bool converged = false;
    std::string message;
};

struct LocalRun {
    const Problem* problem;
    StartOutcome* outcome;
    std::string failure;

    static double objective(const std::vector<double>& u, std::vector<double>& /*grad*/, void* data)
    {
        auto& run = *static_cast<LocalRun*>(data);
        const Score s = run.problem->score(run.problem->simulate(run.problem->valuesAt(u)));
        if (s.failed) {
            // A draw that fails ends this start: its neighbourhood says nothing.
            run.failure = s.failure;
            throw nlopt::forced_stop();
        }
        run.problem->reached(s.merit);
        if (s.merit < run.outcome->bestMerit) {
            run.outcome->bestMerit = s.merit;
            run.outcome->bestU = u;
        }
        return s.merit;
    }
};

StartOutcome runLocal(const Problem& problem, std::vector<double> u)
{
    StartOutcome outcome;
    outcome.bestU = u;
    const unsigned n = static_cast<unsigned>(u.size());
    const FitOptions& o = problem.options;
    nlopt::opt opt(nlopt::LN_BOBYQA, n);
    opt.set_lower_bounds(std::vector<double>(n, 0.0));
    opt.set_upper_bounds(std::vector<double>(n, 1.0));
    opt.set_ftol_abs(o.rmsTolerance_um);
    opt.set_xtol_abs(o.parameterTolerance);
    opt.set_maxeval(o.maxEvaluations);
    opt.set_initial_step(o.initialStep);
    LocalRun run{&problem, &outcome, {}};
    opt.set_min_objective(&LocalRun::objective, &run);
    double f = 0;
    try {
        const nlopt::result r = opt.optimize(u, f);
        switch (r) {
        case nlopt::MAXEVAL_REACHED:
            outcome.message =
                "evaluation limit (" + std::to_string(o.maxEvaluations) + " simulations) reached";
            break;
        case nlopt::MAXTIME_REACHED:
            outcome.message = "time limit reached";
            break;
        default:
            outcome.converged = true;
            outcome.message =
                r == nlopt::XTOL_REACHED ? "parameter tolerance reached" : "RMS tolerance reached";
            break;
        }
    } catch (const nlopt::forced_stop&) {
        outcome.message = "a simulation failed: " + run.failure;
    } catch (const nlopt::roundoff_limited&) {
        outcome.converged = true;
        outcome.message = "no further progress within rounding";
    } catch (const std::exception& e) {
        outcome.message = std::string("optimiser error: ") + e.what();
    }
    return outcome;
}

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
        FitBounds b = defaultBounds(index, start, parameters);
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
    FitEngine engine{options.engine, true};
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
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < points.size();)
            outcomes[i] = runLocal(problem, points[i]);
    };
    std::vector<std::jthread> pool;
    const int threads = std::min<int>(problem.options.jobs, static_cast<int>(points.size()));
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    return outcomes;
}

// The start with the smallest merit; summary tells how the starts ended.
StartOutcome bestOfStarts(const Problem& problem, const FormValues& start, std::string& summary)
{
    const FitOptions& o = problem.options;
    const std::vector<StartOutcome> outcomes =
        runStarts(problem, startPoints(problem.scaled(start), o.starts, o.seed));
    const auto winner = std::min_element(
        outcomes.begin(), outcomes.end(),
        [](const StartOutcome& a, const StartOutcome& b) { return a.bestMerit < b.bestMerit; });
    const auto converged = std::count_if(outcomes.begin(), outcomes.end(),
                                         [](const StartOutcome& s) { return s.converged; });
    summary = " (best of " + std::to_string(outcomes.size()) + " starts, " + std::to_string(converged)
              + " converged)";
    return *winner;
}

// The fitted parameters: those of result.bounds the data determines at
// start; the others are named in result.undetermined.
std::vector<FitBounds> determinedBounds(const TargetProfile& target, const FormValues& start,
                                        const FitOptions& options, FitResult& result)
{
    const std::vector<int> undetermined =
        undeterminedParameters(target, start, result.bounds, options, result.simulations);
    std::vector<FitBounds> fitted;
    for (const FitBounds& b : result.bounds) {
        if (std::find(undetermined.begin(), undetermined.end(), b.index) == undetermined.end())
            fitted.push_back(b);
        else
            result.undetermined.emplace_back(parameterTable[b.index].name);
    }
    return fitted;
}

// Scores values, the fit's answer, and the same rounded to the form's
// decimals into result.
void scoreResult(const TargetProfile& target, const FormValues& start, const FormValues& values,
                 const FitOptions& options, FitResult& result)
{
    const Problem problem(target, start, result.bounds, options);
    const FitEngine single{options.engine, true};
    result.values = values;
    result.best = simulateForm(values, single);
    const Score s = problem.score(result.best);
    result.rms_um = s.mismatch.rms_um;
    result.largest_um = s.mismatch.largest_um;
    result.merit = s.merit;
    result.peak_temp_c = result.best.peak_temp_k - celsiusOffsetK;
    if (s.failed) {
        result.converged = false;
        result.message += "; the simulation at the best point failed: " + s.failure;
    }
    result.rounded = values;
    for (int i = 0; i < parameterCount; ++i)
        result.rounded[i] = roundToDecimals(values[i], parameterTable[i].decimals);
    result.rounded_rms_um = problem.score(simulateForm(result.rounded, single)).mismatch.rms_um;
    result.simulations += 2;
}

}  // namespace

FitResult fitProfile(const TargetProfile& target, const FormValues& start,
                     const std::vector<FitParameter>& parameters, const FitOptions& options)
{
    const auto begin = std::chrono::steady_clock::now();
    if (options.starts < 1 || options.jobs < 1 || options.maxEvaluations < 1)
        throw FitError("starts, jobs and the evaluation limit must be at least 1");
    if (target.size() == 0)
        throw FitError("the target profile is empty");
    FitResult result;
    result.bounds = resolveFitBounds(parameters, start);

    // Parameters the data cannot fix are taken out before the fit.
    const std::vector<FitBounds> fitted = determinedBounds(target, start, options, result);
    FormValues best = start;
    if (fitted.empty()) {
        result.message = "nothing to fit: no parameter is determined by the data";
    } else {
        const Problem problem(target, start, fitted, options);
        std::string summary;
        const StartOutcome winner = bestOfStarts(problem, start, summary);
        best = problem.valuesAt(winner.bestU);
        result.converged = winner.converged;
        result.message = winner.message + summary;
        result.simulations += problem.simulations.load();

        // A parameter may lose its grip at the fitted point (the heat zone
        // falls below w0 nowhere any more, say): it goes back to its start.
        for (const int index :
             undeterminedParameters(target, best, fitted, options, result.simulations)) {
            best[index] = start[index];
            result.undetermined.emplace_back(parameterTable[index].name);
        }
    }
    scoreResult(target, start, best, options, result);
    result.elapsed_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return result;
}

}  // namespace taper
