#include "cli/CommandLine.h"

#include "cli/Conflicts.h"
#include "cli/FitCommandLine.h"
#include "cli/MeasuredTraceCommand.h"
#include "cli/OpticsCommand.h"
#include "cli/OptionTable.h"
#include "cli/OutputFile.h"
#include "cli/OutputPart.h"
#include "cli/SameFile.h"
#include "cli/ToleranceCommandLine.h"
#include "cli/TransmissionCommandLine.h"
#include "cli/WordOption.h"
#include "fit/FitLimits.h"
#include "optics/OpticsWords.h"
#include "sim/GlassLimits.h"
#include "text/InputFile.h"
#include "text/NumberText.h"
#include "text/ParameterFile.h"
#include "text/ParameterText.h"
#include "text/Version.h"

#include <QCommandLineParser>
#include <QFile>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace taper {

namespace {

// Parses text as the whole of a value of parameter p; an empty string is returned
// on success, otherwise the reason.
QString parseValue(const ParameterInfo& p, const QString& text, double& out)
{
    if (p.integer) {
        const auto v = wholeIn(text);
        if (!v)
            return QStringLiteral("is not a whole number");
        out = static_cast<double>(*v);
    } else if (const auto v = finiteIn(text)) {
        out = *v;
    } else {
        return QStringLiteral("is not a number");
    }
    return latin1(valueFault(p, out));
}

// The temperature, degrees C, at which the default glass constants reach
// the softening point, as the manual states it.
QString softeningText()
{
    return latin1(significantNumber(softeningTemperature_c(toSimulation(initialFormValues())), 4));
}

// The manual's rows of one group: option, range, default and meaning.
template <class Group>
QString parameterRows(const Group& group)
{
    QString rows = QStringLiteral("  option           range                   default  meaning\n");
    for (const ParameterInfo& p : group.rows) {
        const QString option = QStringLiteral("--%1 %2").arg(latin1(p.name), latin1(p.metavar));
        rows += QStringLiteral("  %1%2%3  %4\n")
                    .arg(option, -17)
                    .arg(latin1(rangeText(p, UnitStyle::plain)), -24)
                    .arg(latin1(fixedNumber(p.initial)), 7)
                    .arg(latin1(p.meaning));
    }
    return rows;
}

// The values a group's options write into.
double* valuesOf(CliRequest& request, const decltype(formParameters)&)
{
    return request.values.data();
}

double* valuesOf(CliRequest& request, const decltype(opticsParameters)&)
{
    return request.optics.data();
}

// One option per parameter of every group, --NAME VALUE.
struct ParameterOption {
    const ParameterInfo* info;
    double* value;
    bool inWindow;  // a window parameter: it has an index in parameterTable
    int index;
    QCommandLineOption option;
};

// Every option of taper-sim, declared to one parser: the tables' options
// and one per parameter.
struct Options {
    QCommandLineParser parser;
    std::vector<ParameterOption> parameters;
    QCommandLineOption params = namedOption("params");
    QCommandLineOption engine = namedOption("engine");
    QCommandLineOption profile = namedOption("profile");
    QCommandLineOption outline = namedOption("outline");
    QCommandLineOption size = namedOption("size");
    QCommandLineOption sweep = namedOption("sweep");
    QCommandLineOption jobs = namedOption("jobs");
    QCommandLineOption target = namedOption("target-waist");
    QCommandLineOption json = namedOption("json");
    QCommandLineOption analytic = namedOption("compare-analytic");
    QCommandLineOption progress = namedOption("progress");
    QCommandLineOption version = namedOption("version");
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}};
    OpticsOptions optics;
    std::array<bool, parameterCount> givenInWindow{};  // window parameters given as options
    FitCommandLine fit;
    TransmissionCommandLine transmission;

    explicit Options(CliRequest& request)
    {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        declareOptions(parser);
        parser.addOption(help);
        forEachParameterGroup([&](const auto& group) {
            double* values = valuesOf(request, group);
            const bool inWindow = static_cast<const void*>(&group) == &formParameters;
            for (int i = 0; i < int(group.size); ++i) {
                const ParameterInfo& p = group.rows[i];
                parameters.push_back(
                    {&p, values + i, inWindow, i,
                     QCommandLineOption(latin1(p.name), QString(), QStringLiteral("value"))});
                parser.addOption(parameters.back().option);
            }
        });
    }
};

