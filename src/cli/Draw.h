#pragma once

#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "sim/TaperSimulation.h"

namespace taper {

// One draw at values (form units), with a progress bar of its passes on
// standard error while that is a terminal and progress is asked for.
SimulationResult simulate(const FormValues& values, TaperSimulation::Engine engine, bool progress);

}  // namespace taper
