#include "fit/TraceFit.h"

#include "fit/FitSimulation.h"
#include "optics/ShortTimeFourier.h"
#include "optics/TransmissionRun.h"
#include "text/NumberText.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace taper {

namespace {

// The smallest radius of a half profile, um.
double waistOf(const SimulationResult& draw)
{
    double r = std::numeric_limits<double>::quiet_NaN();
    for (const Segment& s : draw.profile)
        if (!(s.radius >= r))
            r = s.radius;
    return r;
}

class TraceMeasure final : public FitMeasure {
public:
    TraceMeasure(const MeasuredTrace& m, const FiberOptics& f, const TraceFitOptions& o)
        : measured(m), fiber(f), options(o), window(spectrogramWindow(m.size())),
          ridge(beatRidge(m.elongation_um, m.transmission, window))
    {
        for (const BeatRidgePoint& p : ridge) {
            weights.push_back(weightOf(p));
            weightSum += weights.back();
        }
        if (!(weightSum > 0))
            throw std::invalid_argument("the measured trace shows no beats above its noise");
        for (std::size_t i = 0; i < ridge.size(); ++i)
            meanFrequency += weights[i] * ridge[i].frequency_per_mm / weightSum;
        measuredEnd = m.elongation_um.back();
    }

    // The simulated trace at the measured rows and its ridge in the
    // measured windows; failure set when it cannot be made.
    std::vector<BeatRidgePoint> simulatedRidge(const FormValues& values, const FitEngine& engine,
                                               FitScore& s) const
    {
        RunOptions run;
        run.engine = engine.engine;
        run.fastEngine.helperThread = engine.helperThread;
        run.stop = engine.stop;
        TransmissionTrace trace;
        try {
            trace = transmissionTrace(toSimulation(values), fiber, options.transmission, options.tracePoints, run);
        } catch (const std::exception& e) {
            s.failure = std::string("the simulated trace failed: ") + e.what();
            return {};
        }
        s.draw = std::move(trace.draw);
        if (!s.draw.completed) {
            s.failure = "the fit was stopped";
            return {};
        }
        std::vector<double> at(measured.size());
        std::size_t j = 0;
        const auto& rows = trace.points;
        for (std::size_t i = 0; i < measured.size(); ++i) {
            const double e = measured.elongation_um[i];
            while (j + 2 < rows.size() && rows[j + 1].elongation_um <= e)
                ++j;
            const double span = rows[j + 1].elongation_um - rows[j].elongation_um;
            const double f = span > 0 ? std::clamp((e - rows[j].elongation_um) / span, 0.0, 1.0) : 1.0;
            at[i] = rows[j].transmission + f * (rows[j + 1].transmission - rows[j].transmission);
            if (!std::isfinite(at[i])) {
                s.failure = "the simulated transmission is not finite";
                return {};
            }
        }
        s.pullEnd_um = rows.back().elongation_um;
        return beatRidge(measured.elongation_um, at, window);
    }

    // The elongation at the end of the simulated pull scored last (set by
    // simulatedRidge on this thread's copy of s).
    double pullEnd(const FitScore& s) const { return s.pullEnd_um; }

    FitScore score(const FormValues& values, const FitEngine& engine) const override
    {
        FitScore s;
        const std::vector<BeatRidgePoint> sim = simulatedRidge(values, engine, s);
        if (!s.failure.empty())
            return s;
        // Both ridges come from the same rows and windows: equal centres.
        std::size_t k = 0;
        double sum = 0;
        for (std::size_t i = 0; i < ridge.size(); ++i) {
            const BeatRidgePoint& m = ridge[i];
            while (k < sim.size() && sim[k].elongation_um < m.elongation_um)
                ++k;
            const bool paired = k < sim.size() && sim[k].elongation_um == m.elongation_um;
            const double miss = (paired ? sim[k].frequency_per_mm : 0.0) - m.frequency_per_mm;
            s.residuals.push_back(std::sqrt(weights[i] / weightSum) * miss);
            sum += weights[i] * miss * miss;
            if (weights[i] > 0)
                s.largest = std::max(s.largest, std::fabs(miss));
        }
        s.rms = std::sqrt(sum / weightSum);
        // The trace ends with the pull: the simulated pull's length is
        // measured too, a relative miss weighing as much as the same
        // relative miss of the beats' mean frequency.
        const double endMiss = meanFrequency * (s.draw.completed ? pullEnd(s) / measuredEnd - 1 : 1);
        s.residuals.push_back(endMiss);
        s.merit = std::sqrt(s.rms * s.rms + endMiss * endMiss);
        s.failed = false;
        return s;
    }

    std::vector<int> undetermined(const FormValues& values, const std::vector<FitBounds>& bounds,
                                  const FitOptions& o, std::uint64_t& simulations) const override
    {
        const FitEngine engine{o.engine, true, o.stop};
        const FitScore base = score(values, engine);
        ++simulations;
        std::vector<int> out;
        for (const FitBounds& b : bounds) {
            double move = 0;
            for (const double sign : {-1.0, 1.0}) {
                FormValues moved = values;
                moved[b.index] = std::clamp(values[b.index] + sign * o.identifiabilityStep * (b.upper - b.lower),
                                            b.lower, b.upper);
                if (moved[b.index] == values[b.index])
                    continue;
                const FitScore r = score(moved, engine);
                ++simulations;
                move = std::max(move, r.failed || base.failed ? HUGE_VAL : residualMove(base, r));
            }
            // A profile that moves by less than the profile threshold moves
            // no beat either; the ridge's unit is cycles per mm.
            if (!(move > o.profileThreshold_um))
                out.push_back(b.index);
        }
        return out;
    }

