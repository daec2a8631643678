#pragma once

#include "cli/Report.h"
#include "fit/TargetProfile.h"
#include "sim/HeatProgram.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"

#include <string>

namespace taper {

// A calibration (--fit --to) or design (--design) as taper-sim runs it. The
// fitted values and the draw at them go on to the outputs of a single run.
struct FitOutcome {
    FormValues values{};      // fitted, full precision, form units
    SimulationResult result;  // the draw at values
    std::string text;         // the report's lines, printed before the four results
    std::string summary;      // one line of the fitted values, for standard error
    Json fit;                 // the "fit" object of --json
    Json design;              // the "design" object, null without --design
    bool converged = false;
    std::string message;                            // why the fit stopped
    TargetProfile target;                           // the points fitted to, for --plot-fit
    HeatProgram heat;                               // a design's (program=table: its table)
};

}  // namespace taper
