#include "fit/TraceFit.h"

#include "fit/FitSimulation.h"
#include "optics/ShortTimeFourier.h"
#include "optics/TransmissionRun.h"
#include "text/NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <numeric>
#include <span>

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

// x - round(x): a phase in cycles brought to [-0.5, 0.5].
double wrapped(double cycles)
{
    return cycles - std::nearbyint(cycles);
}

// Where the beats' phase is read: for each window of the ridge that carries
// a beat, the rows the spectrogram's window spans there (its piece's even
// step times the window's samples, centred on the window's centre).
struct PhaseWindow {
    std::size_t first = 0, last = 0;  // rows [first, last)
    double centre_um = 0, halfWidth_um = 0;
};

// The phase of the beat of frequency_per_mm in the window's rows, cycles in
// [-0.5, 0.5] at the window's centre (NaN without a beat): the rows weighted
// by a Hann window and by the elongation each stands for, their weighted
// straight line removed (the trace's slow fall and the source's drift), and
// demodulated at the beat's frequency about the centre. A phase does not
// depend on the detector's scale; it is read where the beat is, so the
// accumulated phase is each window's own reading plus whole cycles and the
// noise of one window does not carry into the next.
double beatPhase(std::span<const double> x, std::span<const double> y, const PhaseWindow& w,
                 double frequency_per_mm)
{
    if (!(frequency_per_mm > 0) || w.last - w.first < 3)
        return std::numeric_limits<double>::quiet_NaN();
    double sw = 0, swt = 0, swtt = 0, swy = 0, swty = 0;
    std::vector<double> weight(w.last - w.first);
    for (std::size_t i = w.first; i < w.last; ++i) {
        const double t = (x[i] - w.centre_um) / w.halfWidth_um;
        const double spacing = 0.5 * (x[std::min(i + 1, w.last - 1)] - x[i == w.first ? i : i - 1]);
        const double h = (0.5 + 0.5 * std::cos(std::numbers::pi * t)) * spacing;
        weight[i - w.first] = h;
        sw += h, swt += h * t, swtt += h * t * t, swy += h * y[i], swty += h * t * y[i];
    }
    const double det = sw * swtt - swt * swt;
    const double slope = det > 0 ? (sw * swty - swt * swy) / det : 0;
    const double level = (swy - slope * swt) / sw;
    const double omega = 2 * std::numbers::pi * frequency_per_mm / 1000;  // rad per um
    double re = 0, im = 0;
    for (std::size_t i = w.first; i < w.last; ++i) {
        const double d = x[i] - w.centre_um;
        const double v = weight[i - w.first] * (y[i] - level - slope * d / w.halfWidth_um);
        re += v * std::cos(omega * d);
        im -= v * std::sin(omega * d);
    }
    return std::atan2(im, re) / (2 * std::numbers::pi);
}

// The beats' phase accumulated over the windows, cycles: from one window to
// the next it grows by what the mean of their frequencies makes over the
// step between their centres, corrected to the phases read there (by less
// than half a cycle either way); a window without a reading takes the
// frequencies' step alone. The first window's phase is its reading plus the
// whole cycles nearest to what its frequency makes from the trace's first
// row (the beats start near zero frequency: a ramp).
std::vector<double> accumulatedPhase(const std::vector<double>& centre_um, const std::vector<double>& frequency,
                                     const std::vector<double>& reading, double first_um)
{
    std::vector<double> phase(centre_um.size());
    double sum = 0;
    for (std::size_t k = 0; k < centre_um.size(); ++k) {
        const double step = k == 0 ? 0.5 * frequency[0] * (centre_um[0] - first_um) / 1000
                                   : 0.5 * (frequency[k - 1] + frequency[k]) * (centre_um[k] - centre_um[k - 1]) / 1000;
        const double previous = k == 0 ? 0.0 : reading[k - 1];
        const double turn = reading[k] - previous - step;
        sum += std::isfinite(turn) ? step + wrapped(turn) : step;
        phase[k] = sum;
    }
    return phase;
}

// Solves A x = b in place (b becomes x) by Gauss-Jordan with partial
// pivoting; A is a handful of unknowns square. False when singular.
bool solveSmall(std::vector<std::vector<double>> A, std::vector<double>& b)
{
    const std::size_t p = b.size();
    for (std::size_t r = 0; r < p; ++r)
        A[r].push_back(b[r]);
    for (std::size_t c = 0; c < p; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < p; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[pivot][c]))
                pivot = r;
        std::swap(A[c], A[pivot]);
        if (!(std::fabs(A[c][c]) > 0))
            return false;
        for (std::size_t r = 0; r < p; ++r)
            if (r != c) {
                const double f = A[r][c] / A[c][c];
                for (std::size_t k = c; k <= p; ++k)
                    A[r][k] -= f * A[c][k];
            }
    }
    for (std::size_t r = 0; r < p; ++r)
        b[r] = A[r][p] / A[r][r];
    return std::isfinite(std::accumulate(b.begin(), b.end(), 0.0));
}

// Terms of the slow envelope that the rows' merit fits to the source's
// drift: Legendre polynomials up to the cubic over the measured elongation.
inline constexpr int envelopeTerms = 4;

