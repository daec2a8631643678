#include "FitSimulation.h"

#include "FastEngine.h"

namespace {

// Saved by the outermost scope that switched the helper off.
FastEngineOptions savedEngineDefaults;

}  // namespace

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
    savedEngineDefaults = fastEngineDefaults();
    FastEngineOptions oneCore = savedEngineDefaults;
    oneCore.helperThread = false;
    setFastEngineDefaults(oneCore);
    changed = true;
}

FitEngineScope::~FitEngineScope()
{
    if (changed)
        setFastEngineDefaults(savedEngineDefaults);
}
