#pragma once

#include <string>

namespace taper {

// The text of every number that leaves the program: files, JSON, result
// lines, messages, plot labels, the manual and the Python module. Built on
// std::to_chars, so the process locale (Qt sets it from the environment,
// and some locales use a decimal comma) never changes a digit or the point.
// Any NaN reads "nan" (never "-nan": its sign means nothing here); the
// infinities read "inf" and "-inf"; negative zero keeps its sign ("-0").

// Shortest form that reads back as the same double: 0.1, 14.877123, 1e-07.
std::string shortestNumber(double v);

// Plain decimal digits without an exponent: as short as reads back when
// decimals < 0 (1000000, 0.033), else with that many decimals (-1.250).
std::string fixedNumber(double v, int decimals = -1);

// Rounded to digits significant digits without trailing zeros, as
// printf's %.<digits>g in the C locale: 0.0460631, 62.9685, 1e+06.
std::string significantNumber(double v, int digits = 6);

// 100 x fraction with as many decimals (two to six) as the first digit of
// error, in percent, needs: a transmission with its resolution error
// (99.9075 for 0.999075 +- 1e-6; 98.12 for an error of 0.004).
std::string transmissionPercent(double fraction, double error);

}  // namespace taper