    // RMS change of the weighted misfits between two scores.
    static double residualMove(const FitScore& a, const FitScore& b)
    {
        double sum = 0;
        for (std::size_t i = 0; i < a.residuals.size() && i < b.residuals.size(); ++i)
            sum += (a.residuals[i] - b.residuals[i]) * (a.residuals[i] - b.residuals[i]);
        return std::sqrt(sum);
    }

    // A window's weight: how far its beat stands above what noise reads in
    // its bins (three times their median); a window of noise alone weighs
    // nothing, whatever frequency its strongest bin happens to have.
    static double weightOf(const BeatRidgePoint& p) { return std::max(0.0, p.amplitude - 3 * p.background); }

    const MeasuredTrace& measured;
    const FiberOptics& fiber;
    const TraceFitOptions& options;
    const int window;
    const std::vector<BeatRidgePoint> ridge;
    std::vector<double> weights;  // of the measured windows
    double weightSum = 0;
    double meanFrequency = 0;  // of the measured beats, weighted, per mm
    double measuredEnd = 0;    // the elongation of the last measured row, um
};

// Linearised uncertainty of the fitted waist: J the weighted misfits'
// derivatives and g the waist's, by central differences over the fitted
// parameters; the misfit's scale from the residuals (Gauss-Newton).
double waistUncertainty(const TraceMeasure& measure, const FitResult& fit, const TraceFitOptions& options,
                        std::uint64_t& simulations)
{
    const FitEngine engine{options.fit.engine, true, options.fit.stop};
    const FitScore base = measure.score(fit.values, engine);
    ++simulations;
    std::vector<FitBounds> free;
    for (const FitBounds& b : fit.bounds)
        if (std::find(fit.undetermined.begin(), fit.undetermined.end(), parameterTable[b.index].name)
            == fit.undetermined.end())
            free.push_back(b);
    const std::size_t p = free.size(), n = base.residuals.size();
    if (p == 0 || base.failed || n <= p + 1)
        return std::numeric_limits<double>::quiet_NaN();
    std::vector<std::vector<double>> J(p, std::vector<double>(n));
    std::vector<double> g(p);
    for (std::size_t j = 0; j < p; ++j) {
        const double h = 1e-3 * (free[j].upper - free[j].lower);
        FormValues up = fit.values, down = fit.values;
        up[free[j].index] += h;
        down[free[j].index] -= h;
        const FitScore a = measure.score(up, engine), b = measure.score(down, engine);
        simulations += 2;
        if (a.failed || b.failed || a.residuals.size() != n || b.residuals.size() != n)
            return std::numeric_limits<double>::quiet_NaN();
        for (std::size_t i = 0; i < n; ++i)
            J[j][i] = (a.residuals[i] - b.residuals[i]) / (2 * h);
        g[j] = (waistOf(a.draw) - waistOf(b.draw)) / (2 * h);
    }
    // (J^T J) c = g by Gauss-Jordan on p unknowns (p is a handful).
    std::vector<std::vector<double>> A(p, std::vector<double>(p + 1));
    for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t b = 0; b < p; ++b)
            for (std::size_t i = 0; i < n; ++i)
                A[a][b] += J[a][i] * J[b][i];
        A[a][p] = g[a];
    }
    for (std::size_t c = 0; c < p; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < p; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[pivot][c]))
                pivot = r;
        std::swap(A[c], A[pivot]);
        if (!(std::fabs(A[c][c]) > 0))
            return std::numeric_limits<double>::quiet_NaN();
        for (std::size_t r = 0; r < p; ++r)
            if (r != c) {
                const double f = A[r][c] / A[c][c];
                for (std::size_t k = c; k <= p; ++k)
                    A[r][k] -= f * A[c][k];
            }
    }
    double spread = 0;  // g^T (J^T J)^-1 g
    for (std::size_t a = 0; a < p; ++a)
        spread += g[a] * A[a][p] / A[a][a];
    // The weighted misfits' variance from their sum of squares; each
    // independent window is counted about eight times, which inflates the
    // covariance as much.
    const double variance = 8 * base.merit * base.merit / static_cast<double>(n - p) * spread;
    return options.waistSigmas * std::sqrt(variance);
}

}  // namespace

TraceFitResult fitTrace(const MeasuredTrace& measured, const FiberOptics& fiber, const FormValues& start,
                        const std::vector<FitParameter>& parameters, const TraceFitOptions& options)
{
    if (options.tracePoints < minTraceFitPoints)
        throw FitError("a simulated trace needs at least " + std::to_string(minTraceFitPoints) + " rows");
    const TraceMeasure measure(measured, fiber, options);
    TraceFitResult r;
    r.fit = fitMeasure(measure, start, parameters, options.fit);
    r.measured = measure.ridge;
    FitScore s;
    r.simulated = measure.simulatedRidge(r.fit.values, {options.fit.engine, true, options.fit.stop}, s);
    r.waist_um = waistOf(r.fit.best);
    r.waistError_um = waistUncertainty(measure, r.fit, options, r.fit.simulations);
    ++r.fit.simulations;
    return r;
}

std::string traceWaistLine(const TraceFitResult& r)
{
    return "Waist from the trace: " + significantNumber(r.waist_um, 4) + " um (+-"
           + significantNumber(r.waistError_um, 2) + ")\n";
}

}  // namespace taper
