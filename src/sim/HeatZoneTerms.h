#pragma once

#include "sim/SimulationParameters.h"

namespace taper {

// The heat-zone length L(x) = L0 + L1 x + ... + L5 x^5 (x: the extrusion so
// far, um) has its coefficients in consecutive rows of the parameter table,
// L_k at heatZoneTerm(k). Code that walks the polynomial relies on that order.
inline constexpr int heatZoneDegree = 5;
inline constexpr int firstHeatZoneTerm = parameterAt("L0");

constexpr int heatZoneTerm(int k)
{
    return firstHeatZoneTerm + k;
}

// The degree of the term a row holds, or -1 when the row is no heat-zone term.
constexpr int heatZoneDegreeOf(int index)
{
    return index >= firstHeatZoneTerm && index <= firstHeatZoneTerm + heatZoneDegree
               ? index - firstHeatZoneTerm
               : -1;
}

namespace detail {
consteval bool heatZoneTermsAreConsecutive()
{
    for (int k = 0; k <= heatZoneDegree; ++k) {
        const std::string_view name = parameterTable[heatZoneTerm(k)].name;
        if (name.size() != 2 || name[0] != 'L' || name[1] != '0' + k)
            return false;
    }
    return true;
}
}  // namespace detail

static_assert(detail::heatZoneTermsAreConsecutive(), "L0 .. L5 must be consecutive rows of the table");

}  // namespace taper
