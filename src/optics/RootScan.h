#pragma once

// Root bracketing on a scan, apart from any particular equation: the mode
// solver hands it a continuous function of a scan variable in which the
// roots are spread about evenly, and it returns every root it can resolve.

#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/roots.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace taper {

struct RootScanOptions {
    double step = 0.3;           // scan step in t
    int maxRefinement = 40;      // halvings of a step where f turns fast
    double fastChange = 0.5;     // |f(t1) - f(t0)| that asks for a halving
    double polishWidth = 1e-14;  // bracket width in x after polishing
    double sameRoot = 1e-11;     // roots closer than this in x are one
    double dipDepth = 1e-6;      // closeness below which a dip hides roots
};

// Roots in x of f over the scan t in [t0, t1], where x = xOf(t) is strictly
// monotone (either way). f is continuous; |f| <= 1 or so. closeness (>= 0,
// zero at roots; may be empty) shows pairs of roots closer than a step that
// f alone cannot tell from no root: around each dip of it f is sampled at
// geometrically growing distances. enough() is asked after each step and
// ends the scan two steps later. The roots come back sorted by t.
class RootScan {
public:
    using Fn = std::function<double(double)>;
    RootScan(Fn f, Fn xOf, Fn closeness, RootScanOptions options)
        : f_(std::move(f)), xOf_(std::move(xOf)), closeness_(std::move(closeness)), opt_(options)
    {
    }

    std::vector<double> scan(double t0, double t1,
                             const std::function<bool(const std::vector<double>&)>& enough);

private:
    double fx(double t) const { return f_(xOf_(t)); }
    void polish(double ta, double tb, double fa, double fb);
    void splitDip(double tPrev, double t1, double fPrev, double f0, double f1);
    void clusterAround(double lo, double hi);

    Fn f_, xOf_, closeness_;
    RootScanOptions opt_;
    std::vector<double> roots_;  // in x
};

inline void RootScan::polish(double ta, double tb, double fa, double fb)
{
    if ((fa < 0) == (fb < 0) || fa == 0 || fb == 0)
        return;
    double xa = xOf_(ta), xb = xOf_(tb);
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(fa, fb);
    }
    std::uintmax_t iterations = 200;
    const double width = opt_.polishWidth;
    const auto r = boost::math::tools::toms748_solve(
        f_, xa, xb, fa, fb, [width](double x, double y) { return std::fabs(x - y) <= width; },
        iterations);
    const double root = 0.5 * (r.first + r.second);
    for (double known : roots_)
        if (std::fabs(known - root) < opt_.sameRoot)
            return;  // the same root seen from a dip and a sign change
    roots_.push_back(root);
}

// |f| dips between tPrev and t1 without a sign change: two roots closer
// than a step, if the dip's bottom crosses zero.
inline void RootScan::splitDip(double tPrev, double t1, double fPrev, double f0, double f1)
{
    const double sign = f0 < 0 ? -1.0 : 1.0;
    auto g = [&](double t) { return sign * fx(t); };
    std::uintmax_t iterations = 60;
    const auto low = boost::math::tools::brent_find_minima(g, tPrev, t1, 40, iterations);
    if (low.second < 0) {
        const double fm = sign * low.second;
        polish(tPrev, low.first, fPrev, fm);
        polish(low.first, t1, fm, f1);
    }
}

// A dip of the closeness in (lo, hi): f is sampled at geometrically growing
// distances from its bottom, which resolves a pair of roots however close.
inline void RootScan::clusterAround(double lo, double hi)
{
    std::uintmax_t iterations = 80;
    const auto best = boost::math::tools::brent_find_minima(
        [&](double t) { return closeness_(xOf_(t)); }, lo, hi, 52, iterations);
    if (best.second > opt_.dipDepth)
        return;
    const double centre = best.first;
    for (double dir : {-1.0, 1.0}) {
        double ta = centre, fa = fx(centre);
        for (double d = 1e-9 * (hi - lo);; d *= 2) {
            const double tb = std::clamp(centre + dir * d, lo, hi);
            const double fb = fx(tb);
            polish(ta, tb, fa, fb);
            ta = tb;
            fa = fb;
            if (tb == lo || tb == hi)
                break;
        }
    }
}

inline std::vector<double> RootScan::scan(double t0, double tEnd,
                                          const std::function<bool(const std::vector<double>&)>& enough)
{
    roots_.clear();
    double f0 = fx(t0), m0 = closeness_ ? closeness_(xOf_(t0)) : 0.0;
    double tPrev = t0, mPrev = m0, fPrev = f0;
    int extraSteps = 2;  // keep going a little once enough roots are known
    while (t0 < tEnd && extraSteps > 0) {
        if (enough(roots_))
            --extraSteps;
        double t1 = std::min(t0 + opt_.step, tEnd);
        double f1 = fx(t1);
        for (int depth = 0; depth < opt_.maxRefinement && std::fabs(f1 - f0) > opt_.fastChange;
             ++depth) {
            t1 = 0.5 * (t0 + t1);
            f1 = fx(t1);
        }
        const double m1 = closeness_ ? closeness_(xOf_(t1)) : 0.0;
        polish(t0, t1, f0, f1);
        if (closeness_ && m0 < mPrev && m0 < m1 && tPrev < t0)
            clusterAround(tPrev, t1);
        if ((fPrev < 0) == (f0 < 0) && (f0 < 0) == (f1 < 0) && std::fabs(f0) < std::fabs(fPrev)
            && std::fabs(f0) < std::fabs(f1) && tPrev < t0)
            splitDip(tPrev, t1, fPrev, f0, f1);
        tPrev = t0;
        mPrev = m0;
        fPrev = f0;
        t0 = t1;
        f0 = f1;
        m0 = m1;
    }
    std::vector<double> out = roots_;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end(),
                          [this](double x, double y) { return std::fabs(x - y) < opt_.sameRoot; }),
              out.end());
    return out;
}

}  // namespace taper
