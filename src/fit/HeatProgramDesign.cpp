#include "fit/HeatProgramDesign.h"

#include "fit/SimulatedProfile.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace taper {

namespace {

constexpr int x0Index = parameterAt("x0");
constexpr int gridPoints = 400;
constexpr int angleSpan = 3;              // midpoints either side of a local angle
constexpr double waistTolerance = 0.005;  // relative; a draw off by more is not chosen
constexpr int waistSteps = 4;  // draws that move x0 alone  // of the transition, in ln(r0 / r)
// The transition's ends are read this fraction of (r0 - waist radius) inside
// them: a drawn waist is never exactly flat nor an untouched end exactly r0.
constexpr double edgeFraction = 1e-3;
// A local angle (rad) at or below this is flat glass: the untouched ends,
// whose radius differs from r0 in its last bits (r0 + 1e-14 um, angles of
// 1e-15). Its ratio is nil at any limit and never the worst, so the limit is
// not asked there. A tabulated limit ends at r0 and solves directly above it,
// about a millisecond a radius: asked there, it made most of a draw's cost.
constexpr double flatAngle = 1e-12;

// A transition on the grid: depth S = ln(r0 / waist radius) and z (um from
// the centre) at ln(r0 / r) = u S for u = j / gridPoints.
struct Transition {
    double depth = 0;
    std::vector<double> z;
};

// Reads z(r) of a half-profile (centre first, thinnest at the centre side):
// for each grid radius, the outermost z where the profile is at or below it.
Transition transitionOf(const std::vector<double>& z, const std::vector<double>& radius, double r0)
{
    Transition t;
    const double rMin = *std::min_element(radius.begin(), radius.end());
    t.depth = std::log(r0 / rMin);
    t.z.resize(gridPoints + 1);
    const double margin = edgeFraction * (r0 - rMin);
    std::size_t i = radius.size() - 1;
    for (int j = 0; j <= gridPoints; ++j) {
        const double r =
            std::clamp(r0 * std::exp(-t.depth * j / gridPoints), rMin + margin, r0 - margin);
        while (i > 0 && radius[i] > r)
            --i;
        if (i + 1 >= radius.size() || radius[i] > r) {
            t.z[j] = z[i];
            continue;
        }
        const double f = (r - radius[i]) / (radius[i + 1] - radius[i]);
        t.z[j] = z[i] + f * (z[i + 1] - z[i]);
    }
    return t;
}

// The target the hot-zone model is solved for: the waist, the transition and
// a flat end at r0.
TargetProfile profileOf(const Transition& t, double r0)
{
    TargetProfile p;
    const double rw = r0 * std::exp(-t.depth);
    p.z_um.push_back(0);
    p.radius_um.push_back(rw);
    for (int j = gridPoints; j >= 0; --j) {
        if (p.z_um.size() > 1 && !(t.z[j] > p.z_um.back()))
            continue;  // keep z increasing
        p.z_um.push_back(t.z[j]);
        p.radius_um.push_back(r0 * std::exp(-t.depth * j / gridPoints));
    }
    p.z_um.push_back(p.z_um.back() * 1.25);
    p.radius_um.push_back(r0);
    return p;
}

// RMS miss in z over the grid plus the waist's miss in ln r, scaled to um by
// the waist's half length: what the iteration reduces.
double miss(const Transition& drawn, const Transition& target)
{
    double sum = 0;
    for (int j = 0; j <= gridPoints; ++j)
        sum += (drawn.z[j] - target.z[j]) * (drawn.z[j] - target.z[j]);
    const double waistMiss = (drawn.depth - target.depth) * target.z[gridPoints];
    return std::sqrt(sum / (gridPoints + 1) + waistMiss * waistMiss);
}

// The worst local angle / limit of a drawn profile (angles over a few
// midpoints either side, which the segment grid's ripple does not reach);
// 0 without a limit. Flat glass is skipped, and the edge of the thinning,
// at r0 in all but its last bits, is asked at r0 (see flatAngle).
double worstRatio(const SimulatedProfile& profile, const LimitAngle& limit, double r0)
{
    if (!limit)
        return 0;
    const LocalAngles a = smoothedLocalAngles(profile, angleSpan);
    double worst = 0;
    for (std::size_t i = 0; i < a.radius_um.size(); ++i)
        if (a.angle_rad[i] > flatAngle)
            worst = std::max(worst, a.angle_rad[i] / limit(std::min(a.radius_um[i], r0)));
    return worst;
}

HotZoneProgram programOf(const IdealHotZone& ideal)
{
    HotZoneProgram p;
    for (std::size_t k = ideal.y_um.size(); k-- > 0;) {
        if (!p.x_um.empty() && !(ideal.y_um[k] > p.x_um.back()))
            continue;
        p.x_um.push_back(ideal.y_um[k]);
        p.hot_zone_um.push_back(ideal.hot_zone_um[k]);
    }
    return p;
}

// The waist is the glass the last passes leave: a longer or shorter draw at
// the program's last hot zone L moves its ln r by dx / (2 L). A few such
// steps of x0 alone put the waist on the target's.
void holdWaist(ProgramDesign& out, const Transition& target, FitDraw how, double r0)
{
    DesignResult& d = out.design;
    how.heat = HeatProgram(std::make_shared<const HotZoneProgram>(out.program));
    for (int step = 0; step < waistSteps; ++step) {
        const SimulatedProfile profile(d.fit.best.profile);
        const double rMin = *std::min_element(profile.radius().begin(), profile.radius().end());
        const double miss = target.depth - std::log(r0 / rMin);
        if (std::fabs(miss) < 0.1 * waistTolerance)
            return;
        FormValues values = d.fit.values;
        const double x0 = values[x0Index] * parameterTable[x0Index].toSimulation;
        values[x0Index] = (x0 + 2 * out.program.at(x0) * miss) / parameterTable[x0Index].toSimulation;
        SimulationResult drawn = simulateForm(values, how);
        ++out.iterations;
        if (!drawn.initialised)
            return;
        d.fit.values = d.fit.rounded = values;
        d.fit.best = std::move(drawn);
    }
}

}  // namespace

