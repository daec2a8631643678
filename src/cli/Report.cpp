#include "cli/Report.h"

#include "sim/ResultFields.h"
#include "text/ResultText.h"

#include <cmath>

namespace taper {

std::string resultLines(const SimulationResult& r)
{
    const ProfileFigures& f = r.figures;
    return "Total length: " + resulttext::taperLength(f.taper_length) + "\n"
           + "Minimum radius: " + resulttext::minimumRadius(f.waist_diameter) + "\n"
           + "Steepest (half) angle: " + resulttext::steepestAngle(f.steepest_angle) + "\n"
           + "Peak temperature [C]: " + resulttext::peakTemperature(r.peak_temp_k) + "\n"
           + "Peak viscosity: "
           + (std::isfinite(r.peak_viscosity_pa_s)
                  ? significantNumber(r.peak_viscosity_pa_s, 3) + " [Pa s]"
                  : std::string(resulttext::notAvailable))
           + "\n";
}

Json resultJson(const FormValues& values, const SimulationResult& r)
{
    Json out;
    Json& parameters = out["parameters"] = Json::object();
    for (int i = 0; i < parameterCount; ++i)
        parameters[std::string(parameterTable[i].name)] = values[i];
    for (const ResultField& f : resultFields) {
        if (f.count)
            out[std::string(f.name)] = f.count(r);
        else
            out[std::string(f.name)] = f.real(r);
    }
    return out;
}

namespace {

void appendValue(std::string& out, const Json& v);

// "name": value for each member, first before the first, between before
// every other.
void appendMembers(std::string& out, const Json& object, const char* first, const char* between)
{
    const char* separator = first;
    for (const auto& [key, member] : object.items()) {
        out += separator;
        out += Json(key).dump();
        out += ": ";
        appendValue(out, member);
        separator = between;
    }
}

void appendValue(std::string& out, const Json& v)
{
    switch (v.type()) {
    case Json::value_t::object:
        out += '{';
        appendMembers(out, v, "", ", ");
        out += '}';
        break;
    case Json::value_t::array: {
        out += '[';
        const char* separator = "";
        for (const Json& element : v) {
            out += separator;
            appendValue(out, element);
            separator = ", ";
        }
        out += ']';
        break;
    }
    case Json::value_t::number_float: {
        // nlohmann writes 1000 as 1000.0; the reports keep to_chars' form.
        const double d = v.get<double>();
        out += std::isfinite(d) ? shortestNumber(d) : "null";
        break;
    }
    default:  // strings, integers, booleans, null
        out += v.dump();
        break;
    }
}

}  // namespace

std::string jsonText(const Json& object)
{
    std::string out = "{";
    appendMembers(out, object, "\n  ", ",\n  ");
    out += "\n}\n";
    return out;
}

void addOpticsParameters(Json& parameters, const OpticsValues& values)
{
    for (std::size_t i = 0; i < opticsParameters.size; ++i)
        parameters[std::string(opticsParameters.rows[i].name)] = values[i];
}

}  // namespace taper
