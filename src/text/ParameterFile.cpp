#include "text/ParameterFile.h"

#include "text/InputFile.h"
#include "text/NumberText.h"
#include "text/ParameterText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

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

// The line of the member key inside "parameters": the occurrence-th "key"
// followed by a colon after the group's own key. 0 when it cannot be found
// (a key written with escapes).
std::size_t lineOfKey(const std::string& text, const std::string& key, int occurrence = 1)
{
    const std::size_t group = text.find(Json(groupKey).dump());
    std::size_t at = group == std::string::npos ? 0 : group;
    const std::string quoted = Json(key).dump();
    while ((at = text.find(quoted, at)) != std::string::npos) {
        const std::size_t colon = text.find_first_not_of(" \t\r\n", at + quoted.size());
        if (colon != std::string::npos && text[colon] == ':' && --occurrence == 0)
            return lineAt(text, at);
        at += quoted.size();
    }
    return 0;
}

// Text cut short after 40 characters (never inside a UTF-8 character),
// for messages.
std::string shortened(const std::string& s)
{
    constexpr std::size_t shown = 40;
    if (s.size() <= shown)
        return s;
    std::string head = s.substr(0, shown);
    while (!head.empty() && (static_cast<unsigned char>(head.back()) & 0xC0) == 0x80)
        head.pop_back();  // continuation bytes
    if (!head.empty() && static_cast<unsigned char>(head.back()) >= 0xC0)
        head.pop_back();  // the lead byte they followed
    return head + "...";
}

// A key from the file as a message shows it: in quotes, its control
// characters escaped as JSON escapes them (a key may hold a line break),
// and cut short.
std::string quotedText(const std::string& s)
{
    const std::string json = Json(s).dump();  // a parsed key is valid UTF-8
    std::string out(1, '\'');
    out += shortened(json.substr(1, json.size() - 2));
    out += '\'';
    return out;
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

// Reads the document once without building it, for what the parser alone
// knows: where a fault lies (a number beyond a double's range included),
// and which keys of "parameters" are given twice, which a built document
// would keep only the last of.
class JsonCheck final : public nlohmann::json_sax<Json> {
public:
    std::size_t errorAt = 0;   // byte one past the fault
    std::string errorText;     // the parser's words
    std::string overflowed;    // a number's text too large for a double
    std::string lastKey;       // the member that overflowed, when it is a parameter's
    std::string duplicateKey;  // a parameter given twice, or the group itself

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++depth, true; }
    bool end_object() override { return --depth, true; }
    bool start_array(std::size_t) override { return ++depth, true; }
    bool end_array() override { return --depth, true; }

    bool key(string_t& k) override
    {
        if (depth == 1) {
            inGroup = k == groupKey;
            if (inGroup && !groupKeys.insert(k).second)
                duplicateKey = k;
            if (inGroup)
                keys.clear();
        } else if (depth == 2 && inGroup && !keys.insert(k).second) {
            duplicateKey = k;
        }
        lastKey = depth == 2 && inGroup ? k : std::string();
        return duplicateKey.empty();
    }

    bool parse_error(std::size_t position, const std::string& token, const Json::exception& e) override
    {
        errorAt = position;
        // "[json.exception.parse_error.101] parse error at line 3, column 5:
        // syntax error while parsing ...": the reason after the place.
        errorText = e.what();
        const std::size_t column = errorText.find("column ");
        const std::size_t colon = errorText.find(": ", column == std::string::npos ? 0 : column);
        const std::size_t tag = errorText.find("] ");
        if (column != std::string::npos && colon != std::string::npos)
            errorText = errorText.substr(colon + 2);
        else if (tag != std::string::npos)
            errorText = errorText.substr(tag + 2);
        if (e.id == 406)  // out_of_range: number overflow
            overflowed = token;
        return false;
    }

private:
    int depth = 0;
    bool inGroup = false;
    std::set<std::string> groupKeys, keys;
};

// The row of a parameter named in the file, of any group; null when none.
const ParameterInfo* parameterNamed(const std::string& name)
{
    const ParameterInfo* info = nullptr;
    forEachParameterGroup([&](const auto& group) {
        if (const int i = group.indexOf(name); !info && i >= 0)
            info = &group.rows[std::size_t(i)];
    });
    return info;
}

Json parseJson(const std::string& text, const std::string& source)
{
    JsonCheck check;
    if (Json::sax_parse(text, &check))
        return Json::parse(text);
    if (!check.duplicateKey.empty()) {
        const std::string& k = check.duplicateKey;
        const bool group = k == groupKey && check.lastKey.empty();
        fault(source, group ? 0 : lineOfKey(text, k, 2),
              group ? std::string("the \"") + groupKey + "\" object is given twice"
                    : quotedText(k) + " is given twice");
    }
    const std::size_t line = lineAt(text, check.errorAt > 0 ? check.errorAt - 1 : 0);
    if (!check.overflowed.empty()) {
        const ParameterInfo* info = parameterNamed(check.lastKey);
        if (info)
            fault(source, line,
                  check.lastKey + ": " + check.overflowed + " is out of range; allowed: "
                      + allowedText(*info));
        fault(source, line, "the number " + check.overflowed + " is beyond the range of a double");
    }
    fault(source, line, "not JSON: " + check.errorText);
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
            fault(source, line, "unknown parameter " + quotedText(key));
        if (!member.is_number())
            fault(source, line,
                  key + ": " + shortened(member.dump()) + " is not a number; allowed: " + allowedText(*info));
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
    std::string text;
    try {
        text = readInputFile(path, maxParameterFileBytes, "a parameters file");
    } catch (const InputFileError& e) {
        throw ParameterFileError(e.what());
    }
    applyParameterFile(text, path, values, optics, extra);
}

}  // namespace taper
