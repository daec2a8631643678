#include "optics/CoupledModeTable.h"

#include <boost/math/tools/roots.hpp>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace taper {

namespace {

constexpr double initialLogStep = 0.05;
constexpr double smallestLogStep = 1e-7;
constexpr int cutoffBisections = 60;
// Width of the bracket a solved effective index is polished to (the
// solver's, and trackModes' below).
constexpr double solvedIndexWidth = 2e-14;

// Runs work(first, stride) over `count` independent items: with a second
// thread when there are enough of them to pay for it (items 1, 3, ... there,
// 0, 2, ... here), all here when there are few or no thread can be had. The
// result does not depend on the split.
template <class Work>
void shareWork(std::size_t count, const Work& work)
{
    std::future<void> helper;
    if (count >= 8) {
        try {
            helper = std::async(std::launch::async, [&] { work(1, 2); });
        } catch (const std::system_error&) {
        }
    }
    if (!helper.valid()) {
        work(0, 1);
        return;
    }
    try {
        work(0, 2);
    } catch (...) {
        helper.wait();
        throw;
    }
    helper.get();
}

void checkModes(int modes)
{
    if (modes < 1 || modes > ModeValues::maxModes)
        throw std::invalid_argument("coupled modes: the mode count " + std::to_string(modes)
                                    + " must lie between 1 and " + std::to_string(ModeValues::maxModes));
}

// The modes near a prediction (all `modes` guided there). A scalar mode is
// the root of the solver's mode count: LP0m is where it equals m - 1, and
// it rises strictly as nEff falls, so a bracket whose ends straddle m - 1
// holds that mode and no other. A vector mode is a sign change of the
// vector mode function in a bracket narrower than half the predicted gap to
// its neighbours. Empty when a bracket cannot be found within the guide's
// range: the caller scans.
std::optional<LocalModes> trackModes(const ModeSolver& solver, double radius_um, const double* guess,
                                     int modes)
{
    const FiberOptics& f = solver.fiber();
    LocalModes out;
    out.radius_um = radius_um;
    out.fields = localFieldCount(solver.model());
    out.field.assign(out.fields, {});
    const bool scalar = solver.model() == ModeModel::scalar;
    for (int m = 0; m < modes; ++m) {
        auto fn = [&](double n) {
            return scalar ? solver.scalarPhase(radius_um, n) - m : solver.vectorModeFunction(radius_um, n);
        };
        const double above = m == 0 ? f.nCore : guess[m - 1],
                     below = m + 1 < modes ? guess[m + 1] : f.nOutside;
        const double gap = 0.5 * std::min(above - guess[m], guess[m] - below);
        if (!(gap > 0))
            return std::nullopt;
        // A prediction from the table's interpolant is good to about its
        // tolerance, one extrapolated from two nodes to far less: a narrow
        // bracket first, widened quickly to the gap to the neighbours and
        // slowly beyond it.
        double half = std::min(gap, 1e-9);
        double lo = guess[m] - half, hi = guess[m] + half, fLo = 0, fHi = 0;
        for (int widen = 0;;) {
            if (!(lo > f.nOutside) || !(hi < f.nCore) || widen > 8)
                return std::nullopt;     // the phase is not defined at nOutside
            fLo = fn(lo), fHi = fn(hi);  // fLo > 0 > fHi around a scalar mode
            if (scalar ? fLo > 0 && fHi < 0 : (fLo < 0) != (fHi < 0))
                break;
            if (half < gap) {
                half = std::min(gap, 100 * half);
            } else if (!scalar) {
                // The vector function changes sign at every HE1m and EH1m:
                // a bracket wider than the gap can hold a neighbour, which
                // a table that predicted this mode poorly would take for it.
                return std::nullopt;
            } else {
                half *= 2;
                ++widen;
            }
            lo = guess[m] - half, hi = guess[m] + half;
        }
        std::uintmax_t iterations = 200;
        const auto r = boost::math::tools::toms748_solve(
            fn, lo, hi, fLo, fHi, [](double x, double y) { return std::fabs(x - y) <= solvedIndexWidth; },
            iterations);
        const double root = 0.5 * (r.first + r.second);
        double values[maxLocalFields];
        localFieldValues(solver, radius_um, root, values);
        out.nEff.push_back(root);
        for (int k = 0; k < out.fields; ++k)
            out.field[k].push_back(values[k]);
    }
    out.guided = modes;
    return out;
}

void copyModes(const LocalModes& m, ModeValues& out)
{
    out.modes = static_cast<int>(m.nEff.size());
    out.fields = m.fields;
    for (int i = 0; i < out.modes; ++i) {
        out.nEff[i] = m.nEff[i];
        for (int k = 0; k < m.fields; ++k)
            out.field[k][i] = m.field[k][i];
        out.guided[i] = i < m.guided;
    }
}

}  // namespace

