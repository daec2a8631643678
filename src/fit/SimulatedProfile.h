#pragma once

#include "sim/Segment.h"
#include "fit/TargetProfile.h"

#include <vector>

namespace taper {

// A simulated half-profile on the axis a target uses: z from the heat-zone
// centre, at each segment's midpoint (the centre end of the last segment is
// z = 0). Between midpoints the radius is interpolated linearly; beyond the
// outermost midpoint it stays at the outer segment's radius, inside the
// innermost one at the centre segment's.
class SimulatedProfile {
public:
    explicit SimulatedProfile(const std::vector<Segment>& profile);

    double radiusAt(double z_um) const;

    // The profile as a target: points evenly spaced from z = 0 to zMax_um
    // (points >= 2), for fitting the simulation to its own output.
    TargetProfile sampled(double zMax_um, int points) const;

    // Midpoints and radii from the centre outwards.
    const std::vector<double>& z() const { return midZ; }
    const std::vector<double>& radius() const { return midRadius; }

private:
    std::vector<double> midZ;
    std::vector<double> midRadius;
};

// How far a simulated profile lies from a target, over the target's points.
struct ProfileMismatch {
    double rms_um = 0;      // root mean square of simulated - target radius
    double largest_um = 0;  // largest |simulated - target radius|
    bool finite = true;     // false when a compared radius is not finite
};

ProfileMismatch compareProfile(const SimulatedProfile& simulated, const TargetProfile& target);

// Local half angle |dr/dz| (rad) of a profile, a centred difference over
// `span` midpoints either side, at every midpoint that has them; the
// returned vectors are radius and angle from the centre outwards.
struct LocalAngles {
    std::vector<double> radius_um;
    std::vector<double> angle_rad;
};
LocalAngles smoothedLocalAngles(const SimulatedProfile& profile, int span);

} // namespace taper
