#pragma once

#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"

#include <nlohmann/json.hpp>

#include <string>

namespace taper {

// Numbers leave taper-sim through std::to_chars only: the process locale
// (which Qt takes from the environment) never turns a point into a comma.

// A double in its shortest round-trip form (0.1, 14.877123, 1e-07); "nan",
// "inf" or "-inf" where it has no finite value.
std::string shortestNumber(double v);

// v rounded to digits significant digits, for people: 0.0460631, 62.9685.
std::string significantNumber(double v, int digits = 6);

// The four result lines, worded and formatted as the window's labels.
std::string resultLines(const SimulationResult& r);

// taper-sim's JSON keeps its members in the order they are set.
using Json = nlohmann::ordered_json;

// The parameters in form units, then the figures of resultFields.
Json resultJson(const FormValues& values, const SimulationResult& r);

// The text of a JSON object as taper-sim prints it: one top-level member a
// line, nested values on that line ({"a": 1, "b": [2, 3]}), reals in their
// shortest round-trip form and null where not finite, a final newline.
std::string jsonText(const Json& object);

} // namespace taper