DirectModes::DirectModes(const ModeSolver& solver, int modes) : solver_(solver), modes_(modes)
{
    checkModes(modes);
}

void DirectModes::at(double radius_um, ModeValues& out, std::size_t& /*hint*/) const
{
    copyModes(solveLocalModes(solver_, radius_um, modes_), out);
}

CoupledModeTable::CoupledModeTable(const ModeSolver& solver, int modes, double rMin_um, double rMax_um,
                                   const std::atomic<bool>* stop)
    : solver_(solver),
      modes_(modes),
      fields_(localFieldCount(solver.model())),
      rMin_(rMin_um),
      rMax_(rMax_um),
      stop_(stop)
{
    checkModes(modes);
    if (!(std::isfinite(rMin_um) && std::isfinite(rMax_um) && rMin_um > 0 && rMin_um <= rMax_um))
        throw std::invalid_argument("coupled modes: radius range must satisfy 0 < min <= max");
    const double lo = std::log(rMin_um), hi = std::log(rMax_um);
    const int n = std::max(17, static_cast<int>(std::ceil((hi - lo) / initialLogStep)) + 1);
    const std::size_t width = static_cast<std::size_t>((1 + fields_) * modes_);
    logR_.resize(n);
    values_.resize(n * width);
    for (int i = 0; i < n; ++i)
        logR_[i] = i == n - 1 ? hi : lo + (hi - lo) * i / (n - 1);
    // From the thick end down, each node predicted from the two before it.
    std::vector<double> guess(modes_);
    for (int i = n - 1; i >= 0; --i) {
        const bool track = i + 2 < n;
        for (int m = 0; track && m < modes_; ++m)
            guess[m] = 2 * values_[(i + 1) * width + m] - values_[(i + 2) * width + m];
        fill(logR_[i], &values_[i * width], track ? guess.data() : nullptr);
    }
    findCutoffs();
    if (hi > lo)
        refine();
}

void CoupledModeTable::checkStop() const
{
    if (stop_ && stop_->load(std::memory_order_relaxed))
        throw ModeTableStopped();
}

void CoupledModeTable::fill(double logR, double* row, const double* guess) const
{
    checkStop();
    const double r = std::exp(logR);
    std::optional<LocalModes> tracked;
    // Near a cut-off the last mode's index creeps to nOutside: scan there.
    if (guess && guess[modes_ - 1] > solver_.fiber().nOutside + 1e-9)
        tracked = trackModes(solver_, r, guess, modes_);
    const LocalModes m = tracked ? *tracked : solveLocalModes(solver_, r, modes_);
    std::copy(m.nEff.begin(), m.nEff.end(), row);
    for (int k = 0; k < fields_; ++k)
        std::copy(m.field[k].begin(), m.field[k].end(), row + (1 + k) * modes_);
}

