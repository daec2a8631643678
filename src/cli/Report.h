#pragma once

#include "SimulationParameters.h"
#include "SimulationRun.h"

#include <string>
#include <utility>
#include <vector>

// Numbers leave taper-sim through std::to_chars only: the process locale
// (which Qt takes from the environment) never turns a point into a comma.

// A double in its shortest round-trip form (0.1, 14.877123, 1e-07); "nan",
// "inf" or "-inf" where it has no finite value.
std::string shortestNumber(double v);

// v rounded to digits significant digits, for people: 0.0460631, 62.9685.
std::string significantNumber(double v, int digits = 6);

// As shortestNumber, with JSON's null where the value is not finite.
std::string jsonNumber(double v);

// A JSON string literal: quotes, backslashes and control characters escaped.
std::string jsonString(const std::string& s);

// The four result lines, worded and formatted as the window's labels.
std::string resultLines(const SimulationResult& r);

// Extra members appended to the JSON object, each a name and a JSON value.
using JsonMembers = std::vector<std::pair<std::string, std::string>>;

// One JSON object: the parameters in form units, the pass count and the
// figures, in a stable order, then the extra members in their order.
std::string resultJson(const FormValues& values, const SimulationResult& r,
                       const JsonMembers& extra = {});
