#include "fit/FitSimulation.h"

namespace taper {

SimulationResult simulateForm(const FormValues& values, const FitEngine& engine)
{
    RunOptions options;
    options.engine = engine.engine;
    options.fastEngine.helperThread = engine.helperThread;
    return runSimulation(toSimulation(values), options);
}

} // namespace taper