// The measured rows y less the simulated rows m times the slow envelope
// that fits them best (least squares): y_i - m_i sum_k c_k P_k(u_i), u the
// elongation x brought to [-1, 1]. The envelope takes the detector's scale
// and any slow drift of the source, so the misses are the beats' alone:
// where they fall, how deep they are, and how the mean level curves faster
// than a cubic. Empty when the envelope cannot be solved (a flat zero).
std::vector<double> rowMisses(std::span<const double> x, std::span<const double> y, std::span<const double> m)
{
    const std::size_t n = x.size();
    const double mid = 0.5 * (x.front() + x.back()), half = 0.5 * (x.back() - x.front());
    std::vector<std::array<double, envelopeTerms>> basis(n);
    std::vector<std::vector<double>> A(envelopeTerms, std::vector<double>(envelopeTerms, 0.0));
    std::vector<double> c(envelopeTerms, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double u = half > 0 ? (x[i] - mid) / half : 0.0;
        const std::array<double, envelopeTerms> legendre = {1, u, 1.5 * u * u - 0.5, (2.5 * u * u - 1.5) * u};
        for (int k = 0; k < envelopeTerms; ++k)
            basis[i][k] = m[i] * legendre[k];
        for (int a = 0; a < envelopeTerms; ++a) {
            c[a] += basis[i][a] * y[i];
            for (int b = 0; b < envelopeTerms; ++b)
                A[a][b] += basis[i][a] * basis[i][b];
        }
    }
    if (!solveSmall(A, c))
        return {};
    std::vector<double> miss(n);
    for (std::size_t i = 0; i < n; ++i)
        miss[i] = y[i] - std::inner_product(c.begin(), c.end(), basis[i].begin(), 0.0);
    return miss;
}

// What a simulated pull is scored on: the beats' phase the ridge's
// frequencies make alone, the phase read in the windows, or the rows
// themselves (see RowsMeasure).
enum class TraceMerit { ridgePhase, readPhase, rows };

// The units of the rows' merit: of a row's miss, in the trace's
// transmission, and of the pull end's miss, in cycles.
struct RowUnits {
    double row = 1;
    double end = 1;
};

// One simulated pull against the measured trace: the score the search
// minimises, and the misses that are the data for the uncertainty, each
// independent datum counted `repeats` times (the phase's windows overlap
// by 7/8: each window's phase is its own reading, but eight windows share
// each stretch of rows; the rows are independent).
struct TraceScore {
    FitScore score;
    std::vector<double> data;  // weighted as the merit's
    double repeats = 1;
    std::vector<double> phaseMisses;  // of the windows, cycles
};

class TraceMeasure final : public FitMeasure {
public:
    TraceMeasure(const MeasuredTrace& m, const FiberOptics& f, const TraceFitOptions& o)
        : measured(m), fiber(f), options(o), window(spectrogramWindow(m.size())),
          ridge(beatRidge(m.elongation_um, m.transmission, window))
    {
        // Windows where noise wins carry no beat: left out, the phase
        // bridges them as it bridges the gaps.
        for (std::size_t i = 0; i < ridge.size(); ++i) {
            const double w = weightOf(ridge[i]);
            if (!(w > 0))
                continue;
            picked.push_back(i);
            centres.push_back(ridge[i].elongation_um);
            frequencies.push_back(ridge[i].frequency_per_mm);
            weights.push_back(w);
            weightSum += w;
        }
        if (!(weightSum > 0))
            throw std::invalid_argument("the measured trace shows no beats above its noise");
        for (std::size_t k = 0; k < picked.size(); ++k)
            meanFrequency += weights[k] * frequencies[k] / weightSum;
        placeWindows();
        phase = accumulatedPhase(centres, frequencies, readings(m.transmission, frequencies),
                                 m.elongation_um.front());
        ridgePhase = accumulatedPhase(centres, frequencies, unread(), m.elongation_um.front());
        measuredEnd = m.elongation_um.back();
    }

    // Each picked window's rows: its piece between the gaps read with the
    // piece's even step, as the spectrogram reads it.
    void placeWindows()
    {
        const std::vector<double>& x = measured.elongation_um;
        std::vector<std::size_t> ends = traceGaps(x);
        ends.push_back(x.size());
        std::size_t pieceFirst = 0, piece = 0;
        for (const double c : centres) {
            while (piece + 1 < ends.size() && x[ends[piece] - 1] < c)
                pieceFirst = ends[piece++];
            const std::size_t pieceLast = ends[piece];
            const double step = (x[pieceLast - 1] - x[pieceFirst]) / static_cast<double>(pieceLast - pieceFirst - 1);
            PhaseWindow w;
            w.centre_um = c;
            w.halfWidth_um = 0.5 * window * step;
            const auto begin = x.begin() + static_cast<std::ptrdiff_t>(pieceFirst);
            const auto end = x.begin() + static_cast<std::ptrdiff_t>(pieceLast);
            w.first = static_cast<std::size_t>(std::upper_bound(begin, end, c - w.halfWidth_um) - x.begin());
            w.last = static_cast<std::size_t>(std::lower_bound(begin, end, c + w.halfWidth_um) - x.begin());
            phaseWindows.push_back(w);
        }
    }

