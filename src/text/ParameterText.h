#pragma once

#include "sim/SimulationParameters.h"
#include "text/NumberText.h"

#include <optional>
#include <string>
#include <string_view>

namespace taper {

// How the front ends read and show parameter values: the one number parser
// of taper-sim's options and sweep ranges, and the one text of a parameter's
// range and of what is wrong with a value (taper-sim and the Python module).
// Plain C++, so that front ends without Qt's GUI modules share it.

// The whole of text as a finite double ("+" allowed in front; no spaces).
std::optional<double> parseFinite(std::string_view text);
// The whole of text as a whole number ("+" allowed in front; no spaces).
std::optional<long long> parseWhole(std::string_view text);

// "0.01 to 1000 mm" (unitStyle plain, the manual's column) or
// "0.01 to 1000 [mm]" (bracketed, as in messages).
enum class UnitStyle { plain, bracketed };
std::string rangeText(const ParameterInfo& p, UnitStyle style);

// What a message offers as allowed: "whole numbers 100 to 65000",
// "0.01 to 1000 [mm]".
std::string allowedText(const ParameterInfo& p);

// Why value is not a value of p ("is out of range", "is not a whole
// number"), or empty when it is one.
std::string_view valueFault(const ParameterInfo& p, double value);

}  // namespace taper
