#include "text/ParameterFile.h"

#include "text/NumberText.h"
#include "text/ParameterText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace taper {

namespace {

using Json = nlohmann::json;

constexpr const char* groupKey = "parameters";

// The line (from 1) that holds byte offset of text.
std::size_t lineAt(const std::string& text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    return 1
           + static_cast<std::size_t>(
               std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n'));
}

// The line of the member key inside "parameters": the first "key" followed
// by a colon after the group's own key. 0 when it cannot be found (a key
// written with escapes).
std::size_t lineOfKey(const std::string& text, const std::string& key)
{
    const std::size_t group = text.find(Json(groupKey).dump());
    std::size_t at = group == std::string::npos ? 0 : group;
    const std::string quoted = Json(key).dump();
    while ((at = text.find(quoted, at)) != std::string::npos) {
        const std::size_t colon = text.find_first_not_of(" \t\r\n", at + quoted.size());
        if (colon != std::string::npos && text[colon] == ':')
            return lineAt(text, at);
        at += quoted.size();
    }
    return 0;
}

[[noreturn]] void fault(const std::string& source, std::size_t line, const std::string& what)
{
    throw ParameterFileError(source + (line > 0 ? ':' + std::to_string(line) : std::string()) + ": "
                             + what);
}

// Finds name in every group: the value it writes, and its row.
double* slotOf(const std::string& name, FormValues& values, OpticsValues& optics,
               const ParameterInfo*& info)
{
    double* slot = nullptr;
    forEachParameterGroup([&](const auto& group) {
        const int i = group.indexOf(name);
        if (slot || i < 0)
            return;
        info = &group.rows[std::size_t(i)];
        if constexpr (std::is_same_v<typename std::decay_t<decltype(group)>::BlockType, FiberOptics>)
            slot = &optics[std::size_t(i)];
        else
            slot = &values[std::size_t(i)];
    });
    return slot;
}

Json parseJson(const std::string& text, const std::string& source)
{
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        // what(): "[json.exception.parse_error.101] parse error at line 3,
        // column 5: syntax error while parsing ..."; e.byte is one past the
        // offending character, counted from 1.
        std::string reason = e.what();
        const std::size_t column = reason.find("column ");
        const std::size_t colon = reason.find(": ", column == std::string::npos ? 0 : column);
        if (colon != std::string::npos)
            reason = reason.substr(colon + 2);
        fault(source, lineAt(text, e.byte > 0 ? e.byte - 1 : 0), "not JSON: " + reason);
    }
}

}  // namespace

std::string parameterFileText(const FormValues& values, const OpticsValues& optics)
{
    std::string out = "{\n  \"";
    out += groupKey;
    out += "\": {";
    const char* separator = "\n";
    const auto add = [&](const ParameterInfo& p, double v) {
        out += separator;
        out += "    " + Json(std::string(p.name)).dump() + ": " + shortestNumber(v);
        separator = ",\n";
    };
    for (std::size_t i = 0; i < formParameters.size; ++i)
        add(formParameters.rows[i], values[i]);
    for (std::size_t i = 0; i < opticsParameters.size; ++i)
        add(opticsParameters.rows[i], optics[i]);
    out += "\n  }\n}\n";
    return out;
}

void applyParameterFile(const std::string& text, const std::string& source, FormValues& values,
                        OpticsValues& optics, const ParameterCheck& extra)
{
    const Json doc = parseJson(text, source);
    if (!doc.is_object() || !doc.contains(groupKey) || !doc[groupKey].is_object())
        fault(source, 0, std::string("not a parameters file (no \"") + groupKey + "\" object)");
    FormValues newValues = values;
    OpticsValues newOptics = optics;
    for (const auto& [key, member] : doc[groupKey].items()) {
        const ParameterInfo* info = nullptr;
        double* slot = slotOf(key, newValues, newOptics, info);
        const std::size_t line = lineOfKey(text, key);
        if (!slot)
            fault(source, line, "unknown parameter '" + key + "'");
        if (!member.is_number())
            fault(source, line,
                  key + ": " + member.dump() + " is not a number; allowed: " + allowedText(*info));
        const double v = member.get<double>();
        const std::string_view why = valueFault(*info, v);
        if (!why.empty())
            fault(source, line,
                  key + ": " + shortestNumber(v) + ' ' + std::string(why)
                      + "; allowed: " + allowedText(*info));
        if (extra) {
            const std::string narrower = extra(*info, v);
            if (!narrower.empty())
                fault(source, line, key + ": " + shortestNumber(v) + ' ' + narrower);
        }
        *slot = v;
    }
    values = newValues;
    optics = newOptics;
}

void readParameterFile(const std::string& path, FormValues& values, OpticsValues& optics,
                       const ParameterCheck& extra)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ParameterFileError(path + ": cannot read the file");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw ParameterFileError(path + ": cannot read the file");
    applyParameterFile(text.str(), path, values, optics, extra);
}

}  // namespace taper
