#pragma once

#include "cli/CliRequest.h"
#include "cli/ExitStatus.h"

namespace taper {

// Runs what the request asks for: one draw, a sweep, a waist search, a fit
// or a design, with its outputs on stdout, in files and on stderr. Returns
// the exit status. Pictures need an application object (see main.cpp).
int runTaperSim(const CliRequest& request);

}  // namespace taper
