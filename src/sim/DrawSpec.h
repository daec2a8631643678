#pragma once

#include "sim/FastEngine.h"
#include "sim/HeatProgram.h"
#include "sim/SimulationParameters.h"
#include "sim/TaperSimulation.h"

#include <utility>

namespace taper {

// Which engine computes a draw; both give the same profile.
struct DrawEngine {
    TaperSimulation::Engine kind = TaperSimulation::Engine::fast;
    FastEngineOptions fast;  // with kind fast: kernels and helper thread of this draw
};

// One draw, fully described: its parameters, how it is heated and which
// engine computes it. This is the value taper-sim, the fit, the optics, the
// window and Python hand around; what a caller watches along the way (a
// progress bar, a stop flag, profiles) travels apart in RunOptions.
struct DrawSpec {
    SimulationParameters params;
    HeatProgram heat;
    DrawEngine engine;

    DrawSpec() = default;
    // Not explicit: a parameter block alone is a whole draw, heated by the
    // polynomial L0 .. L5 and computed by the fast engine.
    DrawSpec(const SimulationParameters& p, HeatProgram h = {}, DrawEngine e = {})
        : params(p), heat(std::move(h)), engine(e)
    {
    }

    // The same draw at other parameters (a comparison, a fit's candidate).
    DrawSpec withParams(const SimulationParameters& other) const
    {
        DrawSpec d = *this;
        d.params = other;
        return d;
    }
    // The same draw with another heat program (a design's table).
    DrawSpec withHeat(HeatProgram other) const
    {
        DrawSpec d = *this;
        d.heat = std::move(other);
        return d;
    }
};

// The draw of values in form units.
inline DrawSpec drawOf(const FormValues& values, HeatProgram heat = {}, DrawEngine engine = {})
{
    return {toSimulation(values), std::move(heat), engine};
}

}  // namespace taper
