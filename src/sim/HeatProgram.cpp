#include "sim/HeatProgram.h"

#include <cmath>

namespace taper {

double HeatProgram::hotZoneLength(const SimulationParameters& params, double y) const
{
    if (table_)
        return table_->at(y);
    const double y2 = y * y;
    const double y3 = y2 * y;
    const double y4 = y3 * y;
    const double y5 = y4 * y;
    const double S =
        params.L0 + params.L1 * y + params.L2 * y2 + params.L3 * y3 + params.L4 * y4 + params.L5 * y5;
    return std::fabs(S);
}

double HeatProgram::initialHotZone(const SimulationParameters& params) const
{
    return table_ ? table_->at(0) : params.L0;
}

}  // namespace taper