// --params FILE: the start values of every parameter it names, which the
// parameter options then override.
QString parseParameterFile(Options& o, CliRequest& req)
{
    if (!o.parser.isSet(o.params))
        return {};
    req.paramsPath = o.parser.value(o.params);
    if (req.paramsPath.isEmpty())
        return QStringLiteral("--params: needs a file name");
    std::optional<HotZoneProgram> program;
    try {
        readParameterFile(QFile::encodeName(req.paramsPath).toStdString(), req.values, req.optics, {}, &program);
    } catch (const ParameterFileError& e) {
        return QStringLiteral("--params: ") + QString::fromLocal8Bit(e.what());
    }
    if (program) {
        req.heat = HeatProgram(std::make_shared<const HotZoneProgram>(std::move(*program)));
        req.heatFromParams = true;
    }
    return {};
}

// A heat program that --params carries goes where --hot-zone's goes, and
// no further; --hot-zone replaces it.
QString paramsHeatFault(const Options& o, const CliRequest& req)
{
    if (!req.heatFromParams)
        return {};
    const OptionRow* hotZone = optionRow(u"hot-zone");
    for (const char* name : hotZone->excludes)
        if (o.parser.isSet(QLatin1String(name)))
            return QStringLiteral("--params %1 carries a heat program, which replaces the polynomial L0 to L5 "
                                  "of a draw; --%2 does not go with it")
                .arg(req.paramsPath, QLatin1String(name));
    return {};
}

// --NAME VALUE for the parameters of every group, each checked against its
// range and kind. Returns the error, or an empty string.
QString parseParameters(Options& o, CliRequest& /*req*/)
{
    for (ParameterOption& p : o.parameters) {
        if (!o.parser.isSet(p.option))
            continue;
        const QString text = o.parser.value(p.option);
        double v = 0;
        const QString why = parseValue(*p.info, text, v);
        if (!why.isEmpty())
            return QStringLiteral("--%1: '%2' %3; allowed: %4")
                .arg(latin1(p.info->name), text, why, latin1(allowedText(*p.info)));
        *p.value = v;
        if (p.inWindow)
            o.givenInWindow[p.index] = true;
    }
    return {};
}

// Calibration, design and the heat-zone recipe, from the start values.
QString parseFit(Options& o, CliRequest& req)
{
    if (o.parser.isSet(QStringLiteral("hot-zone")))
        req.heatFromParams = false;
    if (o.parser.isSet(QStringLiteral("hot-zone")) || req.heatFromParams)
        for (int k = 0; k <= 5; ++k)
            if (o.givenInWindow[parameterAt("L0") + k])
                return QStringLiteral("%1 replaces the polynomial L0 to L5; leave out --%2")
                    .arg(req.heatFromParams ? QStringLiteral("the heat program of --params ") + req.paramsPath
                                            : QStringLiteral("--hot-zone"),
                         latin1(parameterTable[parameterAt("L0") + k].name));
    if (QString why = paramsHeatFault(o, req); !why.isEmpty())
        return why;
    return o.fit.parse(o.parser, req.values, req.fit, req.heat);
}

// The engine and what is written where.
QString parseOutputs(Options& o, CliRequest& req)
{
    const QCommandLineParser& parser = o.parser;
    if (const QString error = readWordOption(parser, o.engine, "an engine", engineWords, req.engine);
        !error.isEmpty())
        return error;
    req.json = parser.isSet(o.json);
    req.compareAnalytic = parser.isSet(o.analytic);
    req.progress = parser.isSet(o.progress);

    if (parser.isSet(o.profile)) {
        req.profilePath = parser.value(o.profile);
        if (req.profilePath.isEmpty())
            return QStringLiteral("--profile: needs a file name, or - for standard output");
    }
    if (parser.isSet(o.outline)) {
        req.outlinePath = parser.value(o.outline);
        const auto format = pictureFormatFor(req.outlinePath);
        if (!format)
            return QStringLiteral("--outline: '%1' does not end in .png or .svg").arg(req.outlinePath);
        req.outlineFormat = *format;
    }
    if (parser.isSet(o.size)) {
        if (!anyGiven(parser, picture))
            return QStringLiteral("--size sets the picture size of --outline and the plots; "
                                  "give one of them too");
        const QString text = parser.value(o.size);
        const QStringList parts = text.split(QLatin1Char('x'));
        std::optional<long long> w, h;
        if (parts.size() == 2) {
            w = wholeIn(parts[0]);
            h = wholeIn(parts[1]);
        }
        if (!w || !h || *w < 1 || *h < 1 || *w > maxOutlineSide || *h > maxOutlineSide)
            return QStringLiteral("--size: '%1' is not WIDTHxHEIGHT in pixels, each 1 to %2 "
                                  "(for example 950x400)")
                .arg(text)
                .arg(maxOutlineSide);
        req.outlineSize = QSize(int(*w), int(*h));  // both within 1..10000
        req.fit.plotSize = req.outlineSize;
        if (!req.fit.plotPath.isEmpty() && !validatePlotSize(req.fit.plotSize).isEmpty())
            return QStringLiteral("--size: %1").arg(validatePlotSize(req.fit.plotSize));
    }
    return {};
}

