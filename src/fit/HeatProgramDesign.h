#pragma once

#include "fit/DesignTarget.h"
#include "fit/FitSimulation.h"
#include "fit/TaperDesign.h"
#include "sim/HotZoneProgram.h"

namespace taper {

// A design drawn with a tabulated heat program: the hot-zone length is
// solved pass by pass (a table over the extrusion) instead of fitted as a
// polynomial, so the draw can follow shapes no polynomial reaches.
struct ProgramDesign {
    DesignResult design;     // target, the draw at the solution (fit.best), lengths
    HotZoneProgram program;  // the solution: hot zone against extrusion of both halves
    int iterations = 0;      // draws made
};

// Starts from the hot-zone model of heatZoneEstimate (its table, no
// polynomial), then corrects what the thermal model draws differently:
// the profile is compared with the target on a common grid of ln(r0 / r)
// scaled to the waist, and the miss in z at each radius (and in the waist's
// ln r) is added to the target the model is solved for, until the draw
// stops improving or `iterations` draws were made. x0 follows from the table;
// the other values come from base; `how` draws them (its heat program is the
// one solved for). Throws FitError or DesignSpecError.
ProgramDesign designHeatProgram(const DesignSpec& spec, const FormValues& base, const FitDraw& how,
                                const LimitAngle& limit = {}, int iterations = 12);

}  // namespace taper
