#include "text/ParameterFile.h"

#include "text/InputFile.h"
#include "text/NumberText.h"
#include "text/ParameterText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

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

// The rows of a heat program as the reader meets them: a row that is not
// two numbers is remembered by its index (the first such), for its line.
struct ProgramRows {
    bool given = false;
    bool twice = false;
    bool notArray = false;                 // the member is no array of rows
    std::optional<std::size_t> badRow;     // index of a row that is not [x, length]
    std::vector<double> x_um, hot_zone_um;
    std::size_t numbersInRow = 0;

    // A value at depth (the member's value is at depth 1 of the document).
    void value(int depth, std::optional<double> number)
    {
        if (depth == 1)
            notArray = true;
        else if (depth == 2)
            noteBadRow(x_um.size());  // a row that is a bare value
        else if (depth == 3 && number && numbersInRow < 2)
            (numbersInRow++ == 0 ? x_um : hot_zone_um).push_back(*number);
        else
            noteBadRow(x_um.size() - (numbersInRow > 0 ? 1 : 0));
    }
    void rowEnded()
    {
        if (numbersInRow != 2)
            noteBadRow(x_um.size() - (numbersInRow > 0 ? 1 : 0));
        if (numbersInRow == 1)
            hot_zone_um.push_back(0);  // keeps the columns of equal length
        numbersInRow = 0;
    }
    void noteBadRow(std::size_t row)
    {
        if (!badRow)
            badRow = row;
    }
};

// Reads the document once without building it, for what the parser alone
// knows: where a fault lies (a number beyond a double's range included),
// and which keys of "parameters" are given twice, which a built document
// would keep only the last of; and the heat program's rows, which the
// built document leaves out (a recipe's millions of rows would take far
// more memory as JSON values than as two columns).
class JsonCheck final : public nlohmann::json_sax<Json> {
public:
    std::size_t errorAt = 0;   // byte one past the fault
    std::string errorText;     // the parser's words
    std::string overflowed;    // a number's text too large for a double
    std::string lastKey;       // the member that overflowed, when it is a parameter's
    std::string duplicateKey;  // a parameter given twice, or the group itself
    ProgramRows program;

    bool null() override { return other(); }
    bool boolean(bool) override { return other(); }
    bool number_integer(number_integer_t v) override { return number(double(v)); }
    bool number_unsigned(number_unsigned_t v) override { return number(double(v)); }
    bool number_float(number_float_t v, const string_t&) override { return number(v); }
    bool string(string_t&) override { return other(); }
    bool binary(binary_t&) override { return other(); }
    bool start_object(std::size_t) override { return other(), ++depth, true; }
    bool end_object() override { return --depth, true; }
    bool start_array(std::size_t) override
    {
        if (inProgram && depth == 3)  // a row inside a row
            program.value(depth, std::nullopt);
        return ++depth, true;
    }
    bool end_array() override
    {
        if (inProgram && depth == 3)
            program.rowEnded();
        return --depth, true;
    }

