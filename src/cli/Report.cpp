#include "Report.h"

#include "ResultText.h"

#include <charconv>
#include <cmath>

std::string jsonNumber(double v)
{
    if (!std::isfinite(v))
        return "null";
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string resultLines(const SimulationResult& r)
{
    const ProfileFigures& f = r.figures;
    return "Total length: " + resulttext::taperLength(f.taper_length) + "\n"
           + "Minimum radius: " + resulttext::minimumRadius(f.waist_diameter) + "\n"
           + "Steepest (half) angle: " + resulttext::steepestAngle(f.steepest_angle) + "\n"
           + "Peak temperature [C]: " + resulttext::peakTemperature(r.peak_temp_k) + "\n";
}

std::string resultJson(const FormValues& values, const SimulationResult& r)
{
    std::string out = "{\n  \"parameters\": {";
    for (int i = 0; i < parameterCount; ++i) {
        out += i ? ", " : "";
        out += "\"" + std::string(parameterTable[i].name) + "\": " + jsonNumber(values[i]);
    }
    out += "},\n";
    auto field = [&out](const char* name, const std::string& value, bool last = false) {
        out += "  \"" + std::string(name) + "\": " + value + (last ? "\n" : ",\n");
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
    field("elapsed_s", jsonNumber(r.elapsed_s), true);
    out += "}\n";
    return out;
}
