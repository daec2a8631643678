#include "sim/ProfileFigures.h"

namespace taper {

void computeProfileFigures(const Segment* profile, std::uint32_t n, double r0, ProfileFigures& fig)
{
    if (n == 0)
        return;
    const double thinned = 0.99999 * r0;
    double fiberLength = 0;
    double m = r0;  // smallest radius
    double t = 0;   // thinned length of one half
    double s = 0;   // steepest fall of the radius
    for (std::uint32_t i = 1; i < n; ++i) {
        const Segment& seg = profile[i];
        fiberLength += seg.length;
        if (seg.radius < m)
            m = seg.radius;
        if (seg.radius < thinned)
            t += seg.length;
        const double q = (profile[i - 1].radius - seg.radius) / seg.length;
        if (q > s)
            s = q;
    }
    fig.fiber_length = fiberLength;
    fig.taper_length = 2 * t;
    fig.waist_diameter = 2 * m;
    fig.steepest_angle = 1000 * s;
}

double halfLength(const Segment* profile, std::uint32_t n)
{
    double sum = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        sum += profile[i].length;
    return sum;
}

} // namespace taper
