#pragma once

#include "cli/CliRequest.h"
#include "cli/Report.h"
#include "fit/TargetProfile.h"
#include "optics/BeatRidge.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"

#include <memory>
#include <string>
#include <vector>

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
    std::vector<BeatRidgePoint> measuredBeats;      // a fit to a trace: its ridge, for --plot-fit
    std::vector<BeatRidgePoint> fittedBeats;        // and the fitted pull's
    std::shared_ptr<const HotZoneProgram> hotZone;  // a design's heat program (program=table)
};

// Runs the fit or design of request.fit, with a progress line on a terminal.
// Returns exit_ok, or exit_usage when the design
// cannot be made (reported on standard error).
int runFit(const CliRequest& request, FitOutcome& out);

// The heat-zone recipe of values as CSV; false (with error set) when the
// draw has no finite number of passes to list.
bool recipeCsv(const FormValues& values, const HotZoneProgram* hotZone, std::string& csv,
               std::string& error);

class OutputPart;
const OutputPart& fitPlotOutput();  // --plot-fit FILE
const OutputPart& recipeOutput();   // --recipe FILE, or - for standard output
const OutputPart& fitOutput();      // the fit's and the design's report

}  // namespace taper