void CoupledModeTable::interpolate(double logR, std::size_t first, double* out) const
{
    auto weights = [&](std::size_t at, double* w) {
        const double* x = &logR_[at];
        for (int k = 0; k < 4; ++k) {
            w[k] = 1;
            for (int j = 0; j < 4; ++j)
                if (j != k)
                    w[k] *= (logR - x[j]) / (x[k] - x[j]);
        }
    };
    const std::size_t width = static_cast<std::size_t>((1 + fields_) * modes_);
    auto apply = [&](std::size_t at, const double* w, std::size_t column) {
        const double* y = &values_[at * width + column];
        out[column] = w[0] * y[0] + w[1] * y[width] + w[2] * y[2 * width] + w[3] * y[3 * width];
    };
    double w[4];
    weights(first, w);
    for (std::size_t i = 0; i < width; ++i)
        apply(first, w, i);
    // No stencil is moved off a mode's cut-off: within a thousandth of the
    // cut-off radius the solved mode's index lies within 1e-14 of the outside
    // index and its fields are rounding noise of 1e-6, which nodes on either
    // side of the kink interpolate alike (couplings agree to 1e-6 of their
    // peak either way).
}

// First node of the four around logR's interval; the interval is kept in hint.
std::size_t CoupledModeTable::stencil(double logR, std::size_t& hint) const
{
    const std::size_t n = logR_.size();
    if (!(hint + 1 < n && logR_[hint] <= logR && logR <= logR_[hint + 1])) {
        const auto it = std::upper_bound(logR_.begin(), logR_.end(), logR);
        const std::size_t right = static_cast<std::size_t>(it - logR_.begin());
        hint = std::min(right == 0 ? 0 : right - 1, n - 2);
    }
    return std::min(hint == 0 ? 0 : hint - 1, n - 4);
}

void CoupledModeTable::refine()
{
    if (logR_.size() < 4)
        return;
    const std::size_t width = static_cast<std::size_t>((1 + fields_) * modes_);
    // The modes solved at each midpoint checked, by its log r: an interval
    // checked again because a neighbour was split keeps its midpoint, and
    // the solve is what costs.
    std::map<double, std::vector<double>> solvedAt;
    std::vector<double> pending(logR_.begin(), logR_.end() - 1);  // intervals by left end
    while (!pending.empty()) {
        // Each pending interval's midpoint and the table's prediction there,
        // all from the table as it stands before this round's inserts.
        struct Check {
            double left, right, mid;
            std::vector<double> guess;
            std::vector<double>* solved;
        };
        std::vector<Check> checks;
        std::vector<Check*> unsolved;
        for (double left : pending) {
            std::size_t i = static_cast<std::size_t>(std::lower_bound(logR_.begin(), logR_.end(), left)
                                                     - logR_.begin());
            Check c{left, logR_[i + 1], 0.5 * (left + logR_[i + 1]), std::vector<double>(width),
                    nullptr};
            interpolate(c.mid, stencil(c.mid, i), c.guess.data());
            checks.push_back(std::move(c));
        }
        for (Check& c : checks) {
            c.solved = &solvedAt[c.mid];
            if (c.solved->empty()) {
                c.solved->resize(width);
                unsolved.push_back(&c);
            }
        }
        // The solves are independent: shared with a second thread, the
        // table is the same to the last bit.
        shareWork(unsolved.size(), [&](std::size_t first, std::size_t stride) {
            for (std::size_t k = first; k < unsolved.size(); k += stride)
                fill(unsolved[k]->mid, unsolved[k]->solved->data(), unsolved[k]->guess.data());
        });
        std::vector<std::pair<double, std::vector<double>>> inserts;
        for (const Check& c : checks)
            if (!resolved(c.left, c.right, c.guess, *c.solved) && c.right - c.left > smallestLogStep)
                inserts.emplace_back(c.mid, *c.solved);
        if (logR_.size() + inserts.size() > maxNodes)
            throw std::domain_error(
                "the modes cannot be resolved near radius "
                + std::to_string(std::exp(inserts.front().first))
                + " um: the mode table needs more than " + std::to_string(maxNodes) + " radii there");
        pending = insertNodes(inserts);
    }
}