    // The whole cycles of the simulated phase where they are not followed
    // from window to window: at the first window and after every stretch
    // bridged (a gap, or windows where noise wins), each phase is only its
    // reading plus whole cycles that a bridge's frequencies may miss by one.
    // There the simulated phase takes the whole cycles that leave its miss
    // nearest to the miss before the stretch plus what the frequencies'
    // difference makes over it (from the first row at the first window), so
    // that no reading either side of half a cycle counts as a cycle missed.
    void matchCycles(const std::vector<double>& simulated, const std::vector<double>& measuredPhase,
                     std::vector<double>& simulatedPhase) const
    {
        double shift = 0, miss = 0;
        for (std::size_t k = 0; k < centres.size(); ++k) {
            const bool first = k == 0;
            const double from = first ? measured.elongation_um.front() : centres[k - 1];
            const double before = first ? 0.0 : simulated[k - 1] - frequencies[k - 1];
            const double expected = miss + 0.5 * (before + simulated[k] - frequencies[k]) * (centres[k] - from) / 1000;
            if (bridged(k))
                shift = std::nearbyint(simulatedPhase[k] - shift - measuredPhase[k] - expected) + shift;
            simulatedPhase[k] -= shift;
            miss = simulatedPhase[k] - measuredPhase[k];
        }
    }

    // Whether window k's phase is not followed from the window before it:
    // the first, and the first after a stretch bridged.
    bool bridged(std::size_t k) const
    {
        return k == 0 || centres[k] - centres[k - 1] > 0.375 * phaseWindows[k].halfWidth_um;
    }

    // The phase's misses with the whole cycles nearest to each followed
    // run's weighted mean taken out: what the rows' fit reports. That fit
    // does not look at the phase, and where a run's cycles are decided at
    // a knife's edge (a run that starts at a weak window, half a cycle from
    // what the bridge's frequencies make) its point may fall on the other
    // side, a whole cycle that no row misses.
    std::vector<double> withinRuns(std::vector<double> miss) const
    {
        for (std::size_t first = 0; first < miss.size();) {
            std::size_t last = first + 1;
            while (last < miss.size() && !bridged(last))
                ++last;
            double sum = 0, weight = 0;
            for (std::size_t k = first; k < last; ++k)
                sum += weights[k] * miss[k], weight += weights[k];
            const double cycles = std::nearbyint(sum / weight);
            for (std::size_t k = first; k < last; ++k)
                miss[k] -= cycles;
            first = last;
        }
        return miss;
    }

    // No window read: the phase the ridge's frequencies make alone.
    std::vector<double> unread() const
    {
        return std::vector<double>(phaseWindows.size(), std::numeric_limits<double>::quiet_NaN());
    }