// The sweeps, --jobs and the waist search, and the options that do not go
// with them.
QString parseStudies(Options& o, CliRequest& req)
{
    const QCommandLineParser& parser = o.parser;
    if (parser.isSet(o.target)) {
        const QString text = parser.value(o.target);
        const auto v = finiteIn(text);
        if (!v || !(*v > 0))
            return QStringLiteral("--target-waist: '%1' is not a positive number of "
                                  "micrometres (the waist radius)")
                .arg(text);
        if (o.givenInWindow[parameterAt("x0")])
            return QStringLiteral("--target-waist finds x0 itself; leave out --x0");
        req.targetWaistUm = *v;
    }

    for (const QString& spec : parser.values(o.sweep)) {
        SweepAxis axis;
        std::string why;
        if (!parseSweepAxis(spec.toStdString(), axis, why))
            return latin1(why);
        const QString name = latin1(parameterTable[axis.parameter].name);
        if (o.givenInWindow[axis.parameter])
            return QStringLiteral("--sweep %1: --%2 is given as well; give one of them").arg(spec, name);
        if (req.heat.replacesPolynomial() && axis.parameter >= parameterAt("L0")
            && axis.parameter <= parameterAt("L5"))
            return QStringLiteral("--sweep %1: %2 replaces the polynomial L0 to L5").arg(spec, req.heatTableWords());
        for (const SweepAxis& other : req.sweeps)
            if (other.parameter == axis.parameter)
                return QStringLiteral("--sweep %1: %2 is swept more than once").arg(spec, name);
        req.sweeps.push_back(std::move(axis));
    }
    if (!req.sweeps.empty()) {
        std::size_t points = 1;
        for (const SweepAxis& a : req.sweeps) {
            if (points > maxSweepPoints / a.values.size())
                return QStringLiteral("--sweep: more than %1 points in all").arg(maxSweepPoints);
            points *= a.values.size();
        }
    }
    if (parser.isSet(o.jobs)) {
        if (req.sweeps.empty() && !req.fit.active() && !parser.isSet(QStringLiteral("tolerance")))
            return QStringLiteral("--jobs sets how many points of a --sweep, starts of a "
                                  "--fit or samples of a --tolerance run at once; give one of them too");
        const auto jobs = wholeIn(parser.value(o.jobs));
        const std::string why = countFault(jobs ? double(*jobs) : NAN, maxJobs);
        if (!why.empty())
            return QStringLiteral("--jobs: '%1' %2")
                .arg(parser.value(o.jobs), QString::fromStdString(why));
        req.jobs = int(*jobs);
    }
    return {};
}

QString parseOptics(Options& o, CliRequest& req)
{
    return o.optics.parse(o.parser, req);
}

QString parseTransmission(Options& o, CliRequest& req)
{
    return o.transmission.parse(o.parser, req);
}

QString parseToleranceStudy(Options& o, CliRequest& req)
{
    return parseTolerance(o.parser, req);
}

QString parseMeasured(Options& o, CliRequest& req)
{
    return parseMeasuredTrace(o.parser, req);
}

QString parseWavelengths(Options& o, CliRequest& req)
{
    return o.transmission.parseWavelengths(o.parser, req);
}

QString parseConflicts(Options& o, CliRequest&)
{
    return conflictFault(o.parser);
}

