#include "sim/HotZoneProgram.h"

#include "sim/SimulationParameters.h"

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

namespace {

// "1000 mm": a parameter's largest value in its own unit (whole in the
// rows this is used for).
std::string largestText(std::string_view name)
{
    const ParameterInfo& p = parameterTable[parameterIndex(name)];
    return std::to_string(static_cast<long long>(p.maximum)) + ' ' + std::string(p.unit);
}

}  // namespace

double largestProgramExtrusion_um()
{
    const ParameterInfo& x0 = parameterTable[parameterAt("x0")];
    return x0.maximum * x0.toSimulation;
}

double largestProgramHotZone_um()
{
    const ParameterInfo& L0 = parameterTable[parameterAt("L0")];
    return L0.maximum * L0.toSimulation;
}

std::string hotZoneRowProblem(double x_um, double hot_zone_um, const std::string& xText,
                              const std::string& lengthText)
{
    const std::string x = xText.empty() ? std::string() : ' ' + xText;
    const std::string length = lengthText.empty() ? std::string() : ' ' + lengthText;
    if (!std::isfinite(x_um) || !std::isfinite(hot_zone_um))
        return "a value is not finite";
    if (x_um < 0)
        return "negative extrusion" + x;
    if (x_um > largestProgramExtrusion_um())
        return "the extrusion" + x + " is beyond the largest x0 (" + largestText("x0") + ")";
    if (!(hot_zone_um > 0))
        return "the hot zone" + length + " is not positive";
    if (hot_zone_um > largestProgramHotZone_um())
        return "the hot zone" + length + " is longer than the largest L0 (" + largestText("L0") + ")";
    return {};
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
        if (const std::string why = hotZoneRowProblem(x, L, {}, {});
            !why.empty())
            return row + why;
        if (i > 0 && !(x > program.x_um[i - 1]))
            return row + "the extrusion does not increase";
    }
    return {};
}

}  // namespace taper