ProgramDesign designHeatProgram(const DesignSpec& spec, const FormValues& base, const FitDraw& how,
                                const LimitAngle& limit, int iterations)
{
    ProgramDesign out;
    DesignResult& d = out.design;
    const double r0 = r0_um(base);
    d.target = designTarget(spec, r0, limit);
    const Transition target = transitionOf(d.target.z_um, d.target.radius_um, r0);
    Transition solved = target;  // what the model is solved for
    double bestMiss = INFINITY;  // of the draw kept
    double bestWaistMiss = INFINITY;
    for (int it = 0; it < iterations; ++it) {
        IdealHotZone ideal;
        try {
            ideal = idealHotZone(profileOf(solved, r0), r0);
        } catch (const FitError&) {
            if (it == 0)
                throw;
            break;  // the correction asks for a hot zone that does not exist
        }
        auto program = std::make_shared<HotZoneProgram>(programOf(ideal));
        FormValues values = base;
        values[x0Index] = ideal.y_um.front() / parameterTable[x0Index].toSimulation;
        FitDraw withProgram = how;
        withProgram.heat = HeatProgram(program);
        SimulationResult drawn = simulateForm(values, withProgram);
        ++out.iterations;
        if (!drawn.initialised)
            throw FitError("the segment count exceeds the simulation's capacity");
        const SimulatedProfile profile(drawn.profile);
        const Transition got = transitionOf(profile.z(), profile.radius(), r0);
        const double m = miss(got, target);
        if (!std::isfinite(m))
            break;
        // The waist first; among draws that hold it, the flattest transition
        // (without a limit: the closest one).
        const double waistMiss = std::fabs(std::expm1(target.depth - got.depth));
        const double score = limit ? worstRatio(profile, limit, r0) : m;
        const bool better = !std::isfinite(bestMiss) || waistMiss <= waistTolerance
                                ? score < bestMiss || bestWaistMiss > waistTolerance
                                : waistMiss < bestWaistMiss && bestWaistMiss > waistTolerance;
        if (better) {
            bestMiss = score;
            bestWaistMiss = waistMiss;
            out.program = *program;
            d.fit.values = values;
            d.fit.rounded = values;
            d.fit.best = std::move(drawn);
        }
        solved.depth += target.depth - got.depth;
        for (int j = 0; j <= gridPoints; ++j)
            solved.z[j] += target.z[j] - got.z[j];
    }
    if (!d.fit.best.initialised)
        throw FitError("the draw of the heat program does not reach the target's radii");
    holdWaist(out, target, how, r0);
    d.start = d.fit.values;
    const SimulatedProfile fitted(d.fit.best.profile);
    const ProfileMismatch mismatch = compareProfile(fitted, d.target);
    d.fit.rms_um = d.fit.rounded_rms_um = d.fit.merit = mismatch.rms_um;
    d.fit.largest_um = mismatch.largest_um;
    d.fit.peak_temp_c = d.fit.best.peak_temp_k - celsiusOffsetK;
    d.fit.simulations = static_cast<std::uint64_t>(out.iterations);
    d.fit.converged = true;
    d.fit.message = "the drawn taper stopped coming closer to the target";
    d.fit.bounds = {{x0Index, d.fit.values[x0Index], d.fit.values[x0Index]}};
    d.target_waist_um = spec.waist_um;
    d.target_length_um = 2 * thinnedHalfLength(d.target.z_um, d.target.radius_um, r0);
    d.fitted_length_um = 2 * thinnedHalfLength(fitted.z(), fitted.radius(), r0);
    d.fitted_waist_um = 2 * *std::min_element(fitted.radius().begin(), fitted.radius().end());
    return out;
}

}  // namespace taper