    // The beats' phase read in each picked window of rows y.
    std::vector<double> readings(std::span<const double> y, const std::vector<double>& frequency) const
    {
        std::vector<double> out(phaseWindows.size());
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k] = beatPhase(measured.elongation_um, y, phaseWindows[k], frequency[k]);
        return out;
    }

    // The simulated trace at the measured rows and its ridge in the
    // measured windows; failure set when it cannot be made.
    std::vector<BeatRidgePoint> simulatedRidge(const FormValues& values, const FitDraw& engine,
                                               FitScore& s) const
    {
        std::vector<double> at;
        return simulatedRidge(values, engine, s, at);
    }

    // The same, and the simulated rows in at.
    std::vector<BeatRidgePoint> simulatedRidge(const FormValues& values, const FitDraw& engine, FitScore& s,
                                               std::vector<double>& at) const
    {
        RunOptions run;
        run.stop = engine.stop;
        TransmissionTrace trace;
        try {
            const DrawSpec draw = engine.at(values);
            trace = options.shareModeTables
                        ? transmissionTrace(draw, fiber, options.transmission, options.tracePoints,
                                            *tablesFor(draw.params.r0), run)
                        : transmissionTrace(draw, fiber, options.transmission, options.tracePoints, run);
        } catch (const std::exception& e) {
            s.failure = std::string("the simulated trace failed: ") + e.what();
            return {};
        }
        s.draw = std::move(trace.draw);
        if (!s.draw.completed) {
            s.failure = "the fit was stopped";
            return {};
        }
        at.assign(measured.size(), 0.0);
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

    // The score of values on `merit`; the rows' misses in `units` (see
    // RowsMeasure).
    TraceScore evaluate(const FormValues& values, const FitDraw& engine, TraceMerit merit = TraceMerit::readPhase,
                        RowUnits units = {}) const
    {
        TraceScore t;
        std::vector<double> rows;
        const std::vector<BeatRidgePoint> sim = simulatedRidge(values, engine, t.score, rows);
        if (!t.score.failure.empty())
            return t;
        scorePhase(sim, rows, merit != TraceMerit::ridgePhase, t);
        if (merit == TraceMerit::rows)
            scoreRows(rows, units, t);
        return t;
    }

    // The phase's misses, weighted, and the pull's end; with read false,
    // the phases are the ridge's alone (see RidgePhaseMeasure).
    void scorePhase(const std::vector<BeatRidgePoint>& sim, const std::vector<double>& rows, bool read,
                    TraceScore& t) const
    {
        FitScore& s = t.score;
        // Both ridges come from the same rows and windows: equal centres. A
        // window where the simulated pull shows no beat (flat, or past its
        // end) adds no phase.
        std::vector<double> simulated(picked.size(), 0.0);
        for (std::size_t k = 0, i = 0; k < picked.size(); ++k) {
            while (i < sim.size() && sim[i].elongation_um < centres[k])
                ++i;
            if (i < sim.size() && sim[i].elongation_um == centres[k])
                simulated[k] = sim[i].frequency_per_mm;
        }
        const std::vector<double>& measuredPhase = read ? phase : ridgePhase;
        std::vector<double> simulatedPhase = accumulatedPhase(
            centres, simulated, read ? readings(rows, simulated) : unread(), measured.elongation_um.front());
        if (read)  // the frequencies' phases are smooth: nothing to match
            matchCycles(simulated, measuredPhase, simulatedPhase);
        double sum = 0;
        for (std::size_t k = 0; k < picked.size(); ++k) {
            const double miss = simulatedPhase[k] - measuredPhase[k];
            s.residuals.push_back(std::sqrt(weights[k] / weightSum) * miss);
            t.phaseMisses.push_back(miss);
            sum += weights[k] * miss * miss;
            s.largest = std::max(s.largest, std::fabs(miss));
        }
        s.rms = std::sqrt(sum / weightSum);
        const double end = endMiss(s);
        s.residuals.push_back(end);
        s.merit = std::sqrt(s.rms * s.rms + end * end);
        s.failed = false;
        t.data = s.residuals;
        t.repeats = 8;
    }

    // The trace ends with the pull: the simulated pull's length is measured
    // too, its miss counted as the cycles the beats' mean frequency makes
    // over it.
    double endMiss(const FitScore& s) const { return meanFrequency * (s.pullEnd_um - measuredEnd) / 1000; }

    // The rows' misses (rowMisses) in units.row, as a mean square, and the
    // pull's end in units.end cycles; rms and largest stay the phase's, the
    // misfit a lab reads in cycles (within each followed run: withinRuns).
    void scoreRows(const std::vector<double>& rows, RowUnits units, TraceScore& t) const
    {
        FitScore& s = t.score;
        const std::vector<double> miss = rowMisses(measured.elongation_um, measured.transmission, rows);
        if (miss.empty()) {
            s.failed = true;
            s.failure = "the simulated trace is dark";
            return;
        }
        const double unit = units.row * std::sqrt(static_cast<double>(miss.size()));
        s.residuals.clear();
        double rowsSum = 0;
        for (const double d : miss) {
            s.residuals.push_back(d / unit);
            rowsSum += (d / unit) * (d / unit);
        }
        s.largest = 0;
        double phaseSum = 0;
        for (std::size_t k = 0; const double m : withinRuns(t.phaseMisses)) {
            phaseSum += weights[k++] * m * m;
            s.largest = std::max(s.largest, std::fabs(m));
        }
        s.rms = std::sqrt(phaseSum / weightSum);
        const double end = endMiss(s) / units.end;
        s.residuals.push_back(end);
        s.merit = std::sqrt(rowsSum + end * end);
        t.data = s.residuals;
        t.repeats = 1;
    }

    // The units of the rows' merit from values (see RowsMeasure): the RMS
    // of the rows' misses there, and the phase's RMS miss; NaN when they
    // cannot be made.
    RowUnits rowUnits(const FormValues& values, const FitDraw& engine) const
    {
        TraceScore t;
        std::vector<double> rows;
        const std::vector<BeatRidgePoint> sim = simulatedRidge(values, engine, t.score, rows);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        if (!t.score.failure.empty())
            return {nan, nan};
        scorePhase(sim, rows, true, t);
        const std::vector<double> miss = rowMisses(measured.elongation_um, measured.transmission, rows);
        if (miss.empty())
            return {nan, nan};
        return {std::sqrt(std::inner_product(miss.begin(), miss.end(), miss.begin(), 0.0)
                          / static_cast<double>(miss.size())),
                t.score.rms};
    }

    FitScore score(const FormValues& values, const FitDraw& engine) const override
    {
        return evaluate(values, engine).score;
    }

    std::vector<int> undetermined(const FormValues& values, const std::vector<FitBounds>& bounds,
                                  const FitOptions& o, std::uint64_t& simulations) const override
    {
        const FitDraw engine = o.draw();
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
            // no beat either; the phase's unit is cycles.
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

    // The mode tables of the fiber drawn from r0, shared by every draw of
    // the fit (and its threads) that starts from that radius: the modes
    // depend on the radius alone, so each is solved once for the whole fit.
    // A fit of r0 itself keeps the last few radii.
    std::shared_ptr<BandedModeTables> tablesFor(double r0) const
    {
        std::lock_guard lock(tablesLock);
        std::shared_ptr<BandedModeTables>& t = tables[r0];
        if (!t) {
            if (tables.size() > 8) {
                tables.clear();  // the draws still reading theirs hold them
                return tables[r0] = traceModeTables(fiber, r0, options.transmission);
            }
            t = traceModeTables(fiber, r0, options.transmission);
        }
        return t;
    }

    // A window's weight: how far its beat stands above what noise reads in
    // its bins (five times their median); a window of noise alone weighs
    // nothing, whatever frequency its strongest bin happens to have. Noise
    // alone reads as a Rayleigh distribution in each bin, whose median is
    // 1.18 sigma: a bin passes five medians with probability exp(-17), so a
    // trace of thousands of windows of a hundred bins picks no false beat
    // (at three medians, one window in twenty did, and its frequency added
    // a jump of many cycles to the measured phase).
    static double weightOf(const BeatRidgePoint& p) { return std::max(0.0, p.amplitude - 5 * p.background); }

    const MeasuredTrace& measured;
    const FiberOptics& fiber;
    const TraceFitOptions& options;
    const int window;
    const std::vector<BeatRidgePoint> ridge;
    std::vector<std::size_t> picked;  // the windows of ridge that carry a beat
    std::vector<double> centres;      // theirs, um
    std::vector<double> frequencies;  // their beats, per mm
    std::vector<double> weights;
    std::vector<PhaseWindow> phaseWindows;  // their rows
    std::vector<double> phase;              // accumulated over them, cycles
    std::vector<double> ridgePhase;         // the same from their frequencies alone
    double weightSum = 0;
    double meanFrequency = 0;  // of the measured beats, weighted, per mm
    double measuredEnd = 0;    // the elongation of the last measured row, um
    mutable std::mutex tablesLock;
    mutable std::map<double, std::shared_ptr<BandedModeTables>> tables;  // by r0, guarded by tablesLock
};

// The trace's merit on the phase the ridge's frequencies make alone. The
// phase read in the windows is far more precise, but its whole cycles
// follow the ridge from window to window, and far from the fitted pull a
// reading can land either side of half a cycle, a jump in the merit that
// makes false minima; the ridge's phase grows smoothly with the
// parameters. The steps before the search follow it into the valley, the
// search then goes on on the read phase.
class RidgePhaseMeasure final : public FitMeasure {
public:
    explicit RidgePhaseMeasure(const TraceMeasure& t) : trace(t) {}

    FitScore score(const FormValues& values, const FitDraw& engine) const override
    {
        return trace.evaluate(values, engine, TraceMerit::ridgePhase).score;
    }

    std::vector<int> undetermined(const FormValues& values, const std::vector<FitBounds>& bounds,
                                  const FitOptions& o, std::uint64_t& simulations) const override
    {
        return trace.undetermined(values, bounds, o, simulations);
    }

private:
    const TraceMeasure& trace;
};

// The trace's merit on its rows: the measured rows against the simulated
// ones times the slow envelope that fits them best (rowMisses), in units of
// the rows' RMS miss at the point this stage starts from (the trace's
// noise, and what the phase's fit left), so the merit reads about 1 there
// and falls below it as the beats' depth and shape come to match; the
// pull's end adds its miss in units of the phase's RMS miss there, so it
// weighs as it did in the phase's merit.
// Beside the phase, the rows carry how deep the beats are and how the mean
// level curves, and every row counts, where the phase gathers each window
// into one reading: the heat zone's L0 and L1, which trade against each
// other along the phase's valley, separate (a least-squares fit of the
// rows is the likeliest under white noise). Its minimum is only sharp near
// the phase's (a miss of half a cycle reads as a match of the next beat),
// so this is the last stage. The misses do not depend on the detector's
// scale nor on a slow drift (the envelope takes both), and a gap holds no
// rows to miss.
class RowsMeasure final : public FitMeasure {
public:
    RowsMeasure(const TraceMeasure& t, RowUnits u) : trace(t), units(u) {}

    TraceScore evaluate(const FormValues& values, const FitDraw& engine) const
    {
        return trace.evaluate(values, engine, TraceMerit::rows, units);
    }

    FitScore score(const FormValues& values, const FitDraw& engine) const override
    {
        return evaluate(values, engine).score;
    }

    std::vector<int> undetermined(const FormValues& values, const std::vector<FitBounds>& bounds,
                                  const FitOptions& o, std::uint64_t& simulations) const override
    {
        return trace.undetermined(values, bounds, o, simulations);
    }

    // The smallest change of the merit that tells a lower one, near its
    // minimum: there it reads about 1, and a parameter a tenth of its
    // standard deviation from it adds 0.01 to the rows' chi-square, 0.01 / n
    // to the merit's square of n rows.
    double resolution() const { return 0.005 / static_cast<double>(trace.measured.size()); }

private:
    const TraceMeasure& trace;
    const RowUnits units;
};

// Gauss-Newton steps damped as Levenberg and Marquardt damp them, on the
// phase misses, in the fit's scaled parameters. Their steps follow the
// merit's narrow valley (the heat zone's L0 and L1 trade against each
// other along it, and L1's range is hundreds of times what the beats
// allow) where a simplex crawls; the fit's own search then goes on from
// the point reached, so every claim of a minimum is still its probes'.
class GaussNewtonStart {
public:
    GaussNewtonStart(const FitMeasure& m, const FormValues& s, std::vector<FitBounds> b, const FitOptions& o)
        : measure(m), start(s), bounds(std::move(b)), engine(o.draw())
    {
        engine.engine.fast.helperThread = o.jobs <= 1;
    }

    // The point reached from start; simulations grows by the draws made.
    // The steps end once one lowers the merit by less than `small` of it.
    FormValues run(int iterations, std::uint64_t& simulations, double small = 1e-3)
    {
        std::vector<double> u(bounds.size());
        for (std::size_t j = 0; j < bounds.size(); ++j)
            u[j] = (start[bounds[j].index] - bounds[j].lower) / (bounds[j].upper - bounds[j].lower);
        FitScore best = score(u, simulations);
        double damping = 1e-3;
        for (int it = 0; it < iterations && !best.failed; ++it) {
            std::vector<std::vector<double>> J;
            if (!jacobian(u, best, J, simulations))
                break;
            const std::size_t p = u.size();
            std::vector<std::vector<double>> A(p, std::vector<double>(p));
            std::vector<double> gradient(p);
            for (std::size_t a = 0; a < p; ++a) {
                for (std::size_t b = 0; b < p; ++b)
                    A[a][b] = std::inner_product(J[a].begin(), J[a].end(), J[b].begin(), 0.0);
                gradient[a] = -std::inner_product(J[a].begin(), J[a].end(), best.residuals.begin(), 0.0);
            }
            bool moved = false;
            for (int tries = 0; tries < 4 && !moved; ++tries, damping *= 10) {
                std::vector<std::vector<double>> D = A;
                std::vector<double> step = gradient;
                for (std::size_t a = 0; a < p; ++a)
                    D[a][a] *= 1 + damping;
                if (!solveSmall(D, step))
                    continue;
                std::vector<double> v = u;
                for (std::size_t a = 0; a < p; ++a)
                    v[a] = std::clamp(v[a] + step[a], 0.0, 1.0);
                FitScore next = score(v, simulations);
                if (!next.failed && next.merit < best.merit) {
                    moved = true;
                    const bool last = next.merit > (1 - small) * best.merit;
                    best = std::move(next);
                    u = v;
                    damping = std::max(damping / 100, 1e-6);
                    if (last)
                        return valuesAt(u);
                }
            }
            if (!moved)
                break;
        }
        return valuesAt(u);
    }

private:
    FormValues valuesAt(const std::vector<double>& u) const
    {
        FormValues v = start;
        for (std::size_t j = 0; j < bounds.size(); ++j)
            v[bounds[j].index] = bounds[j].lower + u[j] * (bounds[j].upper - bounds[j].lower);
        v[parameterAt("x0")] = extrusionWithFullPasses(v[parameterAt("x0")], v[parameterAt("steps")]);
        return v;
    }

    FitScore score(const std::vector<double>& u, std::uint64_t& simulations) const
    {
        ++simulations;
        return measure.score(valuesAt(u), engine);
    }

    // The misses' derivatives by central differences (one-sided at a bound).
    bool jacobian(const std::vector<double>& u, const FitScore& at, std::vector<std::vector<double>>& J,
                  std::uint64_t& simulations) const
    {
        constexpr double h = 1e-3;  // of each range
        for (std::size_t j = 0; j < u.size(); ++j) {
            std::vector<double> up = u, down = u;
            up[j] = std::min(1.0, u[j] + h);
            down[j] = std::max(0.0, u[j] - h);
            const FitScore a = score(up, simulations);
            const FitScore b = down[j] == u[j] ? at : score(down, simulations);
            if (a.failed || b.failed || a.residuals.size() != at.residuals.size()
                || b.residuals.size() != at.residuals.size())
                return false;
            J.emplace_back(at.residuals.size());
            for (std::size_t i = 0; i < at.residuals.size(); ++i)
                J[j][i] = (a.residuals[i] - b.residuals[i]) / (up[j] - down[j]);
        }
        return true;
    }

    const FitMeasure& measure;
    const FormValues& start;
    const std::vector<FitBounds> bounds;
    FitDraw engine;
};

// values with parameter index moved by delta, x0 then moved to where the
// draw makes whole passes as every draw of the fit does (the pass count's
// rounding would otherwise make a derivative of a jump).
FormValues withFullPasses(FormValues values, int index, double delta)
{
    values[index] += delta;
    values[parameterAt("x0")] = extrusionWithFullPasses(values[parameterAt("x0")], values[parameterAt("steps")]);
    return values;
}

// Linearised uncertainties of the fitted parameters and of the waist: J
// the weighted phase misses' derivatives and g the waist's, by central
// differences over the determined parameters; the misses' scale from their
// sum of squares (Gauss-Newton). Sets r.waistError_um and r.errors (NaN
// where not estimable).
void traceUncertainty(const std::function<TraceScore(const FormValues&)>& evaluate, const TraceFitOptions& options,
                      TraceFitResult& r)
{
    const FitResult& fit = r.fit;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    r.waistError_um = nan;
    r.errors.assign(fit.bounds.size(), nan);
    const TraceScore base = evaluate(fit.values);
    ++r.fit.simulations;
    std::vector<std::size_t> free;  // into fit.bounds
    for (std::size_t j = 0; j < fit.bounds.size(); ++j)
        if (std::find(fit.undetermined.begin(), fit.undetermined.end(),
                      parameterTable[fit.bounds[j].index].name)
            == fit.undetermined.end())
            free.push_back(j);
    const std::vector<double>& residuals = base.data;
    const std::size_t p = free.size(), n = residuals.size();
    if (p == 0 || base.score.failed || n <= p + 1)
        return;
    std::vector<std::vector<double>> J(p, std::vector<double>(n));
    std::vector<double> g(p);
    for (std::size_t j = 0; j < p; ++j) {
        const FitBounds& bounds = fit.bounds[free[j]];
        const double h = 1e-3 * (bounds.upper - bounds.lower);
        const FormValues up = withFullPasses(fit.values, bounds.index, h),
                         down = withFullPasses(fit.values, bounds.index, -h);
        const double span = up[bounds.index] - down[bounds.index];
        const TraceScore a = evaluate(up), b = evaluate(down);
        r.fit.simulations += 2;
        if (a.score.failed || b.score.failed || a.data.size() != n || b.data.size() != n)
            return;
        for (std::size_t i = 0; i < n; ++i)
            J[j][i] = (a.data[i] - b.data[i]) / span;
        g[j] = (waistOf(a.score.draw) - waistOf(b.score.draw)) / span;
    }
    std::vector<std::vector<double>> A(p, std::vector<double>(p));
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = 0; b < p; ++b)
            for (std::size_t i = 0; i < n; ++i)
                A[a][b] += J[a][i] * J[b][i];
    // The misses' variance from their sum of squares; each independent
    // datum counted `repeats` times inflates the covariance as much.
    double squares = 0;
    for (const double x : residuals)
        squares += x * x;
    const double scale = base.repeats * squares / static_cast<double>(n - p);
    const double sigmas = options.waistSigmas;
    // The search tells points apart to traceFitFinestStep of each range
    // (below it the draw's discrete passes move the merit in steps of their
    // own): the fitted point may sit that far from the minimum whatever the
    // noise, which adds in squares to the spread.
    std::vector<double> resolution(p);
    double waistResolution = 0;
    for (std::size_t j = 0; j < p; ++j) {
        resolution[j] = traceFitFinestStep * (fit.bounds[free[j]].upper - fit.bounds[free[j]].lower);
        waistResolution = std::hypot(waistResolution, g[j] * resolution[j]);
    }
    // spread = g^T (J^T J)^-1 g; a parameter's variance the diagonal of (J^T J)^-1.
    std::vector<double> c = g;
    if (solveSmall(A, c))
        r.waistError_um = std::hypot(
            sigmas * std::sqrt(scale * std::inner_product(g.begin(), g.end(), c.begin(), 0.0)), waistResolution);
    for (std::size_t j = 0; j < p; ++j) {
        std::vector<double> unit(p, 0.0);
        unit[j] = 1;
        if (solveSmall(A, unit))
            r.errors[free[j]] = std::hypot(sigmas * std::sqrt(scale * unit[j]), resolution[j]);
    }
}