// The files taper-sim reads, each with the option that names it; checked
// after the outputs, in this order, against each other and every output.
struct InputOption {
    const char* option;
    QString (*path)(const CliRequest&);
};
constexpr InputOption inputOptions[] = {
    {"--to", [](const CliRequest& r) { return r.fit.targetPath; }},
    {"--to-trace", [](const CliRequest& r) { return r.fit.tracePath; }},
    // The trace fitted to may be the one compared: one input, read once.
    {"--measured-trace",
     [](const CliRequest& r) {
         return r.transmission.measuredPath == r.fit.tracePath ? QString() : r.transmission.measuredPath;
     }},
    {"--params", [](const CliRequest& r) { return r.paramsPath; }},
    {"--hot-zone", [](const CliRequest& r) { return r.fit.hotZonePath; }},
    {"--transmission-of", [](const CliRequest& r) { return r.transmission.ofPath; }},
};

// No two files named, input or output, are one: an output would destroy
// the other, or the data a fit reads.
QString parseFiles(Options&, CliRequest& req)
{
    std::vector<NamedPath> paths;
    for (const OutputPart* part : outputParts())
        if (!part->option().isEmpty())
            paths.push_back({part->option(), part->path(req)});
    for (const InputOption& input : inputOptions)
        paths.push_back({QLatin1String(input.option), input.path(req)});
    return sameFileFault(paths);
}

// How inputs and outputs that are not plain files are met.
QString filesManual()
{
    return QStringLiteral(R"(
Files
  Inputs (--params, --hot-zone, --to, --to-trace, --measured-trace,
  --transmission-of) are read whole before anything runs. A folder is
  refused, as is a parameters file over %1. An input that is a FIFO or a
  device must send its data: one silent for %2 s is refused.
  Outputs are opened before anything runs, so an output that is a FIFO
  needs its reader then: one without a reader for %3 s is refused, and a
  reader that closes early is a write error (both exit status 1).
)")
        .arg(latin1(byteSizeText(maxParameterFileBytes)))
        .arg(inputSilence_s)
        .arg(outputReaderWait_s);
}

}  // namespace

namespace {

// The manual's text around the option tables.

constexpr const char* usageText = R"(Usage: taper-sim [OPTION]...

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

)";

constexpr const char* polynomialText = R"(
  The heated length is |L0 + L1 x + L2 x^2 + ... + L5 x^5| (at least w0), x the
  extrusion so far in um, L2 to L5 in the units shown (1E-4/um: 1e-4 per um).
  The glass viscosity is 10^(A + B / (T + T0 + 273.15)), T in kelvin.

  The fiber's optics, which the window does not show, in the same way:

)";

// %1: the temperature at which the default glass softens.
constexpr const char* outputText = R"(
Output
  Without options, four lines worded as the window's result labels, then
  the glass's viscosity at the peak temperature (by the law above):
      Total length: 20034 [um]
      Minimum radius: 38.2 [um]
      Steepest (half) angle: 7.59 [mrad]
      Peak temperature [C]: 1754 [C]
      Peak viscosity: 9.84e+05 [Pa s]
  Both are of the draw's last pass. A warning on standard error (and in
  "warnings" with --json) says when that peak lies outside what a rig can
  draw with:
    - the glass never softens: the peak viscosity is above 10^6.6 Pa s,
      the softening point of glass technology (Littleton, ASTM C338),
      which the default glass constants reach at %1 C. So cold a fiber
      does not draw, and a draw whose hot zone holds one radius keeps its
      shape at any laser power.
    - the peak is above 2230 C, the boiling point of amorphous silica in
      the NIOSH Pocket Guide to Chemical Hazards (4046 F): fused silica
      evaporates fast, and the taper loses glass the model keeps.

)";

constexpr const char* examplesText = R"(Examples
  taper-sim --laserpower 4 --x0 15
  taper-sim --json --L1 0.5 --engine reference
  taper-sim --profile taper.csv --outline taper.svg --size 1200x500
  taper-sim --profile - --segments 400 | head
  taper-sim --sweep laserpower=2:6:0.5 --sweep L1=0:0.5:0.25 > study.csv
  taper-sim --target-waist 30 --json
  taper-sim --compare-analytic --segments 20000 --steps 2000 --laserpower 20
  taper-sim --modes 62.5,30,10,5 --mode-model scalar
  taper-sim --adiabaticity table.csv --plot-adiabaticity adiabaticity.png
  taper-sim --transmission powers.csv --segments 4000 --steps 4000
  taper-sim --design waist=20,length=10,adiabatic=0.5 --recipe recipe.csv

