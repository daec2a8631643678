#include "cli/IdealDraw.h"

#include <cmath>

namespace taper {

double analyticWaistRadius(double r0, double L0, double a, double x)
{
    if (a == 0)
        return r0 * std::exp(-x / (2 * L0));
    const double growth = a * x / L0;
    if (!(growth > -1))
        return std::nan("");
    // log1p keeps small a accurate: the power tends to exp(-x / (2 L0)).
    return r0 * std::exp(-std::log1p(growth) / (2 * a));
}

double analyticExtrusionFor(double r0, double L0, double a, double radius)
{
    if (!(radius > 0 && r0 > 0 && L0 > 0))
        return std::nan("");
    const double ratio = std::log(r0 / radius);  // > 0 for a real taper
    if (a == 0)
        return 2 * L0 * ratio;
    // 1 + a x / L0 = (r0 / radius)^(2a)
    const double x = L0 * std::expm1(2 * a * ratio) / a;
    return x >= 0 && std::isfinite(x) ? x : std::nan("");
}

}  // namespace taper
