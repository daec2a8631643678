#include "text/ParameterText.h"

#include <charconv>
#include <cmath>

namespace taper {

namespace {

template <class T>
std::optional<T> parseAll(std::string_view text)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    T v{};
    const auto res = std::from_chars(first, last, v);
    if (first == last || res.ec != std::errc() || res.ptr != last)
        return std::nullopt;
    return v;
}

}  // namespace

std::optional<double> parseFinite(std::string_view text)
{
    const auto v = parseAll<double>(text);
    return v && std::isfinite(*v) ? v : std::nullopt;
}

std::optional<long long> parseWhole(std::string_view text)
{
    return parseAll<long long>(text);
}

std::string rangeText(const ParameterInfo& p, UnitStyle style)
{
    std::string out = fixedNumber(p.minimum) + " to " + fixedNumber(p.maximum);
    if (p.unit.empty())
        return out;
    if (style == UnitStyle::plain)
        return out + " " + std::string(p.unit);
    return out + " [" + std::string(p.unit) + "]";
}

std::string allowedText(const ParameterInfo& p)
{
    return (p.integer ? "whole numbers " : "") + rangeText(p, UnitStyle::bracketed);
}

std::string_view valueFault(const ParameterInfo& p, double value)
{
    if (p.integer && value != std::floor(value))
        return "is not a whole number";
    if (!(value >= p.minimum && value <= p.maximum))
        return "is out of range";
    return {};
}

}  // namespace taper
