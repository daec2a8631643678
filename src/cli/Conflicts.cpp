#include "cli/Conflicts.h"

#include "cli/OpticsCommand.h"

#include <initializer_list>
#include <string_view>

namespace taper {

namespace {

// An option as the table names it: "--json" (given), "--profile -" (given
// as standard output) or "--adiabaticity FILE" (given as a file).
bool given(const QCommandLineParser& parser, std::string_view option)
{
    const auto space = option.find(' ');
    const std::string_view name =
        option.substr(2, space == std::string_view::npos ? option.npos : space - 2);
    const QString key = QString::fromLatin1(name.data(), qsizetype(name.size()));
    if (!parser.isSet(key))
        return false;
    if (space == std::string_view::npos)
        return true;
    const bool toStdout = parser.value(key) == QLatin1String("-");
    return option.substr(space + 1) == "-" ? toStdout : !toStdout;
}

// When option is given, none of others may be; message names the first one
// found as %1.
struct Conflict {
    std::string_view option;
    std::initializer_list<std::string_view> others;
    const char* message;
};

// Fit and design options, single-run outputs: what a sweep or a mode list
// leaves out.
#define TAPER_FIT_OPTIONS                                                                               \
    "--fit", "--to", "--to-trace", "--design", "--peak-temp", "--max-evaluations", "--plot-fit", "--recipe"

const Conflict conflicts[] = {
    {"--target-waist",
     {"--design", "--fit"},
     "--target-waist and %1 both choose parameters; give one of them"},
    {"--to", {"--design"}, "--to and --design both give the target; give one of them"},
    {"--to-trace", {"--design"}, "--to-trace and --design both give the target; give one of them"},
    {"--hot-zone",
     {"--design", "--fit", "--target-waist", "--compare-analytic", "--modes"},
     "--hot-zone replaces the polynomial L0 to L5 of a draw; %1 does not go with it"},
    {"--sweep",
     {"--json", "--profile", "--outline", "--target-waist", "--compare-analytic", TAPER_FIT_OPTIONS,
      "--plot-adiabaticity", "--plot-profile", "--transmission-trace", "--plot-transmission",
      "--plot-spectrogram", "--spectrum", "--beats", "--measured-trace"},
     "--sweep prints one CSV row per point; %1 applies to one run and does not go with it"},
    {"--sweep",
     {"--adiabaticity FILE"},
     "--sweep: --adiabaticity adds a {column} column to the rows on standard output; "
     "give it as --adiabaticity - (no file)"},
    {"--sweep",
     {"--transmission FILE"},
     "--sweep: --transmission adds a transmission column to the rows on standard output; "
     "give it as --transmission - (no file)"},
    {"--recipe -",
     {"--json", "--profile -", "--compare-analytic"},
     "--recipe - takes standard output; it does not go with --json, --profile - or "
     "--compare-analytic (write the recipe to a file)"},
    {"--profile -",
     {"--json"},
     "--profile - takes standard output; it does not go with --json (write the profile to a file)"},
    {"--profile -",
     {"--compare-analytic"},
     "--profile - takes standard output; it does not go with --compare-analytic (write the profile to a "
     "file)"},
    {"--recipe -",
     {"--adiabaticity -"},
     "--recipe - and --adiabaticity - both take standard output; write one of them to a file"},
    {"--modes",
     {"--sweep", "--target-waist", "--profile", "--outline", "--compare-analytic", "--progress",
      "--adiabaticity", "--plot-adiabaticity", "--plot-profile", "--transmission",
      "--transmission-trace", "--plot-transmission", "--plot-spectrogram", "--spectrum", "--beats",
      "--measured-trace", TAPER_FIT_OPTIONS},
     "--modes lists modes without a draw; %1 does not go with it"},
    {"--adiabaticity -",
     {"--profile -"},
     "--adiabaticity - and --profile - both take standard output; write one of them to a file"},
    {"--adiabaticity -",
     {"--json"},
     "--adiabaticity - takes standard output; it does not go with --json (write the table to a file)"},
    {"--adiabaticity -",
     {"--compare-analytic"},
     "--adiabaticity - takes standard output; it does not go with --compare-analytic (write the "
     "table to a file)"},
    {"--transmission -",
     {"--json", "--profile -", "--adiabaticity -", "--recipe -", "--compare-analytic"},
     "--transmission - takes standard output; it does not go with %1 (write the table to a file)"},
    {"--transmission-trace -",
     {"--json", "--profile -", "--adiabaticity -", "--recipe -", "--compare-analytic",
      "--transmission -"},
     "--transmission-trace - takes standard output; it does not go with %1 (write the trace to a "
     "file)"},
    {"--beats -",
     {"--json", "--profile -", "--adiabaticity -", "--recipe -", "--compare-analytic",
      "--transmission -", "--transmission-trace -"},
     "--beats - takes standard output; it does not go with %1 (write the beats to a file)"},
    {"--spectrum",
     {"--json", "--profile -", "--adiabaticity -", "--recipe -", "--compare-analytic",
      "--transmission -", "--transmission-trace -", "--beats -"},
     "--spectrum prints its rows on standard output in place of the results; it does not go with "
     "%1"},
};

#undef TAPER_FIT_OPTIONS

}  // namespace

QString conflictFault(const QCommandLineParser& parser)
{
    for (const Conflict& c : conflicts) {
        if (!given(parser, c.option))
            continue;
        for (const std::string_view other : c.others)
            if (given(parser, other)) {
                const std::string_view name = other.substr(0, other.find(' '));
                QString message = QString::fromLatin1(c.message);
                message.replace(QLatin1String("%1"),
                                QString::fromLatin1(name.data(), qsizetype(name.size())));
                return message.replace(QLatin1String("{column}"), QLatin1String(adiabaticityColumn));
            }
    }
    return {};
}

}  // namespace taper