Exit status
  0  success
  1  an output file or standard output could not be written (the message
     names the file and why), or memory ran out
  2  usage error: unknown option, malformed or out-of-range value, or
     options that do not go together; nothing has run
  3  --target-waist: the waist cannot be reached within the x0 range
  4  --fit, --design: the fit stopped without converging (evaluation
     limit, or a simulation that failed); the best point found is printed
  5  a computation failed: the draw gave no finite result, or the optics
     (modes, adiabaticity, transmission, spectrum) or a sweep point could
     not be computed; the message says which and why, no file is written
)";

}  // namespace

const OptionTable& parameterFileOptions()
{
    static const OptionTable rows = {
        {.name = "params",
         .valueName = "FILE",
         .help = QStringLiteral("Start from the parameters FILE names: a JSON object\n"
                                "whose \"parameters\" holds names and values in these\n"
                                "units (the window's File > Save parameters..., or\n"
                                "the report of --json). The options given with it\n"
                                "override its values. A file that carries a heat\n"
                                "program (\"hot_zone_program\": rows [x_um,\n"
                                "hot_zone_um], as the window saves a draw heated by a\n"
                                "table) draws with it as --hot-zone does; --hot-zone\n"
                                "replaces it.")},
    };
    return rows;
}

const OptionTable& outputOptions()
{
    static const OptionTable rows = {
        {.name = "json",
         .valueName = "",
         .help = QStringLiteral("One JSON object instead: \"parameters\" (window units),\n"
                                "\"passes\", half_length_um, fiber_length_um,\n"
                                "taper_length_um, waist_diameter_um, min_radius_um,\n"
                                "steepest_angle_mrad, peak_temp_k,\n"
                                "peak_viscosity_pa_s, elapsed_s, \"warnings\" (an\n"
                                "array of the warnings' texts, empty when none), and\n"
                                "the \"analytic\" and \"target_waist\" objects when asked\n"
                                "for."),
         .flags = takesNoValue | singleRun | printsResults},
        {.name = "profile",
         .valueName = "FILE",
         .help = QStringLiteral("Writes the final half-profile as CSV, with the header\n"
                                "index,z_um,radius_um,length_um,temperature_k and one row\n"
                                "per segment from the outer end (index 0) to the taper\n"
                                "centre; z_um is where the segment starts, measured from\n"
                                "the outer end. Numbers in shortest round-trip form.\n"
                                "FILE - writes it to standard output instead of the\n"
                                "results."),
         .flags = singleRun | needsDraw,
         .stdoutConflict = "--profile - takes standard output; it does not go with %1 (write the "
                           "profile to a file)"},
        {.name = "outline",
         .valueName = "FILE",
         .help = QStringLiteral("Draws the taper outline as the window's profile view\n"
                                "does, black on white, as PNG or SVG by the extension of\n"
                                "FILE. Needs no display."),
         .flags = singleRun | needsDraw | picture},
        {.name = "size",
         .valueName = "WxH",
         .help = QStringLiteral("Picture size for --outline in pixels, each side 1 to\n"
                                "%1 (default %2x%3); also of the optics plots.")
                     .arg(maxOutlineSide)
                     .arg(defaultOutlineSize.width())
                     .arg(defaultOutlineSize.height())},
        {.name = "compare-analytic",
         .valueName = "",
         .help = QStringLiteral("Also prints the ideal draw with a uniform hot zone\n"
                                "L = L0 + a x (a = L1, x = x0, both halves): waist radius\n"
                                "r0 (1 + a x / L0)^(-1/(2a)), or r0 exp(-x / (2 L0)) for\n"
                                "a = 0, total length x + L0; and the model's deviation\n"
                                "from it in percent. Applies when L2 to L5 are 0."),
         .flags = takesNoValue | singleRun | needsDraw | printsResults},
        {.name = "progress",
         .valueName = "",
         .help = QStringLiteral("Shows passes done, elapsed time and an estimate on\n"
                                "standard error while it is a terminal (with\n"
                                "--target-waist: the runs made so far)."),
         .flags = takesNoValue | needsDraw},
        {.name = "engine",
         .valueName = "NAME",
         .help = QStringLiteral("fast (default: vector maths on both cores) or\n"
                                "reference (the plain scalar algorithm).")},
        {.name = "version",
         .valueName = "",
         .help = QStringLiteral("Prints \"taper-sim\" and the version, and nothing else."),
         .flags = takesNoValue},
    };
    return rows;
}

