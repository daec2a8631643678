#pragma once

#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"

#include <string>
#include <vector>

namespace taper {

// One sentence per limit of sim/GlassLimits.h that the draw's peak
// temperature passes: the glass never reached its softening point, or it
// got hot enough to evaporate. Empty when the peak is within both. The
// peak is that of the last pass, the figure the window shows.
std::vector<std::string> glassWarnings(const SimulationParameters& p, const SimulationResult& r);

}  // namespace taper
