#pragma once

#include "SimulationParameters.h"
#include "SimulationRun.h"

#include <string>

// A double in its shortest round-trip form; JSON's null where it has no
// JSON form (NaN, infinity).
std::string jsonNumber(double v);

// The four result lines, worded and formatted as the window's labels.
std::string resultLines(const SimulationResult& r);

// One JSON object: the parameters in form units, the pass count and the
// figures, in a stable order.
std::string resultJson(const FormValues& values, const SimulationResult& r);
