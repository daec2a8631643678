#include "fit/SimulatedProfile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace taper {

SimulatedProfile::SimulatedProfile(const std::vector<Segment>& profile)
{
    const std::size_t n = profile.size();
    midZ.resize(n);
    midRadius.resize(n);
    double outerEdge = 0;  // z of the outer end of the segment being visited, um
    for (std::size_t k = 0; k < n; ++k) {
        const Segment& s = profile[n - 1 - k];
        midZ[k] = outerEdge + 0.5 * s.length;
        midRadius[k] = s.radius;
        outerEdge += s.length;
    }
}

double SimulatedProfile::radiusAt(double z_um) const
{
    if (midZ.empty())
        return std::nan("");
    if (!(z_um > midZ.front()))
        return midRadius.front();
    if (!(z_um < midZ.back()))
        return midRadius.back();
    const auto hi =
        static_cast<std::size_t>(std::upper_bound(midZ.begin(), midZ.end(), z_um) - midZ.begin());
    const std::size_t lo = hi - 1;
    const double span = midZ[hi] - midZ[lo];
    const double t = span > 0 ? (z_um - midZ[lo]) / span : 0.0;
    return midRadius[lo] + t * (midRadius[hi] - midRadius[lo]);
}

TargetProfile SimulatedProfile::sampled(double zMax_um, int points) const
{
    TargetProfile t;
    for (int i = 0; i < points; ++i) {
        const double z = zMax_um * i / (points - 1);
        t.z_um.push_back(z);
        t.radius_um.push_back(radiusAt(z));
    }
    return t;
}

ProfileMismatch compareProfile(const SimulatedProfile& simulated, const TargetProfile& target)
{
    ProfileMismatch m;
    double sum = 0;
    for (std::size_t i = 0; i < target.size(); ++i) {
        const double d = simulated.radiusAt(target.z_um[i]) - target.radius_um[i];
        if (!std::isfinite(d))
            m.finite = false;
        sum += d * d;
        m.largest_um = std::max(m.largest_um, std::fabs(d));
    }
    m.rms_um = target.size() ? std::sqrt(sum / static_cast<double>(target.size())) : 0.0;
    if (!m.finite) {
        m.rms_um = std::numeric_limits<double>::infinity();
        m.largest_um = std::numeric_limits<double>::infinity();
    }
    return m;
}

LocalAngles smoothedLocalAngles(const SimulatedProfile& profile, int span)
{
    LocalAngles out;
    const auto& z = profile.z();
    const auto& r = profile.radius();
    const std::size_t k = span > 0 ? static_cast<std::size_t>(span) : 1;
    for (std::size_t i = k; i + k < z.size(); ++i) {
        const double dz = z[i + k] - z[i - k];
        if (!(dz > 0))
            continue;
        out.radius_um.push_back(r[i]);
        out.angle_rad.push_back(std::fabs(r[i + k] - r[i - k]) / dz);
    }
    return out;
}

} // namespace taper
