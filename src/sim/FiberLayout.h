#pragma once

#include "sim/SimulationParameters.h"

namespace taper {

// The straight half fiber that init_fiber() lays out: segment i (rank
// k = n - i, 1 at the heat-zone centre) is C k^2 long with
// C = (L0 + x0) / 2 * init_scale_factor / n^3, so the half fiber starts
// about 1.2 (L0 + x0) / 2 long, finely divided where the heat zone acts.

// The double just below the one nearest 3.6; the initial profile's lengths
// are scaled with it, and the results depend on it to the last bit.
inline constexpr double init_scale_factor = 3.5999999999999996;

// Length of the laid-out half fiber, um, from the sum of k^2 over 1..n.
constexpr double layoutHalfLength_um(double L0_um, double x0_um, double n)
{
    const double sumOfSquares = n * (n + 1) * (2 * n + 1) / 6;
    return (L0_um + x0_um) * 0.5 * init_scale_factor * sumOfSquares / (n * n * n);
}

// The longest half fiber any parameters within the table's ranges can
// draw, um. The layout grows with L0 + x0 and shrinks towards 1.2 (L0 +
// x0) / 2 as the segment count grows, so it is longest at the largest L0
// and x0 and the fewest segments; every pass then adds one step's
// extrusion x0 / (2 steps), and a draw makes at most steps + 1 passes.
// About 1.72e6 um (1.7 m): no point of any taper lies farther from its
// centre.
constexpr double longestHalfLength_um()
{
    const auto& rows = formParameters.rows;
    const auto& L0 = rows[parameterAt("L0")];
    const auto& x0 = rows[parameterAt("x0")];
    const double L0max = L0.maximum * L0.toSimulation;
    const double x0max = x0.maximum * x0.toSimulation;
    const double fewestSegments = rows[parameterAt("segments")].minimum;
    const double fewestSteps = rows[parameterAt("steps")].minimum;
    return layoutHalfLength_um(L0max, x0max, fewestSegments)
           + x0max * 0.5 * (fewestSteps + 1) / fewestSteps;
}

}  // namespace taper
