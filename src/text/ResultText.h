#pragma once

#include <string>

namespace taper {

// The texts of the four result labels. A figure that is not finite or whose
// truncation has no 32-bit whole-number form reads "N/A".
namespace resulttext {

inline constexpr const char* notAvailable = "N/A";

// Truncated kelvin minus 273 (not 273.15), e.g. 1873.9 K -> "1600 [C]".
std::string peakTemperature(double peakTempK);
// The smallest radius truncated to 0.05 um from the waist diameter:
// 12.34 um -> "6.15 [um]".
std::string minimumRadius(double waistDiameterUm);
// Truncated to whole micrometres: 1234.99 -> "1234 [um]".
std::string taperLength(double taperLengthUm);
// Truncated to 0.01 mrad: 12.3456 -> "12.34 [mrad]".
std::string steepestAngle(double steepestAngleMrad);

}  // namespace resulttext

}  // namespace taper
