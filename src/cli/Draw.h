#pragma once

#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "sim/TaperSimulation.h"

#include <functional>
#include <memory>

namespace taper {

// What makes the draw from its parameters and run options (runSimulation,
// or a run that records more along the way).
using DrawFunction = std::function<SimulationResult(const SimulationParameters&, const RunOptions&)>;

// One draw at values (form units), with a progress bar of its passes on
// standard error while that is a terminal and progress is asked for.
// hotZone, when given, replaces the polynomial L0 .. L5. By `draw` when
// given.
SimulationResult simulate(const FormValues& values, TaperSimulation::Engine engine, bool progress,
                          std::shared_ptr<const HotZoneProgram> hotZone = nullptr,
                          const DrawFunction& draw = {});

}  // namespace taper
