#pragma once

#include "sim/DrawSpec.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "sim/TaperSimulation.h"

#include <functional>

namespace taper {

// What makes a draw with its run options (runSimulation, or a run that
// records more along the way).
using DrawFunction = std::function<SimulationResult(const DrawSpec&, const RunOptions&)>;

// One draw, with a progress bar of its passes on standard error while that
// is a terminal and progress is asked for. By `by` when given.
SimulationResult simulate(const DrawSpec& draw, bool progress, const DrawFunction& by = {});

}  // namespace taper