// A profile and a trace of the same pull at once: the trace's draw is
// scored against the profile too, and the merits add in squares (the
// profile's um and the phase's cycles: a micrometre of radius weighs as a
// cycle of the beats). Its rms and largest are the profile's.
class ProfileAndTraceMeasure final : public FitMeasure {
public:
    ProfileAndTraceMeasure(const FitMeasure& t, const TargetProfile& p, const FitOptions& o)
        : trace(t), profile(p), options(o)
    {
    }

    FitScore score(const FormValues& values, const FitDraw& engine) const override
    {
        FitScore t = trace.score(values, engine);
        if (t.failed)
            return t;
        FitScore s = scoreProfileDraw(std::move(t.draw), profile, options);
        if (s.failed)
            return s;
        s.residuals = std::move(t.residuals);
        s.residuals.push_back(s.merit);
        s.merit = std::hypot(s.merit, t.merit);
        s.pullEnd_um = t.pullEnd_um;
        return s;
    }

    // Undetermined by both.
    std::vector<int> undetermined(const FormValues& values, const std::vector<FitBounds>& bounds,
                                  const FitOptions& o, std::uint64_t& simulations) const override
    {
        const std::vector<int> byTrace = trace.undetermined(values, bounds, o, simulations);
        const std::vector<int> byProfile = undeterminedParameters(profile, values, bounds, o, simulations);
        std::vector<int> out;
        for (const int i : byTrace)
            if (std::find(byProfile.begin(), byProfile.end(), i) != byProfile.end())
                out.push_back(i);
        return out;
    }

private:
    const FitMeasure& trace;
    const TargetProfile& profile;
    const FitOptions& options;
};

