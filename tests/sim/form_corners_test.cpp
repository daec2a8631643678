#include "text/ResultText.h"
#include "SimTestSupport.h"
#include "sim/SimulationRun.h"

#include <cmath>

using namespace taper;

namespace {

// Each parameter at its minimum and at its maximum, one at a time: the draw
// completes (no hang) with the pass count the running sum predicts, and
// every figure either is a number or reads "N/A" in the labels.
TEST(FormCorners, EveryRangeLimitDrawsToTheEnd)
{
    for (int i = 0; i < parameterCount; ++i) {
        for (const bool atMaximum : {false, true}) {
            const ParameterInfo& info = parameterTable[i];
            FormValues v = initialFormValues();
            v[i] = atMaximum ? info.maximum : info.minimum;
            const SimulationParameters p = toSimulation(v);
            const SimulationResult r = runSimulation(p);
            const std::string where =
                std::string(info.name) + (atMaximum ? " at maximum" : " at minimum");
            ASSERT_TRUE(r.initialised) << where;
            EXPECT_EQ(r.passes, expectedPasses(p)) << where;
            const std::string texts[] = {
                resulttext::taperLength(r.figures.taper_length),
                resulttext::minimumRadius(r.figures.waist_diameter),
                resulttext::steepestAngle(r.figures.steepest_angle),
                resulttext::peakTemperature(r.peak_temp_k),
            };
            // Under UBSan this also proves no figure went through an undefined
            // float-to-integer conversion on its way to a label.
            for (const std::string& t : texts)
                EXPECT_TRUE(t == "N/A" || t.back() == ']') << where << ": " << t;
        }
    }
}

}  // namespace