    bool key(string_t& k) override
    {
        if (depth == 1) {
            inGroup = k == groupKey;
            inProgram = k == heatProgramKey;
            if (inGroup && !groupKeys.insert(k).second)
                duplicateKey = k;
            if (inGroup)
                keys.clear();
            if (inProgram) {
                program.twice = program.given;
                program.given = true;
            }
        } else if (depth == 2 && inGroup && !keys.insert(k).second) {
            duplicateKey = k;
        }
        lastKey = depth == 2 && inGroup ? k : std::string();
        return duplicateKey.empty() && !program.twice;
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
    // A value of the program (objects included: never a number of a row).
    bool number(double v)
    {
        if (inProgram && depth >= 1)
            program.value(depth, v);
        return true;
    }
    bool other()
    {
        if (inProgram && depth >= 1)
            program.value(depth, std::nullopt);
        return true;
    }

    int depth = 0;
    bool inGroup = false;
    bool inProgram = false;  // within the heat program's member (depth 1 and below)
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

// The document without its heat program, whose rows check holds.
Json parseJson(const std::string& text, const std::string& source, JsonCheck& check)
{
    if (Json::sax_parse(text, &check)) {
        const Json::parser_callback_t withoutProgram = [](int depth, Json::parse_event_t event, Json& parsed) {
            return !(depth == 1 && event == Json::parse_event_t::key && parsed == heatProgramKey);
        };
        return Json::parse(text, withoutProgram);
    }
    if (check.program.twice)
        fault(source, 0, std::string("the \"") + heatProgramKey + "\" member is given twice");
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

constexpr const char* blank = " \t\r\n";

// The closing quote of the string whose opening quote is text[i].
std::size_t stringEnd(const std::string& text, std::size_t i)
{
    for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\')
            ++i;
    return i;
}

// Where the value of the document's member heatProgramKey starts; npos
// when it cannot be found (a key written with escapes). text is valid JSON.
std::size_t programValueAt(const std::string& text)
{
    const std::string quoted = Json(heatProgramKey).dump();
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t end = stringEnd(text, i);
            if (depth == 1 && end + 1 - i == quoted.size() && text.compare(i, quoted.size(), quoted) == 0) {
                const std::size_t colon = text.find_first_not_of(blank, end + 1);
                if (colon != std::string::npos && text[colon] == ':')
                    return text.find_first_not_of(blank, colon + 1);
            }
            i = end;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return std::string::npos;
}

// Where element row (from 0) of the array that opens at text[at] starts;
// npos when it has fewer.
std::size_t elementAt(const std::string& text, std::size_t at, std::size_t row)
{
    int depth = 0;
    std::size_t element = 0;
    bool expecting = true;  // an element starts at the next token
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (std::strchr(blank, c))
            continue;
        if (depth == 0 && expecting) {
            if (c == ']')
                return std::string::npos;
            if (element++ == row)
                return i;
            expecting = false;
        }
        if (c == '"')
            i = stringEnd(text, i);
        else if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && depth-- == 0)
            return std::string::npos;
        else if (c == ',' && depth == 0)
            expecting = true;
    }
    return std::string::npos;
}

// The line of the heat program's member (row empty) or of one of its rows;
// 0 when it cannot be found.
std::size_t programLine(const std::string& text, std::optional<std::size_t> row = std::nullopt)
{
    const std::size_t at = programValueAt(text);
    if (at == std::string::npos)
        return 0;
    if (!row)
        return lineAt(text, at);
    const std::size_t element = text[at] == '[' ? elementAt(text, at, *row) : std::string::npos;
    return element == std::string::npos ? 0 : lineAt(text, element);
}

// The heat program the file carries, checked as taper-sim --hot-zone
// checks its file; none when it has none.
std::optional<HotZoneProgram> programOf(ProgramRows& rows, const std::string& text, const std::string& source)
{
    if (!rows.given)
        return std::nullopt;
    const std::string what = std::string(heatProgramKey) + ": ";
    if (rows.notArray)
        fault(source, programLine(text), what + "not an array of rows [x_um, hot_zone_um]");
    if (rows.badRow)
        fault(source, programLine(text, *rows.badRow),
              what + "row " + std::to_string(*rows.badRow + 1) + " is not two numbers [x_um, hot_zone_um]");
    HotZoneProgram program;
    program.x_um = std::move(rows.x_um);
    program.hot_zone_um = std::move(rows.hot_zone_um);
    if (program.x_um.empty())
        fault(source, programLine(text), what + "no rows; a heat program needs at least one");
    for (std::size_t i = 0; i < program.size(); ++i) {
        const double x = program.x_um[i];
        const double length = program.hot_zone_um[i];
        std::string why;
        // Quoted as the reader of a heat program's CSV quotes its values.
        const std::string xText = '\'' + shortestNumber(x) + '\'';
        if (x >= 0 && i > 0 && !(x > program.x_um[i - 1]))
            why = "the extrusion " + xText + " does not increase";
        else
            why = hotZoneRowProblem(x, length, xText, '\'' + shortestNumber(length) + '\'');
        if (!why.empty())
            fault(source, programLine(text, i), what + why);
    }
    return program;
}

}  // namespace

std::string parameterFileText(const FormValues& values, const OpticsValues& optics,
                              const HotZoneProgram* program)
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
    out += "\n  }";
    if (program) {
        out += ",\n  \"";
        out += heatProgramKey;
        out += "\": [";
        separator = "\n";
        for (std::size_t i = 0; i < program->size(); ++i) {
            out += separator;
            out += "    [" + shortestNumber(program->x_um[i]) + ", " + shortestNumber(program->hot_zone_um[i]) + ']';
            separator = ",\n";
        }
        out += "\n  ]";
    }
    out += "\n}\n";
    return out;
}

void applyParameterFile(const std::string& text, const std::string& source, FormValues& values,
                        OpticsValues& optics, const ParameterCheck& extra, std::optional<HotZoneProgram>* program)
{
    JsonCheck check;
    const Json doc = parseJson(text, source, check);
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
    std::optional<HotZoneProgram> newProgram = programOf(check.program, text, source);
    values = newValues;
    optics = newOptics;
    if (program)
        *program = std::move(newProgram);
}

void readParameterFile(const std::string& path, FormValues& values, OpticsValues& optics,
                       const ParameterCheck& extra, std::optional<HotZoneProgram>* program)
{
    std::string text;
    try {
        text = readInputFile(path, maxParameterFileBytes, "a parameters file");
    } catch (const InputFileError& e) {
        throw ParameterFileError(e.what());
    }
    applyParameterFile(text, path, values, optics, extra, program);
}

}  // namespace taper
