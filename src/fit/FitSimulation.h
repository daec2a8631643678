#pragma once

#include "FastEngine.h"
#include "SimulationParameters.h"
#include "SimulationRun.h"

// The one place where the fitting library runs the simulation core, so that
// a change of the core's run interface touches this pair only.

struct FitEngine {
    TaperSimulation::Engine engine = TaperSimulation::Engine::fast;
    // False when the caller keeps every core busy with simulations of its own.
    bool helperThread = true;
};

// One complete draw for values in form units.
SimulationResult simulateForm(const FormValues& values, const FitEngine& engine);

// While it lives, engines made with helperThread false get no helper thread.
// The fast engine's options are process-wide for now; once they travel in
// RunOptions, simulateForm passes engine.helperThread there and this scope
// becomes empty. Scopes of concurrent fits in one process must not overlap
// with different wishes (the defaults are one process-wide value).
class FitEngineScope {
public:
    explicit FitEngineScope(const FitEngine& engine);
    ~FitEngineScope();
    FitEngineScope(const FitEngineScope&) = delete;
    FitEngineScope& operator=(const FitEngineScope&) = delete;

private:
    FastEngineOptions saved;
    bool changed = false;
};