// Puts the rows at their log radii into the table; returns the intervals to
// check again (by left end, sorted, once each): the new ones and their
// neighbours, whose stencils changed.
std::vector<double> CoupledModeTable::insertNodes(
    const std::vector<std::pair<double, std::vector<double>>>& inserts)
{
    const auto width = static_cast<std::ptrdiff_t>((1 + fields_) * modes_);
    for (const auto& [x, row] : inserts) {
        const auto i = std::lower_bound(logR_.begin(), logR_.end(), x) - logR_.begin();
        logR_.insert(logR_.begin() + i, x);
        values_.insert(values_.begin() + i * width, row.begin(), row.end());
    }
    std::vector<double> pending;
    const auto last = static_cast<std::ptrdiff_t>(logR_.size()) - 2;
    for (const auto& insert : inserts) {
        const auto i = std::lower_bound(logR_.begin(), logR_.end(), insert.first) - logR_.begin();
        for (auto j = std::max<std::ptrdiff_t>(i - 2, 0); j <= std::min<std::ptrdiff_t>(i + 1, last); ++j)
            pending.push_back(logR_[j]);
    }
    std::sort(pending.begin(), pending.end());
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    return pending;
}

// Whether the interpolant's prediction at an interval's midpoint matches
// the modes solved there, for every mode that couples over the interval.
bool CoupledModeTable::resolved(double left, double right, const std::vector<double>& guess,
                                const std::vector<double>& solved) const
{
    // With one mode guided over the whole interval there is nothing to couple.
    if (modes_ < 2 || !(right > logCutoff_[1]))
        return true;
    const double n3 = solver_.fiber().nOutside;
    for (int m = 0; m < modes_; ++m) {
        if (!(left > logCutoff_[m]))
            continue;  // cut off at the midpoint, or a kink inside
        // The outer decay w = k sqrt(nEff^2 - n3^2) is known to a relative
        // solvedIndexWidth / (2 (nEff - n3)), and the fields with it: close
        // to a cut-off no interpolant can match them better.
        const double noise = 10 * solvedIndexWidth / (2 * (solved[m] - n3));
        double largest = 0;
        for (int k = 1; k <= fields_; ++k)
            largest = std::max(largest, std::fabs(solved[k * modes_ + m]));
        const double scale = largest * std::max(fieldTolerance, noise);
        bool good = std::fabs(guess[m] - solved[m]) <= nEffTolerance;
        for (int k = 1; k <= fields_ && good; ++k)
            good = std::fabs(guess[k * modes_ + m] - solved[k * modes_ + m]) <= scale;
        if (!good)
            return false;
    }
    return true;
}

void CoupledModeTable::findCutoffs()
{
    const std::size_t width = static_cast<std::size_t>((1 + fields_) * modes_);
    const double n3 = solver_.fiber().nOutside;
    cutoff_.assign(modes_, 0.0);
    logCutoff_.assign(modes_, -std::numeric_limits<double>::infinity());
    for (int m = 0; m < modes_; ++m) {
        // Modes are cut off as the radius shrinks: the last node without m.
        std::ptrdiff_t last = -1;
        for (std::size_t i = 0; i < logR_.size(); ++i)
            if (!(values_[i * width + m] > n3))
                last = static_cast<std::ptrdiff_t>(i);
        if (last < 0)
            continue;
        if (last + 1 == static_cast<std::ptrdiff_t>(logR_.size())) {
            cutoff_[m] = std::numeric_limits<double>::infinity();  // never guided here
            logCutoff_[m] = cutoff_[m];
            continue;
        }
        double lo = logR_[last], hi = logR_[last + 1];
        for (int it = 0; it < cutoffBisections && hi - lo > 1e-15; ++it) {
            checkStop();
            const double mid = 0.5 * (lo + hi);
            const bool guided = static_cast<int>(solver_.allModes(std::exp(mid), m + 1).size()) > m;
            (guided ? hi : lo) = mid;
        }
        cutoff_[m] = std::exp(hi);
        logCutoff_[m] = hi;
    }
}

