#pragma once

#include "cli/CliRequest.h"

namespace taper {

struct RunOutcome;

// --target-waist: searches x0 for the waist radius asked and leaves the draw
// at the x0 found in run (values, result and search). False, with the
// reason printed, when the waist cannot be reached.
bool searchWaist(const CliRequest& request, RunOutcome& run);

class OutputPart;
const OutputPart& waistSearchOutput();  // the search's result line and JSON member

}  // namespace taper
