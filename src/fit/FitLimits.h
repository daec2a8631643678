#pragma once

#include "fit/ProfileFit.h"

#include <cmath>
#include <string>
#include <string_view>

namespace taper {

// The run options of a fit and of a study as both front ends take them:
// taper-sim and the Python module refuse the same values with the same
// words. A fault is the reason a value is refused, without the option's
// name, which each front end spells its own way ("--jobs", "jobs"); empty
// when the value is accepted.

// Ten thousand draws per start is far beyond what a fit of a handful of
// parameters needs.
inline constexpr int maxFitEvaluations = 10000;
// Fit starts or sweep points run at once.
inline constexpr int maxJobs = 1024;
// Starts of one fit.
inline constexpr int maxFitStarts = 10000;

// "is not a whole number from least to most"; NaN and fractions are
// refused too.
inline std::string countFault(double v, int least, int most)
{
    if (v >= least && v <= most && v == std::floor(v))
        return {};
    return "is not a whole number from " + std::to_string(least) + " to " + std::to_string(most);
}

inline std::string countFault(double v, int most)
{
    return countFault(v, 1, most);
}

// A pyrometer reading in degrees C: finite and above absolute zero.
inline std::string_view peakTemperatureFault(double celsius)
{
    if (std::isfinite(celsius) && celsius > -celsiusOffsetK)
        return {};
    return "is not a temperature in degrees C above absolute zero";
}

}  // namespace taper
