#pragma once

#include "cli/Report.h"
#include "fit/Tolerance.h"

#include <string>

namespace taper {

struct CliRequest;
struct RunOutcome;

// taper-sim's tolerance study: the draw of the run repeated with parameters
// drifting at random, and how far its figures move.

// The study around the run's draw (its values and heat program) into
// run.tolerance, with a progress bar of the samples when progress is set.
// Empty, or the one-line reason it could not be made.
std::string studyTolerance(const CliRequest& request, RunOutcome& run, bool progress);

// sample,<each varied parameter>,waist_diameter_um,... one row per sample.
std::string toleranceCsv(const ToleranceStudy& study);
// The summary table printed after the results.
std::string toleranceLines(const ToleranceStudy& study);
Json toleranceJson(const ToleranceStudy& study);

class OutputPart;
const OutputPart& toleranceOutput();         // the summary's lines and JSON member
const OutputPart& toleranceSamplesOutput();  // --tolerance-samples FILE, or -
const OutputPart& tolerancePlotOutput();     // --plot-tolerance FILE

}  // namespace taper
