#include "text/ResultText.h"

#include "text/NumberText.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace taper {

namespace resulttext {
namespace {

// Truncation toward zero into an unsigned 32-bit number, when defined.
std::optional<std::uint32_t> truncU32(double v)
{
    if (!(v > -1.0 && v < 4294967296.0))  // also rejects NaN
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

}  // namespace

std::string peakTemperature(double peakTempK)
{
    // The whole kelvin value must fit a signed 32-bit number and stay there after -273.
    if (!(peakTempK > -2147483648.0 + 273.0 - 1.0 && peakTempK < 2147483648.0))
        return notAvailable;
    const auto whole = static_cast<std::int32_t>(peakTempK);
    return std::to_string(whole - 273) + " [C]";
}

std::string minimumRadius(double waistDiameterUm)
{
    const auto k = truncU32(10 * waistDiameterUm);
    return k ? significantNumber(*k * 0.05, 15) + " [um]" : notAvailable;
}

std::string taperLength(double taperLengthUm)
{
    const auto k = truncU32(taperLengthUm);
    return k ? std::to_string(*k) + " [um]" : notAvailable;
}

std::string steepestAngle(double steepestAngleMrad)
{
    const auto k = truncU32(100 * steepestAngleMrad);
    return k ? significantNumber(*k * 0.01, 15) + " [mrad]" : notAvailable;
}

}  // namespace resulttext

}  // namespace taper
