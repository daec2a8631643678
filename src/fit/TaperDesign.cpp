#include "fit/TaperDesign.h"

#include "fit/SimulatedProfile.h"
#include "sim/HeatZoneTerms.h"
#include "text/NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace taper {

namespace {

constexpr int degree = heatZoneDegree;
constexpr int x0Index = parameterAt("x0");
constexpr int L0Index = firstHeatZoneTerm;  // L_k at L0Index + k

// Least-squares coefficients of a degree-5 polynomial in t through (t, v),
// by the normal equations with partial pivoting (t in [0, 1] keeps them
// well enough conditioned for a start value).
std::array<double, degree + 1> polynomialFit(const std::vector<double>& t, const std::vector<double>& v)
{
    constexpr int n = degree + 1;
    double a[n][n + 1] = {};
    for (std::size_t k = 0; k < t.size(); ++k) {
        double pi = 1;
        for (int i = 0; i < n; ++i, pi *= t[k]) {
            double pj = 1;
            for (int j = 0; j < n; ++j, pj *= t[k])
                a[i][j] += pi * pj;
            a[i][n] += pi * v[k];
        }
    }
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int i = c + 1; i < n; ++i)
            if (std::fabs(a[i][c]) > std::fabs(a[pivot][c]))
                pivot = i;
        for (int j = 0; j <= n; ++j)
            std::swap(a[c][j], a[pivot][j]);
        for (int i = 0; i < n; ++i) {
            if (i == c || a[c][c] == 0)
                continue;
            const double f = a[i][c] / a[c][c];
            for (int j = c; j <= n; ++j)
                a[i][j] -= f * a[c][j];
        }
    }
    std::array<double, n> out{};
    for (int i = 0; i < n; ++i)
        out[i] = a[i][i] != 0 ? a[i][n] / a[i][i] : 0.0;
    return out;
}

}  // namespace

IdealHotZone idealHotZone(const TargetProfile& target, double r0)
{
    // The monotone part of the target from its thinnest point outwards.
    const auto thinnest = static_cast<std::size_t>(
        std::min_element(target.radius_um.begin(), target.radius_um.end()) - target.radius_um.begin());
    std::size_t waistEdge = thinnest;
    while (waistEdge + 1 < target.size()
           && target.radius_um[waistEdge + 1] <= target.radius_um[thinnest])
        ++waistEdge;
    const double rw = target.radius_um[thinnest];
    const double waistLength = 2 * target.z_um[waistEdge];
    if (!(rw > 0 && rw < r0) || !(waistLength > 0))
        throw FitError("the target has no waist of positive radius and length to design for");

    // Points (s, z) with s = ln(r0 / r), outwards from the waist's edge,
    // keeping only those where the radius grows.
    std::vector<double> s{std::log(r0 / rw)};
    std::vector<double> z{target.z_um[waistEdge]};
    double lastRadius = rw;
    for (std::size_t i = waistEdge + 1; i < target.size() && lastRadius < r0; ++i) {
        const double r = std::min(target.radius_um[i], r0);
        if (r <= lastRadius)
            continue;
        s.push_back(std::log(r0 / r));
        z.push_back(target.z_um[i]);
        lastRadius = r;
    }
    // d(L e^{-2s}) = 2 e^{-2s} dz along the transition, from L = waist
    // length at the end of the draw.
    const std::size_t m = s.size();
    std::vector<double> L(m);
    double q = waistLength * std::exp(-2 * s[0]);
    L[0] = waistLength;
    for (std::size_t k = 1; k < m; ++k) {
        q += 2 * std::exp(-(s[k] + s[k - 1])) * (z[k] - z[k - 1]);
        L[k] = q * std::exp(2 * s[k]);
    }
    // Extrusion y at which each radius was drawn: dy = 2 L ds from the
    // outer end (s = 0).
    std::vector<double> y(m);
    y[m - 1] = 0;
    for (std::size_t k = m - 1; k-- > 0;)
        y[k] = y[k + 1] + (L[k] + L[k + 1]) * (s[k] - s[k + 1]);
    for (std::size_t k = 0; k + 1 < m; ++k) {
        const double growth = (L[k] - L[k + 1]) / (y[k] - y[k + 1]);
        if (!(L[k] > 0) || !(growth < 1))
            throw FitError("the target needs a hot zone that is not positive or grows as fast "
                           "as the draw (at radius "
                           + significantNumber(r0 * std::exp(-s[k])) + " um)");
    }
    return {std::move(y), std::move(L)};
}

