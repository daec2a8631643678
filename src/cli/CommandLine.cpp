#include "CommandLine.h"

#include <QCommandLineParser>

#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>

namespace {

QString latin1(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// Plain decimal digits, as short as round-trips: 1000000, 0.033.
QString number(double v)
{
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

QString unitSuffix(const ParameterInfo& p)
{
    return p.unit.empty() ? QString() : QStringLiteral(" [%1]").arg(latin1(p.unit));
}

QString rangeText(const ParameterInfo& p)
{
    return number(p.minimum) + QStringLiteral(" to ") + number(p.maximum) + unitSuffix(p);
}

// The whole of text as a number of type T ("+" allowed in front); a double
// must also be finite.
template <class T>
bool parseNumber(const QString& text, T& out)
{
    const std::string s = text.trimmed().toStdString();
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (first != last && *first == '+')
        ++first;
    const auto res = std::from_chars(first, last, out);
    if (first == last || res.ec != std::errc() || res.ptr != last)
        return false;
    if constexpr (std::is_floating_point_v<T>)
        return std::isfinite(out);
    return true;
}

bool parseDouble(const QString& text, double& out)
{
    return parseNumber(text, out);
}

bool parseWhole(const QString& text, long long& out)
{
    return parseNumber(text, out);
}

// Parses text as the whole of a value of parameter p; an empty string is returned
// on success, otherwise the reason.
QString parseValue(const ParameterInfo& p, const QString& text, double& out)
{
    if (p.integer) {
        long long v = 0;
        if (!parseWhole(text, v))
            return QStringLiteral("is not a whole number");
        out = static_cast<double>(v);
    } else if (!parseDouble(text, out)) {
        return QStringLiteral("is not a number");
    }
    if (!(out >= p.minimum && out <= p.maximum))
        return QStringLiteral("is out of range");
    return {};
}

// The manual's column for each parameter: what to write after the option and
// a few words on its meaning (the table in the core has the longer names).
struct ParameterHelp {
    const char* metavar;
    const char* meaning;
};

constexpr ParameterHelp parameterHelp[parameterCount] = {
    {"N", "segments of the half fiber"},
    {"N", "draw steps"},
    {"UM", "initial fiber radius"},
    {"MM", "extrusion of both halves"},
    {"MM", "heated length at the start"},
    {"X", "heat zone: x term"},
    {"X", "heat zone: x^2 term"},
    {"X", "heat zone: x^3 term"},
    {"X", "heat zone: x^4 term"},
    {"X", "heat zone: x^5 term"},
    {"W", "laser power"},
    {"UM", "beam radius at the focus"},
    {"X", "absorption at 10.6 um"},
    {"X", "emissivity of the glass"},
    {"X", "viscosity: offset"},
    {"X", "viscosity: activation"},
    {"C", "viscosity: temperature"},
};

QString parameterRows()
{
    QString rows;
    for (int i = 0; i < parameterCount; ++i) {
        const ParameterInfo& p = parameterTable[i];
        const QString option =
            QStringLiteral("--%1 %2").arg(latin1(p.name), QLatin1String(parameterHelp[i].metavar));
        const QString range = number(p.minimum) + QStringLiteral(" to ") + number(p.maximum)
                              + (p.unit.empty() ? QString() : QStringLiteral(" ") + latin1(p.unit));
        rows += QStringLiteral("  %1%2%3  %4\n")
                    .arg(option, -17)
                    .arg(range, -24)
                    .arg(number(p.initial), 7)
                    .arg(QLatin1String(parameterHelp[i].meaning));
    }
    return rows;
}

}  // namespace

QString manualText()
{
    return QStringLiteral(
R"(Usage: taper-sim [OPTION]...

Simulates how a glass fiber heated by a CO2 laser (10.6 um) is drawn into a
taper, with the same simulation as the Taper calculator window, and prints
the four results the window shows: total taper length, minimum radius,
steepest half angle and peak temperature. Also writes the profile as CSV
and as a picture, runs parameter studies and finds the extrusion that
reaches a given waist.

Parameters
  The window's spin boxes, in its units; N is a whole number. A value that
  is malformed or out of range is refused, never clamped or rounded. Give
  them as --NAME VALUE, --NAME=VALUE or -NAME VALUE.

  option           range                   default  meaning
)") + parameterRows() + QStringLiteral(
R"(
  The heated length is |L0 + L1 x + L2 x^2 + ... + L5 x^5| (at least w0), x the
  extrusion so far in um, L2 to L5 in the units shown (1E-4/um: 1e-4 per um).
  The glass viscosity is 10^(A + B / (T + T0 + 273.15)), T in kelvin.

Output
  Without options, four lines worded as the window's result labels:
      Total length: 20034 [um]
      Minimum radius: 38.2 [um]
      Steepest (half) angle: 7.59 [mrad]
      Peak temperature [C]: 1754 [C]

  --json              One JSON object instead: "parameters" (window units),
                      "passes", half_length_um, fiber_length_um,
                      taper_length_um, waist_diameter_um, min_radius_um,
                      steepest_angle_mrad, peak_temp_k, elapsed_s, and the
                      "analytic" and "target_waist" objects when asked for.
  --profile FILE      Writes the final half-profile as CSV, with the header
                      index,z_um,radius_um,length_um,temperature_k and one row
                      per segment from the outer end (index 0) to the taper
                      centre; z_um is where the segment starts, measured from
                      the outer end. Numbers in shortest round-trip form.
                      FILE - writes it to standard output instead of the
                      results.
  --outline FILE      Draws the taper outline as the window's profile view
                      does, black on white, as PNG or SVG by the extension of
                      FILE. Needs no display.
  --size WxH          Picture size for --outline in pixels, each side 1 to
                      10000 (default 950x400).
  --compare-analytic  Also prints the ideal draw with a uniform hot zone
                      L = L0 + a x (a = L1, x = x0, both halves): waist radius
                      r0 (1 + a x / L0)^(-1/(2a)), or r0 exp(-x / (2 L0)) for
                      a = 0, total length x + L0; and the model's deviation
                      from it in percent. Applies when L2 to L5 are 0.
  --progress          Shows passes done, elapsed time and an estimate on
                      standard error while it is a terminal (with
                      --target-waist: the runs made so far).
  --engine NAME       fast (default: vector maths on both cores) or
                      reference (the plain scalar algorithm).

Studies
  --sweep NAME=START:STOP:STEP
                      Runs parameter NAME (window units) at START, START+STEP,
                      ... up to STOP inclusive; a negative STEP counts down.
                      Repeat for more parameters: every combination runs, the
                      first --sweep varying slowest. Prints CSV: a header,
                      then one row per point with the 17 parameters, passes
                      and the figures of --json (no elapsed time). Points run
                      in parallel, each a simulation of its own, and give the
                      same numbers as single runs. Shows a progress bar on
                      standard error while it is a terminal. At most 1000000
                      points; every point is checked before any runs.
  --jobs N            Points of a sweep run at once (default: one per core).
  --target-waist UM   Finds the total extrusion x0 (0.01 to 1000 mm) at which
                      the waist, the minimum radius, is UM micrometres, to
                      0.005 um (0.01 % for targets below 50 um), by bracketing
                      and bisection, and prints the results for it, first the
                      line "x0 for a waist radius of UM um: ... [mm]" (with
                      --json: parameters.x0 and a "target_waist" object). Says
                      on standard error when the waist does not fall
                      monotonically with x0. The other parameters apply; x0
                      itself is not given.

Examples
  taper-sim --laserpower 4 --x0 15
  taper-sim --json --L1 0.5 --engine reference
  taper-sim --profile taper.csv --outline taper.svg --size 1200x500
  taper-sim --profile - --segments 400 | head
  taper-sim --sweep laserpower=2:6:0.5 --sweep L1=0:0.5:0.25 > study.csv
  taper-sim --target-waist 30 --json
  taper-sim --compare-analytic --segments 20000 --steps 2000 --laserpower 20

Exit status
  0  success
  1  an output file or standard output could not be written (the message
     names the file and why), or memory ran out
  2  usage error: unknown option, malformed or out-of-range value, or
     options that do not go together; nothing has run
  3  --target-waist: the waist cannot be reached within the x0 range
)");
}

CliParse parseCommandLine(const QStringList& arguments)
{
    CliParse result;
    CliRequest& req = result.request;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    QList<QCommandLineOption> parameterOptions;
    for (const ParameterInfo& p : parameterTable) {
        parameterOptions.append(QCommandLineOption(latin1(p.name),
                                                   QString(), QStringLiteral("value")));
        parser.addOption(parameterOptions.back());
    }
    auto valued = [&parser](const char* name) {
        QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        parser.addOption(o);
        return o;
    };
    auto flag = [&parser](QStringList names) {
        QCommandLineOption o(names);
        parser.addOption(o);
        return o;
    };
    const QCommandLineOption engineOption = valued("engine");
    const QCommandLineOption profileOption = valued("profile");
    const QCommandLineOption outlineOption = valued("outline");
    const QCommandLineOption sizeOption = valued("size");
    const QCommandLineOption sweepOption = valued("sweep");
    const QCommandLineOption jobsOption = valued("jobs");
    const QCommandLineOption targetOption = valued("target-waist");
    const QCommandLineOption jsonOption = flag({QStringLiteral("json")});
    const QCommandLineOption analyticOption = flag({QStringLiteral("compare-analytic")});
    const QCommandLineOption progressOption = flag({QStringLiteral("progress")});
    const QCommandLineOption helpOption = flag({QStringLiteral("h"), QStringLiteral("help")});

    auto fail = [&result](const QString& message) {
        result.status = CliParse::Status::error;
        result.text = message;
        return result;
    };

    if (!parser.parse(arguments))
        return fail(parser.errorText() + QStringLiteral(" (see --help)"));
    if (parser.isSet(helpOption)) {
        result.status = CliParse::Status::help;
        result.text = manualText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument '%1' (options start with --; see --help)")
                        .arg(parser.positionalArguments().first()));

    // Every option but --sweep is given at most once.
    for (const QString& name : parser.optionNames()) {
        if (name != QLatin1String("sweep") && parser.optionNames().count(name) > 1)
            return fail(QStringLiteral("--%1 is given more than once").arg(name));
    }

    std::array<bool, parameterCount> given{};
    for (int i = 0; i < parameterCount; ++i) {
        const ParameterInfo& p = parameterTable[i];
        if (!parser.isSet(parameterOptions[i]))
            continue;
        const QString text = parser.value(parameterOptions[i]);
        double v = 0;
        const QString why = parseValue(p, text, v);
        if (!why.isEmpty())
            return fail(QStringLiteral("--%1: '%2' %3; allowed: %4%5")
                            .arg(latin1(p.name), text, why,
                                 p.integer ? QStringLiteral("whole numbers ") : QString(),
                                 rangeText(p)));
        req.values[i] = v;
        given[i] = true;
    }

    if (parser.isSet(engineOption)) {
        const QString engine = parser.value(engineOption);
        if (engine == QLatin1String("fast"))
            req.engine = TaperSimulation::Engine::fast;
        else if (engine == QLatin1String("reference"))
            req.engine = TaperSimulation::Engine::reference;
        else
            return fail(QStringLiteral("--engine: '%1' is not an engine; allowed: fast, reference")
                            .arg(engine));
    }
    req.json = parser.isSet(jsonOption);
    req.compareAnalytic = parser.isSet(analyticOption);
    req.progress = parser.isSet(progressOption);

    if (parser.isSet(profileOption)) {
        req.profilePath = parser.value(profileOption);
        if (req.profilePath.isEmpty())
            return fail(QStringLiteral("--profile: needs a file name, or - for standard output"));
    }
    if (parser.isSet(outlineOption)) {
        req.outlinePath = parser.value(outlineOption);
        const auto format = outlineFormatFor(req.outlinePath);
        if (!format)
            return fail(QStringLiteral("--outline: '%1' does not end in .png or .svg")
                            .arg(req.outlinePath));
        req.outlineFormat = *format;
        if (req.outlinePath == req.profilePath)
            return fail(QStringLiteral("--outline and --profile name the same file '%1'")
                            .arg(req.outlinePath));
    }
    if (parser.isSet(sizeOption)) {
        if (!parser.isSet(outlineOption))
            return fail(QStringLiteral("--size sets the picture size of --outline; give --outline too"));
        const QString text = parser.value(sizeOption);
        const QStringList parts = text.split(QLatin1Char('x'));
        long long w = 0, h = 0;
        if (parts.size() != 2 || !parseWhole(parts[0], w) || !parseWhole(parts[1], h)
            || w < 1 || h < 1 || w > maxOutlineSide || h > maxOutlineSide)
            return fail(QStringLiteral("--size: '%1' is not WIDTHxHEIGHT in pixels, each 1 to %2 "
                                       "(for example 950x400)")
                            .arg(text)
                            .arg(maxOutlineSide));
        req.outlineSize = QSize(int(w), int(h));  // both within 1..10000
    }

    if (parser.isSet(targetOption)) {
        const QString text = parser.value(targetOption);
        double v = 0;
        if (!parseDouble(text, v) || !(v > 0))
            return fail(QStringLiteral("--target-waist: '%1' is not a positive number of "
                                       "micrometres (the waist radius)")
                            .arg(text));
        if (given[parameterIndex("x0")])
            return fail(QStringLiteral("--target-waist finds x0 itself; leave out --x0"));
        req.targetWaistUm = v;
    }

    for (const QString& spec : parser.values(sweepOption)) {
        SweepAxis axis;
        std::string why;
        if (!parseSweepAxis(spec.toStdString(), axis, why))
            return fail(QString::fromStdString(why));
        const QString name = latin1(parameterTable[axis.parameter].name);
        if (given[axis.parameter])
            return fail(QStringLiteral("--sweep %1: --%2 is given as well; give one of them")
                            .arg(spec, name));
        for (const SweepAxis& other : req.sweeps)
            if (other.parameter == axis.parameter)
                return fail(QStringLiteral("--sweep %1: %2 is swept more than once").arg(spec, name));
        req.sweeps.push_back(std::move(axis));
    }
    if (!req.sweeps.empty()) {
        std::size_t points = 1;
        for (const SweepAxis& a : req.sweeps) {
            if (points > maxSweepPoints / a.values.size())
                return fail(QStringLiteral("--sweep: more than %1 points in all").arg(maxSweepPoints));
            points *= a.values.size();
        }
        const struct {
            const QCommandLineOption& option;
            const char* name;
        } single[] = {{jsonOption, "--json"},
                      {profileOption, "--profile"},
                      {outlineOption, "--outline"},
                      {targetOption, "--target-waist"},
                      {analyticOption, "--compare-analytic"}};
        for (const auto& s : single)
            if (parser.isSet(s.option))
                return fail(QStringLiteral("--sweep prints one CSV row per point; %1 applies to "
                                           "one run and does not go with it")
                                .arg(QLatin1String(s.name)));
    }
    if (parser.isSet(jobsOption)) {
        if (req.sweeps.empty())
            return fail(QStringLiteral("--jobs sets how many points of a --sweep run at once; "
                                       "give --sweep too"));
        long long jobs = 0;
        if (!parseWhole(parser.value(jobsOption), jobs) || jobs < 1 || jobs > 1024)
            return fail(QStringLiteral("--jobs: '%1' is not a whole number from 1 to 1024")
                            .arg(parser.value(jobsOption)));
        req.jobs = int(jobs);
    }
    if (req.profileToStdout()) {
        if (req.json)
            return fail(QStringLiteral("--profile - takes standard output; it does not go "
                                       "with --json (write the profile to a file)"));
        if (req.compareAnalytic)
            return fail(QStringLiteral("--profile - takes standard output; it does not go "
                                       "with --compare-analytic (write the profile to a file)"));
    }
    return result;
}
