#pragma once

#include "sim/DrawSpec.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"

#include <atomic>

namespace taper {

// The one place where the fitting library runs the simulation core, so that
// a change of the core's run interface touches this pair only.

// How the fit draws each candidate: everything of a draw but the values,
// which the fit moves, and the flag that stops it.
struct FitDraw {
    HeatProgram heat;   // the polynomial L0 .. L5 unless a table replaces it
    DrawEngine engine;  // helper thread off when the caller keeps every core busy
    // When set, a draw ends before its next pass once it reads true.
    const std::atomic<bool>* stop = nullptr;

    // The draw of values (form units).
    DrawSpec at(const FormValues& values) const { return drawOf(values, heat, engine); }
};

// One complete draw for values in form units.
SimulationResult simulateForm(const FormValues& values, const FitDraw& how);

// The draw adds the step extrusion x0 / (2 steps) up in a running sum and
// makes one more pass while the sum has not passed x0 / 2, so whether it
// makes steps or steps + 1 passes depends on the sum's rounding: almost at
// random as x0 varies in its last digits. One pass more is a step more of
// extrusion, a jump in the profile a fit sees as noise. This returns the x0
// (form units, mm) next to x0, within about 1e-11 of it, whose step is a
// short binary fraction: the running sum is exact, the draw makes steps + 1
// passes as it does at round values like the form's 10 mm. x0 itself when
// there is no such value within the form's range.
double extrusionWithFullPasses(double x0, double steps);

}  // namespace taper
