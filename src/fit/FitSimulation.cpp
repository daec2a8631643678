#include "fit/FitSimulation.h"

#include <cmath>

namespace taper {

SimulationResult simulateForm(const FormValues& values, const FitDraw& how)
{
    RunOptions options;
    options.stop = how.stop;
    return runSimulation(how.at(values), options);
}

double extrusionWithFullPasses(double x0, double steps)
{
    const ParameterInfo& info = parameterTable[parameterAt("x0")];
    const double step_um = x0 * info.toSimulation * 0.5 / steps;
    if (!(step_um > 0) || !std::isfinite(step_um) || !(steps >= 1 && steps <= 1 << 16))
        return x0;
    // A step of at most 36 significant bits: k step for k <= steps + 1 (at
    // most 17 bits) is exact, so the running sum is exact and ends on x0 / 2.
    int exponent = 0;
    std::frexp(step_um, &exponent);
    const double quantum = std::ldexp(1.0, exponent - 36);
    const double nearest = std::round(step_um / quantum);
    // The form value must come back to the same x0 in um through the
    // factor to the simulation's unit; a few neighbours are tried.
    for (int i = 0; i < 64; ++i) {
        const double j = nearest + ((i & 1) ? -(i + 1) / 2 : i / 2);
        const double x0_um = 2 * steps * (j * quantum);
        const double form = x0_um / info.toSimulation;
        if (form * info.toSimulation == x0_um && x0_um * 0.5 / steps == j * quantum
            && form >= info.minimum && form <= info.maximum)
            return form;
    }
    return x0;
}

}  // namespace taper
