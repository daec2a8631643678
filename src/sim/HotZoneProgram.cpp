#include "sim/HotZoneProgram.h"

#include <algorithm>
#include <cmath>

namespace taper {

double HotZoneProgram::at(double y) const
{
    if (!(y > x_um.front()))
        return hot_zone_um.front();
    if (!(y < x_um.back()))
        return hot_zone_um.back();
    // The first row beyond y; its predecessor is at or before y.
    const auto upper = std::upper_bound(x_um.begin(), x_um.end(), y);
    const auto k = static_cast<std::size_t>(upper - x_um.begin());
    const double x1 = x_um[k - 1];
    const double L1 = hot_zone_um[k - 1];
    if (y == x1)
        return L1;
    const double t = (y - x1) / (x_um[k] - x1);
    return L1 + t * (hot_zone_um[k] - L1);
}

std::string hotZoneProgramProblem(const HotZoneProgram& program)
{
    if (program.x_um.size() != program.hot_zone_um.size())
        return "x_um and hot_zone_um differ in length";
    if (program.x_um.empty())
        return "no rows";
    for (std::size_t i = 0; i < program.size(); ++i) {
        const std::string row = "row " + std::to_string(i + 1) + ": ";
        const double x = program.x_um[i];
        const double L = program.hot_zone_um[i];
        if (!std::isfinite(x) || !std::isfinite(L))
            return row + "a value is not finite";
        if (x < 0)
            return row + "negative extrusion";
        if (i > 0 && !(x > program.x_um[i - 1]))
            return row + "the extrusion does not increase";
        if (!(L > 0))
            return row + "the hot zone is not positive";
    }
    return {};
}

}  // namespace taper
