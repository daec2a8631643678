#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace taper {

// What an option is to the rest of taper-sim, beside its name and text.
enum OptionFlag : unsigned {
    takesNoValue = 1u << 0,   // a switch: --json
    singleRun = 1u << 1,      // applies to one run: not with --sweep
    needsDraw = 1u << 2,      // about a draw: not with --modes, which makes none
    printsResults = 1u << 3,  // adds to what standard output carries (--json, --compare-analytic)
    picture = 1u << 4,        // names a picture: --size applies to it
    repeatable = 1u << 5,     // may be given more than once (--sweep)
    manualOnly = 1u << 6,     // a second manual row for an option another table declares
    ownsStdout = 1u << 7,     // writes standard output in place of the results (--spectrum)
};

// One option of taper-sim: its name, the manual's row and how it goes with
// the others. A feature keeps a table of these beside its output parts; the
// parser, the manual and the conflict checks read the tables.
struct OptionRow {
    const char* name;       // without the dashes: "profile"
    const char* valueName;  // "FILE"; empty for a switch
    QString help;           // the manual's lines, wrapped, '\n' between them
    unsigned flags = 0;     // OptionFlag bits
    // Given as "-", the option writes standard output in place of the
    // results; the refusal of another option that wants it too (%1: that
    // option). Null: the option never takes standard output.
    const char* stdoutConflict = nullptr;
    // Beside --sweep the option adds this column to the rows on standard
    // output, and must be given as "-". Null: not a sweep column.
    const char* sweepColumn = nullptr;
    // Options that do not go with this one, and the refusal (%1: the first
    // of them given).
    std::vector<const char*> excludes = {};
    const char* excludeMessage = nullptr;

    bool has(OptionFlag f) const { return (flags & f) != 0; }
};

// A feature's options, in the manual's order.
using OptionTable = std::vector<OptionRow>;

// Every table, in the order options are declared and conflicts checked.
std::span<const OptionTable* const> optionTables();

// Declares every option of the tables to parser (--NAME VALUE or --NAME).
void declareOptions(QCommandLineParser& parser);

// The option by name, for parser.isSet() and parser.value(); it must be in
// a table.
QCommandLineOption namedOption(const char* name);

// The row of the option called name; null when no table declares it.
const OptionRow* optionRow(QStringView name);

// Whether the option may be given more than once.
bool isRepeatable(QStringView name);

// Whether any option with flag is given.
bool anyGiven(const QCommandLineParser& parser, OptionFlag flag);

// The manual's rows of a table: "  --NAME VALUE" then the help, from
// column 22 (on the next line when the option is longer).
QString manualRows(const OptionTable& table);

// Text as the manual and messages take it: names and numbers (ASCII), and
// messages that may quote a file name (UTF-8).
QString latin1(std::string_view s);
QString utf8(std::string_view s);

// The whole of text (spaces around it allowed) as a finite number or a whole
// number; nothing when it is not one.
std::optional<double> finiteIn(const QString& text);
std::optional<long long> wholeIn(const QString& text);

}  // namespace taper
