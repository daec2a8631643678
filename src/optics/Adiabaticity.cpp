/*
 * Judges whether a tapered fibre, given as segments of radius and length, narrows gently enough to
 * be adiabatic. At each segment after the first, the taper angle, taken over a stretch set by the
 * beat length of two modes, is divided by a limit from their index difference. The worst ratio,
 * compared with a factor, gives the verdict. The overloads form a chain: one unpacks segments, one
 * builds the mode table, and the last does the work; bad input throws before any mode is solved.
 */
#include "optics/Adiabaticity.h"

#include "text/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace taper {

namespace {

// Radius at z on the polyline through the segment centres, held constant
// beyond the first and the last centre.
double radiusAt(std::span<const double> z, std::span<const double> r, double at)
{
    if (at <= z.front())
        return r.front();
    if (at >= z.back())
        return r.back();
    // The end checks above keep j between 1 and the last index, and positive lengths make the
    // centres strictly increasing, so the division is never by zero.
    const std::size_t j = static_cast<std::size_t>(std::upper_bound(z.begin(), z.end(), at) - z.begin());
    const double t = (at - z[j - 1]) / (z[j] - z[j - 1]);
    return r[j - 1] + t * (r[j] - r[j - 1]);
}

}  // namespace

std::string validateAdiabaticityInput(std::span<const double> radius_um,
                                      std::span<const double> length_um, double factor)
{
    if (radius_um.size() != length_um.size())
        return "adiabaticity: radius and length lists differ in size";
    if (radius_um.size() < 2)
        return "adiabaticity: the profile needs at least two segments";
    // Written as a negated comparison so that NaN is rejected too.
    if (!(factor > 0) || !std::isfinite(factor))
        return "adiabaticity: factor " + significantNumber(factor) + " must be a positive number";
    for (std::size_t i = 0; i < radius_um.size(); ++i) {
        if (!(radius_um[i] > 0) || !std::isfinite(radius_um[i]) || !(length_um[i] > 0)
            || !std::isfinite(length_um[i]))
            return "adiabaticity: segment " + std::to_string(i) + " has radius "
                   + significantNumber(radius_um[i]) + " um and length "
                   + significantNumber(length_um[i]) + " um; both must be positive";
    }
    return {};
}

AdiabaticityReport evaluateAdiabaticity(std::span<const double> radius_um,
                                        std::span<const double> length_um, const ModeTable& modes,
                                        double factor)
{
    const std::string error = validateAdiabaticityInput(radius_um, length_um, factor);
    if (!error.empty())
        throw std::invalid_argument(error);
    const std::size_t n = radius_um.size();
    std::vector<double> z(n);
    double before = 0;  // summed length of the segments before i
    for (std::size_t i = 0; i < n; ++i) {
        // Centres, not edges: lengths 100 and 200 give z = 50 and 200.
        z[i] = before + 0.5 * length_um[i];
        before += length_um[i];
    }

    AdiabaticityReport report;
    report.segments.reserve(n - 1);
    AdiabaticitySummary& s = report.summary;
    s.factor = factor;
    const double lambda = modes.solver().fiber().wavelength_um;
    for (std::size_t i = 1; i < n; ++i) {
        const double r = radius_um[i];
        const ModePair p = modes.at(r);
        // NaN for an unsolved mode carries through limit to ratio, where the row is counted as
        // unresolved.
        const double dn = p.nEff1 - p.nEff2;
        // A quarter beat length each way, at least the segment; the segment
        // alone where the radius is too thin to solve.
        const double h =
            std::isnan(p.beatLength_um) ? length_um[i] : std::max(p.beatLength_um / 4, length_um[i]);
        const double angle =
            (radiusAt(z, radius_um, z[i] - h) - radiusAt(z, radius_um, z[i] + h)) / (2 * h);
        // Radians, as both lengths are in um: r = 10, dn = 0.01 and lambda = 1.5 give 0.067, or 67
        // mrad.
        const double limit = r * dn / lambda;
        SegmentAdiabaticity row;
        row.index = static_cast<int>(i);
        row.z_um = z[i];
        row.radius_um = r;
        row.slope_mrad = 1000 * (radius_um[i - 1] - r) / length_um[i];
        row.angle_mrad = 1000 * angle;
        row.limit_mrad = 1000 * limit;
        row.ratio = std::fabs(angle) / limit;
        // The second test below picks the first resolved row even if its ratio is 0, so the worst
        // place gets set: at i = 3 with rows 1 and 2 unresolved, 2 + 1 == 3.
        if (std::isnan(row.ratio)) {
            ++s.unresolved;
        } else if (row.ratio > s.worstRatio || s.unresolved + 1 == static_cast<int>(i)) {
            s.worstRatio = row.ratio;
            s.worstZ_um = row.z_um;
            s.worstRadius_um = r;
        }
        s.maxLocalAngle_mrad = std::max(s.maxLocalAngle_mrad, std::fabs(row.angle_mrad));
        report.segments.push_back(row);
    }
    if (s.unresolved == static_cast<int>(n - 1))
        s.worstRatio = std::numeric_limits<double>::quiet_NaN();
    // One unresolved row is enough to deny the verdict, and a ratio equal to factor fails.
    s.adiabatic = s.unresolved == 0 && s.worstRatio < factor;
    return report;
}

AdiabaticityReport evaluateAdiabaticity(std::span<const double> radius_um,
                                        std::span<const double> length_um, const FiberOptics& fiber,
                                        double r0_um, ModeModel model, double factor)
{
    // Checked before the table is built, because minmax_element on an empty list gives iterators
    // that must not be dereferenced.
    const std::string error = validateAdiabaticityInput(radius_um, length_um, factor);
    if (!error.empty())
        throw std::invalid_argument(error);
    const auto [lo, hi] = std::minmax_element(radius_um.begin(), radius_um.end());
    const ModeTable table(ModeSolver(fiber, r0_um, model), *lo, *hi);
    return evaluateAdiabaticity(radius_um, length_um, table, factor);
}

AdiabaticityReport profileAdiabaticity(std::span<const Segment> profile, const FiberOptics& fiber,
                                       double r0_um, ModeModel model, double factor)
{
    std::vector<double> radius, length;
    radius.reserve(profile.size());
    length.reserve(profile.size());
    for (const Segment& s : profile) {
        radius.push_back(s.radius);
        length.push_back(s.length);
    }
    return evaluateAdiabaticity(radius, length, fiber, r0_um, model, factor);
}

}  // namespace taper