FormValues heatZoneEstimate(const TargetProfile& target, const FormValues& base)
{
    const double r0 = r0_um(base);
    const IdealHotZone ideal = idealHotZone(target, r0);
    const std::vector<double>& y = ideal.y_um;
    const std::vector<double>& L = ideal.hot_zone_um;
    const std::size_t m = y.size();
    const double x0 = y[0];
    std::vector<double> t(m);
    for (std::size_t k = 0; k < m; ++k)
        t[k] = y[k] / x0;
    const auto c = polynomialFit(t, L);

    FormValues v = base;
    v[x0Index] = x0 / parameterTable[x0Index].toSimulation;
    for (int k = 0; k <= degree; ++k)
        v[L0Index + k] = c[k] / std::pow(x0, k) / parameterTable[L0Index + k].toSimulation;
    return v;
}

DesignResult designTaper(const DesignSpec& spec, const FormValues& base, const FitOptions& options,
                         const LimitAngle& limit, std::vector<FitParameter> parameters)
{
    DesignResult d;
    const double r0 = r0_um(base);
    d.target = designTarget(spec, r0, limit);
    d.start = heatZoneEstimate(d.target, base);

    if (parameters.empty()) {
        parameters.push_back({std::string(parameterTable[x0Index].name)});
        for (int k = 0; k <= degree; ++k)
            parameters.push_back({std::string(parameterTable[heatZoneTerm(k)].name)});
    }
    // The largest heat zone of the estimate over the draw, um.
    const double x0 = d.start[x0Index] * parameterTable[x0Index].toSimulation;
    double largestZone = 0;
    for (int i = 0; i <= 100; ++i) {
        const double y = x0 * i / 100;
        double L = 0;
        for (int k = degree; k >= 0; --k)
            L = L * y + d.start[L0Index + k] * parameterTable[L0Index + k].toSimulation;
        largestZone = std::max(largestZone, std::fabs(L));
    }
    for (FitParameter& p : parameters) {
        const int index = parameterIndex(p.name);
        if (index < 0)
            continue;  // resolveFitBounds names it
        const ParameterInfo& info = parameterTable[index];
        const double v = d.start[index];
        if (index == x0Index && std::isnan(p.lower) && std::isnan(p.upper)) {
            p.lower = std::max(info.minimum, 0.75 * v);
            p.upper = std::min(info.maximum, 1.25 * v);
        } else if (index > L0Index && index <= L0Index + degree && std::isnan(p.lower)
                   && std::isnan(p.upper)) {
            const double span = largestZone / std::pow(1.25 * x0, index - L0Index) / info.toSimulation;
            p.lower = std::max(info.minimum, v - span);
            p.upper = std::min(info.maximum, v + span);
        }
    }
    d.fit = fitProfile(d.target, d.start, parameters, options);

    d.target_waist_um = spec.waist_um;
    d.target_length_um = 2 * thinnedHalfLength(d.target.z_um, d.target.radius_um, r0);
    const SimulatedProfile fitted(d.fit.best.profile);
    d.fitted_length_um = 2 * thinnedHalfLength(fitted.z(), fitted.radius(), r0);
    d.fitted_waist_um = fitted.radius().empty()
                            ? 0.0
                            : 2 * *std::min_element(fitted.radius().begin(), fitted.radius().end());
    return d;
}

}  // namespace taper
