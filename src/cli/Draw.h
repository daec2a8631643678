#pragma once

#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "sim/TaperSimulation.h"

#include <memory>

namespace taper {

// One draw at values (form units), with a progress bar of its passes on
// standard error while that is a terminal and progress is asked for.
// hotZone, when given, replaces the polynomial L0 .. L5.
SimulationResult simulate(const FormValues& values, TaperSimulation::Engine engine, bool progress,
                          std::shared_ptr<const HotZoneProgram> hotZone = nullptr);

}  // namespace taper
