#include "sim/GlassLimits.h"

#include <cmath>

namespace taper {

namespace {

double offset_k(const SimulationParameters& p)
{
    return -celsius_offset_k - p.T0;
}

}  // namespace

double log10Viscosity(const SimulationParameters& p, double T_k)
{
    return p.A + p.B / (T_k - offset_k(p));
}

double viscosity_pa_s(const SimulationParameters& p, double T_k)
{
    return std::pow(10.0, log10Viscosity(p, T_k));
}

double softeningTemperature_c(const SimulationParameters& p)
{
    const double above = p.B / (softening_log10_viscosity_pa_s - p.A);  // T - T_off, K
    if (!(above > 0) || !std::isfinite(above))
        return std::nan("");
    return above + offset_k(p) - celsius_offset_k;
}

}  // namespace taper
