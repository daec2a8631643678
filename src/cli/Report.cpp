#include "Report.h"

#include "ResultText.h"

#include <charconv>
#include <cmath>

std::string shortestNumber(double v)
{
    if (std::isnan(v))
        return "nan";  // never "-nan": the sign of a NaN means nothing here
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string significantNumber(double v, int digits)
{
    if (std::isnan(v))
        return "nan";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    return std::string(buf, res.ptr);
}

std::string jsonNumber(double v)
{
    return std::isfinite(v) ? shortestNumber(v) : std::string("null");
}

std::string jsonString(const std::string& s)
{
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[(c >> 4) & 0xf];
            out += hex[c & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string resultLines(const SimulationResult& r)
{
    const ProfileFigures& f = r.figures;
    return "Total length: " + resulttext::taperLength(f.taper_length) + "\n"
           + "Minimum radius: " + resulttext::minimumRadius(f.waist_diameter) + "\n"
           + "Steepest (half) angle: " + resulttext::steepestAngle(f.steepest_angle) + "\n"
           + "Peak temperature [C]: " + resulttext::peakTemperature(r.peak_temp_k) + "\n";
}

std::string resultJson(const FormValues& values, const SimulationResult& r,
                       const JsonMembers& extra)
{
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
    // "literal" + std::string chains.
    std::string out = "{\n  \"parameters\": {";
    for (int i = 0; i < parameterCount; ++i) {
        out += i ? ", " : "";
        out += jsonString(std::string(parameterTable[i].name));
        out += ": ";
        out += jsonNumber(values[i]);
    }
    out += "}";
    auto field = [&out](const std::string& name, const std::string& value) {
        out += ",\n  ";
        out += jsonString(name);
        out += ": ";
        out += value;
    };
    const ProfileFigures& f = r.figures;
    field("passes", std::to_string(r.passes));
    field("half_length_um", jsonNumber(r.half_length_um));
    field("fiber_length_um", jsonNumber(f.fiber_length));
    field("taper_length_um", jsonNumber(f.taper_length));
    field("waist_diameter_um", jsonNumber(f.waist_diameter));
    field("min_radius_um", jsonNumber(f.waist_diameter / 2));
    field("steepest_angle_mrad", jsonNumber(f.steepest_angle));
    field("peak_temp_k", jsonNumber(r.peak_temp_k));
    field("elapsed_s", jsonNumber(r.elapsed_s));
    for (const auto& [name, value] : extra)
        field(name, value);
    out += "\n}\n";
    return out;
}
