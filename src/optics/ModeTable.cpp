#include "optics/ModeTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace taper {

namespace {

constexpr int initialNodes = 17;
constexpr double smallestLogStep = 1e-7;

// Cubic through (x[k], y[k]), k = i .. i+3, evaluated at t.
double lagrange4(const double* x, const double* y, double t)
{
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
        double w = y[k];
        for (int j = 0; j < 4; ++j)
            if (j != k)
                w *= (t - x[j]) / (x[k] - x[j]);
        sum += w;
    }
    return sum;
}

// The pair at a radius, NaN where it is too thin to solve.
ModePair solveOrNan(const ModeSolver& solver, double radius_um)
{
    try {
        return solver.solve(radius_um);
    } catch (const std::domain_error&) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {radius_um, nan, nan, false, nan};
    }
}

}  // namespace

ModeTable::ModeTable(const ModeSolver& solver, double rMin_um, double rMax_um, double tolerance)
    : solver_(solver), rMin_(rMin_um), rMax_(rMax_um)
{
    if (!(std::isfinite(rMin_um) && std::isfinite(rMax_um) && rMin_um > 0 && rMin_um <= rMax_um))
        throw std::invalid_argument("mode table: radius range must satisfy 0 < min <= max");
    const double lo = std::log(rMin_um), hi = std::log(rMax_um);
    const int n = hi > lo ? initialNodes : 1;
    for (int i = 0; i < n; ++i) {
        const double x = n == 1 ? lo : lo + (hi - lo) * i / (n - 1);
        const ModePair p = solveOrNan(solver_, std::exp(x));
        logR_.push_back(x);
        n1_.push_back(p.nEff1);
        n2_.push_back(p.nEff2);
    }
    if (n < 4)
        return;

    // Intervals [logR_[i], logR_[i+1]] still to be checked, by left end.
    std::vector<double> pending(logR_.begin(), logR_.end() - 1);
    while (!pending.empty()) {
        struct Insert {
            double x, n1, n2;
        };
        std::vector<Insert> inserts;
        for (double left : pending) {
            const auto it = std::lower_bound(logR_.begin(), logR_.end(), left);
            const std::size_t i = static_cast<std::size_t>(it - logR_.begin());
            const double right = logR_[i + 1];
            const double mid = 0.5 * (left + right);
            const ModePair p = solveOrNan(solver_, std::exp(mid));
            const double e1 = std::fabs(interpolate(n1_, mid) - p.nEff1);
            const double e2 = std::fabs(interpolate(n2_, mid) - p.nEff2);
            if ((e1 > tolerance || e2 > tolerance) && right - left > smallestLogStep)
                inserts.push_back({mid, p.nEff1, p.nEff2});
        }
        pending.clear();
        for (const Insert& s : inserts) {
            const auto it = std::lower_bound(logR_.begin(), logR_.end(), s.x);
            const auto i = it - logR_.begin();
            logR_.insert(it, s.x);
            n1_.insert(n1_.begin() + i, s.n1);
            n2_.insert(n2_.begin() + i, s.n2);
        }
        // New intervals and their neighbours, whose stencils changed.
        for (const Insert& s : inserts) {
            const auto i = std::lower_bound(logR_.begin(), logR_.end(), s.x) - logR_.begin();
            for (auto j = std::max<std::ptrdiff_t>(i - 2, 0);
                 j <= std::min<std::ptrdiff_t>(i + 1, static_cast<std::ptrdiff_t>(logR_.size()) - 2);
                 ++j)
                pending.push_back(logR_[j]);
        }
        std::sort(pending.begin(), pending.end());
        pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    }
}

double ModeTable::interpolate(const std::vector<double>& y, double logR) const
{
    const std::size_t n = logR_.size();
    if (n < 4)
        return y.front();
    const auto it = std::upper_bound(logR_.begin(), logR_.end(), logR);
    std::size_t i = static_cast<std::size_t>(it - logR_.begin());  // first node right of logR
    // Stencil i-2 .. i+1 centred on the interval, clamped to the table.
    std::size_t first = i >= 2 ? i - 2 : 0;
    first = std::min(first, n - 4);
    return lagrange4(&logR_[first], &y[first], logR);
}

ModePair ModeTable::at(double radius_um) const
{
    if (!(radius_um >= rMin_ && radius_um <= rMax_) || logR_.size() < 4)
        return solveOrNan(solver_, radius_um);
    const double x = std::log(radius_um);
    const FiberOptics& f = solver_.fiber();
    ModePair p;
    p.radius_um = radius_um;
    p.nEff1 = interpolate(n1_, x);
    p.nEff2 = std::max(interpolate(n2_, x), f.nOutside);
    if (std::isnan(p.nEff1) || std::isnan(p.nEff2))
        return solveOrNan(solver_, radius_um);  // beside a node too thin to solve
    p.secondGuided = p.nEff2 > f.nOutside;
    p.beatLength_um = f.wavelength_um / (p.nEff1 - p.nEff2);
    return p;
}

double ModeTable::deltaN(double radius_um) const
{
    const ModePair p = at(radius_um);
    return p.nEff1 - p.nEff2;
}

double ModeTable::adiabaticLimit(double radius_um) const
{
    return radius_um * deltaN(radius_um) / solver_.fiber().wavelength_um;
}

}  // namespace taper
