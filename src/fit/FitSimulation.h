#pragma once

#include "sim/FastEngine.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"

namespace taper {

// The one place where the fitting library runs the simulation core, so that
// a change of the core's run interface touches this pair only.

struct FitEngine {
    TaperSimulation::Engine engine = TaperSimulation::Engine::fast;
    // False when the caller keeps every core busy with simulations of its own.
    bool helperThread = true;
};

// One complete draw for values in form units.
SimulationResult simulateForm(const FormValues& values, const FitEngine& engine);

} // namespace taper
