// The texts of the four result labels, from the figures in their units.

#include "text/ResultText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace taper;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

enum class Label { peakTemperature, minimumRadius, taperLength, steepestAngle };

struct Case {
    const char* name;
    Label label;
    double figure;
    const char* text;
};

std::string textOf(Label label, double figure)
{
    switch (label) {
    case Label::peakTemperature:
        return resulttext::peakTemperature(figure);
    case Label::minimumRadius:
        return resulttext::minimumRadius(figure);
    case Label::taperLength:
        return resulttext::taperLength(figure);
    case Label::steepestAngle:
        return resulttext::steepestAngle(figure);
    }
    return {};
}

class ResultTextTest : public testing::TestWithParam<Case> { };

TEST_P(ResultTextTest, FormatsFigure)
{
    const Case& c = GetParam();
    EXPECT_EQ(textOf(c.label, c.figure), c.text);
}

// Peak temperature: kelvin truncated toward zero, then minus 273 (not 273.15).
// Minimum radius: 10 x the waist diameter truncated, times 0.05.
// Taper length: truncated to whole micrometres.
// Steepest angle: 100 x the angle truncated, times 0.01.
const Case cases[] = {
    {"Temperature1873_9K", Label::peakTemperature, 1873.9, "1600 [C]"},
    {"Temperature272_5K", Label::peakTemperature, 272.5, "-1 [C]"},
    {"TemperatureAmbient", Label::peakTemperature, 295.0, "22 [C]"},
    {"TemperatureZero", Label::peakTemperature, 0.0, "-273 [C]"},
    {"TemperatureJustBelowZero", Label::peakTemperature, -0.5, "-273 [C]"},  // truncated to 0 K
    {"TemperatureNaN", Label::peakTemperature, nan, "N/A"},
    {"TemperatureInfinite", Label::peakTemperature, inf, "N/A"},
    {"TemperatureBeyondInt32", Label::peakTemperature, 3e9, "N/A"},
    {"Radius12_34", Label::minimumRadius, 12.34, "6.15 [um]"},
    {"Radius126", Label::minimumRadius, 126.0, "63 [um]"},
    {"Radius76_5", Label::minimumRadius, 76.5, "38.25 [um]"},
    {"RadiusZero", Label::minimumRadius, 0.0, "0 [um]"},
    {"RadiusNaN", Label::minimumRadius, nan, "N/A"},
    {"RadiusInfinite", Label::minimumRadius, inf, "N/A"},
    {"RadiusNegative", Label::minimumRadius, -1.0, "N/A"},
    // 10 x -0.05 = -0.5 truncates to 0; 10 x -0.1 = -1 has no unsigned form.
    {"RadiusJustBelowZero", Label::minimumRadius, -0.05, "0 [um]"},
    {"RadiusTenthBelowZero", Label::minimumRadius, -0.1, "N/A"},
    {"RadiusBeyondUint32", Label::minimumRadius, 5e8, "N/A"},
    {"Length1234_99", Label::taperLength, 1234.99, "1234 [um]"},
    {"LengthZero", Label::taperLength, 0.0, "0 [um]"},
    {"LengthJustBelowZero", Label::taperLength, -0.999, "0 [um]"},
    {"LengthMinusOne", Label::taperLength, -1.0, "N/A"},
    {"LengthLargestUint32", Label::taperLength, 4294967295.5, "4294967295 [um]"},
    {"LengthBeyondUint32", Label::taperLength, 4294967296.0, "N/A"},
    {"LengthNaN", Label::taperLength, nan, "N/A"},
    {"LengthInfinite", Label::taperLength, -inf, "N/A"},
    {"Angle12_3456", Label::steepestAngle, 12.3456, "12.34 [mrad]"},
    {"Angle1_2", Label::steepestAngle, 1.2, "1.2 [mrad]"},
    {"AngleZero", Label::steepestAngle, 0.0, "0 [mrad]"},
    {"AngleJustBelowZero", Label::steepestAngle, -0.005, "0 [mrad]"},
    {"AngleHundredthBelowZero", Label::steepestAngle, -0.01, "N/A"},
    {"AngleNaN", Label::steepestAngle, nan, "N/A"},
    {"AngleInfinite", Label::steepestAngle, inf, "N/A"},
    {"AngleBeyondUint32", Label::steepestAngle, 1e8, "N/A"},
};

INSTANTIATE_TEST_SUITE_P(Labels, ResultTextTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