// The search that goes on from the Gauss-Newton steps' point with the
// small steps of a restart, no finer than the trace's finest step; a lower
// merit is one lower by more than resolution (absolute and relative), when
// that is finer than the fit's own.
FitOptions traceSearch(const FitOptions& fit, double resolution)
{
    FitOptions search = fit;
    search.initialStep = search.restartStep;
    search.parameterTolerance = std::max(search.parameterTolerance, traceFitFinestStep);
    std::erase_if(search.probeSteps, [](double h) { return h < 10 * traceFitFinestStep; });
    search.rmsTolerance_um = std::min(search.rmsTolerance_um, resolution);
    search.relativeTolerance = std::min(search.relativeTolerance, resolution);
    return search;
}

// The fit of measure (the trace's, or with a profile), the trace's ridges,
// waist and uncertainties at the fitted point. With byRows, the trace's
// rows have the last word (RowsMeasure) from where the phase's steps end.
TraceFitResult fitWith(const FitMeasure& measure, const FitMeasure& coarse, const TraceMeasure& trace,
                       const FormValues& start, const std::vector<FitParameter>& parameters,
                       const TraceFitOptions& options, bool byRows)
{
    TraceFitResult r;
    std::uint64_t before = 0;
    const std::vector<FitBounds> bounds = resolveFitBounds(parameters, start);
    // Into the valley on the ridge's phase, then along it on the read one.
    const FormValues nearer =
        GaussNewtonStart(coarse, start, bounds, options.fit).run(options.gaussNewtonIterations, before);
    FormValues polished =
        GaussNewtonStart(measure, nearer, bounds, options.fit).run(options.gaussNewtonIterations, before);
    const FitDraw engine = options.fit.draw();
    std::optional<RowsMeasure> rows;
    if (byRows) {
        const RowUnits units = trace.rowUnits(polished, engine);
        ++before;
        if (units.row > 0 && units.end > 0) {  // else the phase's point matches every row: it stands
            rows.emplace(trace, units);
            polished = GaussNewtonStart(*rows, polished, bounds, options.fit)
                           .run(options.gaussNewtonIterations, before, rows->resolution());
        }
    }
    // The bounds stay those of the start values.
    std::vector<FitParameter> bounded;
    for (const FitBounds& b : bounds) {
        bounded.push_back({std::string(parameterTable[b.index].name), b.lower, b.upper});
        polished[b.index] = std::clamp(polished[b.index], b.lower, b.upper);
    }
    const FitMeasure& last = rows ? static_cast<const FitMeasure&>(*rows) : measure;
    FitOptions search = traceSearch(options.fit, rows ? rows->resolution() : HUGE_VAL);
    if (rows)
        search.initialStep = 10 * traceFitFinestStep;
    r.fit = fitMeasure(last, polished, bounded, search);
    r.fit.simulations += before;
    r.measured = trace.ridge;
    const TraceScore at = rows ? rows->evaluate(r.fit.values, engine) : trace.evaluate(r.fit.values, engine);
    r.phaseRms_cycles = at.score.rms;
    FitScore s;
    r.simulated = trace.simulatedRidge(r.fit.values, engine, s);
    r.fit.simulations += 2;
    r.waist_um = waistOf(r.fit.best);
    if (rows)
        traceUncertainty([&](const FormValues& v) { return rows->evaluate(v, engine); }, options, r);
    else
        traceUncertainty([&](const FormValues& v) { return trace.evaluate(v, engine); }, options, r);
    return r;
}

