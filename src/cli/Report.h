#pragma once

#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "text/NumberText.h"

#include <nlohmann/json.hpp>

#include <string>

namespace taper {

// The four result lines, worded and formatted as the window's labels, then
// the peak viscosity (3 significant digits).
std::string resultLines(const SimulationResult& r);

// taper-sim's JSON keeps its members in the order they are set.
using Json = nlohmann::ordered_json;

// The parameters in form units, then the figures of resultFields.
Json resultJson(const FormValues& values, const SimulationResult& r);

// The text of a JSON object as taper-sim prints it: one top-level member a
// line, nested values on that line ({"a": 1, "b": [2, 3]}), reals in their
// shortest round-trip form and null where not finite, a final newline.
std::string jsonText(const Json& object);

// The optics parameters added to a report's "parameters" object.
void addOpticsParameters(Json& parameters, const OpticsValues& values);

}  // namespace taper
