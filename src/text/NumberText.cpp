#include "text/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace taper {

namespace {

// A double has at most 1074 decimals (the smallest subnormal); further ones
// are zeros.
constexpr int exactDecimals = 1074;

// Room for the longest text: 309 integer digits, the point and 1074 decimals.
constexpr std::size_t longestText = 1400;

template <class... Format>
std::string charsOf(double v, Format... format)
{
    if (std::isnan(v))
        return "nan";
    char buf[longestText];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, format...);
    return std::string(buf, res.ptr);
}

}  // namespace

std::string shortestNumber(double v)
{
    return charsOf(v);
}

std::string fixedNumber(double v, int decimals)
{
    if (decimals < 0)
        return charsOf(v, std::chars_format::fixed);
    std::string text = charsOf(v, std::chars_format::fixed, std::min(decimals, exactDecimals));
    if (decimals > exactDecimals && std::isfinite(v))
        text.append(static_cast<std::size_t>(decimals - exactDecimals), '0');
    return text;
}

std::string significantNumber(double v, int digits)
{
    // Trailing zeros go, so more than the decimals a double has adds nothing.
    return charsOf(v, std::chars_format::general, std::min(digits, exactDecimals + 310));
}

std::string transmissionPercent(double fraction, double error)
{
    int decimals = 2;
    while (decimals < 6 && error * 100 > 0 && error * 100 < 0.5 * std::pow(10.0, -decimals))
        ++decimals;
    return fixedNumber(100 * fraction, decimals);
}

}  // namespace taper
