#include "FitSimulation.h"

SimulationResult simulateForm(const FormValues& values, const FitEngine& engine)
{
    RunOptions options;
    options.engine = engine.engine;
    return runSimulation(toSimulation(values), options);
}

FitEngineScope::FitEngineScope(const FitEngine& engine)
{
    if (engine.helperThread)
        return;
    saved = fastEngineDefaults();
    FastEngineOptions oneCore = saved;
    oneCore.helperThread = false;
    setFastEngineDefaults(oneCore);
    changed = true;
}

FitEngineScope::~FitEngineScope()
{
    if (changed)
        setFastEngineDefaults(saved);
}
