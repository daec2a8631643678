#pragma once

#include "cli/CliRequest.h"
#include "cli/FitOutcome.h"

#include <string>

namespace taper {

// Runs the fit or design of request.fit, with a progress line on a terminal.
// Returns exit_ok, or exit_usage when the design
// cannot be made (reported on standard error).
int runFit(const CliRequest& request, FitOutcome& out);

// The heat-zone recipe of a draw as CSV; false (with error set) when the
// draw has no finite number of passes to list.
bool recipeCsv(const DrawSpec& draw, std::string& csv, std::string& error);

class OutputPart;
const OutputPart& fitPlotOutput();  // --plot-fit FILE
const OutputPart& recipeOutput();   // --recipe FILE, or - for standard output
const OutputPart& fitOutput();      // the fit's and the design's report

}  // namespace taper