void CoupledModeTable::at(double radius_um, ModeValues& out, std::size_t& hint) const
{
    if (!(radius_um >= rMin_ && radius_um <= rMax_) || logR_.size() < 4) {
        copyModes(solveLocalModes(solver_, radius_um, modes_), out);
        return;
    }
    const double x = std::log(radius_um);
    double row[(1 + maxLocalFields) * ModeValues::maxModes];
    interpolate(x, stencil(x, hint), row);
    const double n3 = solver_.fiber().nOutside;
    out.modes = modes_;
    out.fields = fields_;
    for (int m = 0; m < modes_; ++m) {
        const bool guided = radius_um > cutoff_[m];
        out.guided[m] = guided;
        out.nEff[m] = guided ? std::max(row[m], n3) : n3;
        for (int k = 0; k < fields_; ++k)
            out.field[k][m] = guided ? row[(1 + k) * modes_ + m] : 0.0;
    }
}

struct BandedModeTables::Band {
    std::once_flag built;
    std::optional<CoupledModeTable> table;
};

class BandedModeTables::Source final : public ModeSource {
public:
    Source(const BandedModeTables& owner, std::vector<const CoupledModeTable*> tables)
        : owner_(owner), tables_(std::move(tables))
    {
    }

    // The band that holds the radius (on an edge, the upper band, as
    // bandOf chooses), the nearest band outside the range asked for (whose
    // table then solves directly). A few comparisons: a walk's radius
    // spans a few bands.
    void at(double radius_um, ModeValues& out, std::size_t& hint) const override
    {
        std::size_t k = 0;
        while (k + 1 < tables_.size() && radius_um < tables_[k]->rMin())
            ++k;
        tables_[k]->at(radius_um, out, hint);
    }
    int modes() const override { return owner_.modes_; }
    const ModeSolver& solver() const override { return owner_.solver_; }

private:
    const BandedModeTables& owner_;
    std::vector<const CoupledModeTable*> tables_;  // from the thickest band down
};

BandedModeTables::BandedModeTables(const ModeSolver& solver, int modes, double bandWidth,
                                   const std::atomic<bool>* stop)
    : solver_(solver), modes_(modes), width_(bandWidth), logR0_(std::log(solver.r0())), stop_(stop)
{
    checkModes(modes);
    if (!(bandWidth > 0) || !std::isfinite(bandWidth))
        throw std::invalid_argument("coupled modes: the band width must be a positive number");
}

BandedModeTables::~BandedModeTables() = default;

// Band 0 reaches a little above r0: a drawn profile's untouched ends can
// exceed it in the last bits, and a band above it for them alone would be
// a table built for nothing.
double BandedModeTables::edge(int k) const
{
    return k == 0 ? solver_.r0() * (1 + 1e-9) : std::exp(logR0_ - k * width_);
}

// The band whose range [edge(k + 1), edge(k)] holds the radius; on an edge,
// the upper band.
int BandedModeTables::bandOf(double radius_um) const
{
    const double k = std::floor((logR0_ - std::log(radius_um)) / width_);
    int band = static_cast<int>(std::clamp(k, -1e6, 1e6));
    while (radius_um > edge(band))
        --band;
    while (radius_um < edge(band + 1))
        ++band;
    return band;
}

const CoupledModeTable& BandedModeTables::band(int k)
{
    Band* b = nullptr;
    {
        std::lock_guard lock(mutex_);
        std::unique_ptr<Band>& slot = bands_[k];
        if (!slot)
            slot = std::make_unique<Band>();
        b = slot.get();
    }
    std::call_once(b->built, [&] {
        b->table.emplace(solver_, modes_, edge(k + 1), edge(k), stop_);
        ++built_;
    });
    return *b->table;
}

std::unique_ptr<ModeSource> BandedModeTables::source(double rMin_um, double rMax_um)
{
    if (!(std::isfinite(rMin_um) && std::isfinite(rMax_um) && rMin_um > 0 && rMin_um <= rMax_um))
        throw std::invalid_argument("coupled modes: radius range must satisfy 0 < min <= max");
    const int first = bandOf(rMax_um), last = bandOf(rMin_um);
    std::vector<const CoupledModeTable*> tables;
    for (int k = first; k <= last; ++k)
        tables.push_back(&band(k));
    return std::make_unique<Source>(*this, std::move(tables));
}

}  // namespace taper