void checkTraceOptions(const TraceFitOptions& options)
{
    if (options.tracePoints < minTraceFitPoints)
        throw FitError("a simulated trace needs at least " + std::to_string(minTraceFitPoints) + " rows");
}

}  // namespace

TraceFitResult fitTrace(const MeasuredTrace& measured, const FiberOptics& fiber, const FormValues& start,
                        const std::vector<FitParameter>& parameters, const TraceFitOptions& options)
{
    checkTraceOptions(options);
    const TraceMeasure trace(measured, fiber, options);
    return fitWith(trace, RidgePhaseMeasure(trace), trace, start, parameters, options, options.fitRows);
}

TraceFitResult fitProfileAndTrace(const TargetProfile& target, const MeasuredTrace& measured,
                                  const FiberOptics& fiber, const FormValues& start,
                                  const std::vector<FitParameter>& parameters, const TraceFitOptions& options)
{
    checkTraceOptions(options);
    if (target.size() == 0)
        throw FitError("the target profile is empty");
    const TraceMeasure trace(measured, fiber, options);
    const RidgePhaseMeasure ridge(trace);
    return fitWith(ProfileAndTraceMeasure(trace, target, options.fit),
                   ProfileAndTraceMeasure(ridge, target, options.fit), trace, start, parameters, options, false);
}

std::string traceWaistLine(const TraceFitResult& r)
{
    return "Waist from the trace: " + significantNumber(r.waist_um, 4) + " um (+-"
           + significantNumber(r.waistError_um, 2) + ")\n";
}

std::string traceErrorsLine(const TraceFitResult& r)
{
    std::string out = "Allowed by the trace:";
    for (std::size_t j = 0; j < r.fit.bounds.size() && j < r.errors.size(); ++j)
        out += std::string(j == 0 ? " " : ", ") + std::string(parameterTable[r.fit.bounds[j].index].name) + " +-"
               + significantNumber(r.errors[j], 2);
    return out + "\n";
}

}  // namespace taper
