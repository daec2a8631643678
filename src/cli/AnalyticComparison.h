#pragma once

#include "cli/IdealDraw.h"
#include "cli/Report.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"

#include <string>

namespace taper {

struct AnalyticComparison {
    bool applies = false;
    std::string reason;                // why not, when it does not apply
    double a = 0;                      // L1
    double waistRadiusUm = 0;          // ideal
    double taperLengthUm = 0;          // ideal, both halves
    double waistDeviationPercent = 0;  // 100 (model - ideal) / ideal
    double taperLengthDeviationPercent = 0;
};

// Compares the model's waist radius (figures.waist_diameter / 2) and taper
// length with the ideal draw for the parameters v (form units).
AnalyticComparison compareWithAnalytic(const FormValues& v, const SimulationResult& r);

// The comparison as two result lines (or one saying why it does not apply).
std::string analyticLines(const AnalyticComparison& c);
// The comparison as a JSON object.
Json analyticJson(const AnalyticComparison& c);

class OutputPart;
const OutputPart& analyticOutput();  // --compare-analytic

}  // namespace taper
