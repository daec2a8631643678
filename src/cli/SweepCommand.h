#pragma once

#include "cli/CliRequest.h"

namespace taper {

// --sweep: the CSV header and one row per point on standard output, with the
// columns of the optics and the transmission when they are asked. Returns
// the exit status.
int runSweepCommand(const CliRequest& request);

}  // namespace taper