const OptionTable& studyOptions()
{
    static const OptionTable rows = {
        {.name = "sweep",
         .valueName = "NAME=START:STOP:STEP",
         .help = QStringLiteral("Runs parameter NAME (window units) at START, START+STEP,\n"
                                "... up to STOP inclusive; a negative STEP counts down.\n"
                                "Repeat for more parameters: every combination runs, the\n"
                                "first --sweep varying slowest. Prints CSV: a header,\n"
                                "then one row per point with the %1 parameters, passes\n"
                                "and the figures of --json (no elapsed time). Points run\n"
                                "in parallel, each a simulation of its own, and give the\n"
                                "same numbers as single runs. Shows a progress bar on\n"
                                "standard error while it is a terminal. At most %2\n"
                                "points; every point is checked before any runs.")
                     .arg(parameterCount)
                     .arg(maxSweepPoints),
         .flags = needsDraw | repeatable},
        {.name = "jobs",
         .valueName = "N",
         .help = QStringLiteral("Points of a sweep, or samples of a --tolerance, run at\n"
                                "once (default: one per core).")},
        {.name = "target-waist",
         .valueName = "UM",
         .help = QStringLiteral("Finds the total extrusion x0 (%1) at which\n"
                                "the waist, the minimum radius, is UM micrometres, to\n"
                                "0.005 um (0.01 % for targets below 50 um), by bracketing\n"
                                "and bisection, and prints the results for it, first the\n"
                                "line \"x0 for a waist radius of UM um: ... [mm]\" (with\n"
                                "--json: parameters.x0 and a \"target_waist\" object). Says\n"
                                "on standard error when the waist does not fall\n"
                                "monotonically with x0. The other parameters apply; x0\n"
                                "itself is not given.")
                     .arg(latin1(rangeText(parameterTable[parameterAt("x0")], UnitStyle::plain))),
         .flags = singleRun | needsDraw,
         .excludes = {"design", "fit"},
         .excludeMessage = "--target-waist and %1 both choose parameters; give one of them"},
    };
    return rows;
}

QString manualText()
{
    return QLatin1String(usageText) + manualRows(parameterFileOptions()) + QLatin1Char('\n')
           + parameterRows(formParameters) + QLatin1String(polynomialText)
           + parameterRows(opticsParameters) + QString::fromLatin1(outputText).arg(softeningText())
           + manualRows(outputOptions()) + QStringLiteral("\nStudies\n") + manualRows(studyOptions())
           + manualRows(toleranceOptions())
           + QStringLiteral("\n\n") + opticsManual() + transmissionManual()
           + manualRows(measuredTraceOptions()) + QLatin1Char('\n')
           + fitManualText() + QLatin1String(examplesText) + filesManual();
}

CliParse parseCommandLine(const QStringList& arguments)
{
    CliParse result;
    Options o(result.request);
    QCommandLineParser& parser = o.parser;

    auto fail = [&result](const QString& message) {
        result.status = CliParse::Status::error;
        result.text = message;
        return result;
    };

    if (!parser.parse(arguments))
        return fail(parser.errorText() + QStringLiteral(" (see --help)"));
    if (parser.isSet(o.help)) {
        result.status = CliParse::Status::help;
        result.text = manualText();
        return result;
    }
    if (parser.isSet(o.version)) {
        result.status = CliParse::Status::help;
        result.text = QString::fromStdString(versionLine("taper-sim"));
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument '%1' (options start with --; see --help)")
                        .arg(parser.positionalArguments().first()));

    // Every option but --sweep is given at most once.
    for (const QString& name : parser.optionNames()) {
        if (!isRepeatable(name) && parser.optionNames().count(name) > 1)
            return fail(QStringLiteral("--%1 is given more than once").arg(name));
    }

    for (QString (*part)(Options&, CliRequest&) :
         {parseParameterFile, parseParameters, parseFit, parseOutputs, parseStudies, parseOptics,
          parseTransmission, parseToleranceStudy, parseMeasured, parseConflicts, parseFiles, parseWavelengths}) {
        const QString error = part(o, result.request);
        if (!error.isEmpty())
            return fail(error);
    }
    return result;
}

}  // namespace taper
