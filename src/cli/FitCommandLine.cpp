#include "cli/FitCommandLine.h"

#include "cli/MeasuredTraceCommand.h"
#include "fit/HeatZoneRecipe.h"
#include "text/NumberText.h"

#include "text/ParameterText.h"

#include <cmath>
#include <string>

namespace taper {

namespace {

// The parameters a fit may adjust, for messages.
QString fittableNames()
{
    QStringList names;
    for (const ParameterInfo& p : parameterTable)
        if (p.name != "segments" && p.name != "steps")
            names.append(latin1(p.name));
    return names.join(QStringLiteral(", "));
}

// --design TEXT: the design asked for, and what a table design does not go with.
QString parseDesign(const QCommandLineParser& parser, const QString& spec, FitRequest& out)
{
    const bool fitting = parser.isSet(QStringLiteral("fit"));
    const bool peak = parser.isSet(QStringLiteral("peak-temp"));
    out.designText = spec;
    try {
        out.design = parseDesignSpec(out.designText.toStdString());
    } catch (const DesignSpecError& e) {
        return QStringLiteral("--") + utf8(e.what());
    }
    if (out.design->program == DesignSpec::Program::table && (fitting || peak))
        return QStringLiteral("--design ...,program=table solves the hot zone itself and moves "
                              "only x0; --%1 does not go with it")
            .arg(fitting ? QStringLiteral("fit") : QStringLiteral("peak-temp"));
    return {};
}

// --hot-zone: reads the heat program into heat.
QString readHotZone(const QString& path, FitRequest& out, HeatProgram& heat)
{
    out.hotZonePath = path;
    if (path.isEmpty())
        return QStringLiteral("--hot-zone: needs a file name");
    try {
        heat = HeatProgram(std::make_shared<const HotZoneProgram>(readHotZoneProgram(path.toStdString())));
    } catch (const TargetProfileError& e) {
        return QStringLiteral("--hot-zone: ") + utf8(e.what());
    }
    return {};
}

}  // namespace

QString FitCommandLine::parseNeeds(const QCommandLineParser& parser) const
{
    const bool fitting = parser.isSet(fit) || parser.isSet(design);
    if (parser.isSet(to) && !parser.isSet(fit))
        return QStringLiteral("--to gives the target profile of --fit; give --fit NAME[,NAME...] too");
    if (parser.isSet(toTrace) && !parser.isSet(fit))
        return QStringLiteral("--to-trace gives the measured trace of --fit; give --fit NAME[,NAME...] "
                              "too");
    if (parser.isSet(fit) && !parser.isSet(to) && !parser.isSet(toTrace) && !parser.isSet(design))
        return QStringLiteral("--fit needs a target: --to FILE (a measured profile), --to-trace FILE "
                              "(a measured transmission trace) or --design SPEC");
    if (parser.isSet(toTrace) && parser.isSet(peakTemp) && !parser.isSet(to))
        return QStringLiteral("--peak-temp is fitted beside a profile (--to); give --to too");
    for (const QCommandLineOption* o : {&peakTemp, &maxEvaluations, &plotFit})
        if (parser.isSet(*o) && !fitting)
            return QStringLiteral("--%1 applies to a fit; give --fit or --design too")
                .arg(o->names().first());

    return {};
}

QString FitCommandLine::parseTargets(const QCommandLineParser& parser, const FormValues& values,
                                     FitRequest& out) const
{
    if (parser.isSet(fit)) {
        const QString list = parser.value(fit);
        for (const QString& name : list.split(QLatin1Char(','))) {
            if (name.trimmed().isEmpty())
                return QStringLiteral("--fit: '%1' is not a comma-separated list of parameter "
                                      "names")
                    .arg(list);
            out.parameters.push_back({name.trimmed().toStdString()});
        }
        try {
            resolveFitBounds(out.parameters, values);
        } catch (const FitError& e) {
            QString why = QStringLiteral("--fit: ") + utf8(e.what());
            if (why.contains(QLatin1String("unknown parameter")))
                why += QStringLiteral("; fit any of ") + fittableNames();
            return why;
        }
    }
    if (parser.isSet(design))
        if (QString why = parseDesign(parser, parser.value(design), out); !why.isEmpty())
            return why;
    return {};
}

QString FitCommandLine::parseSettings(const QCommandLineParser& parser, FitRequest& out) const
{
    if (parser.isSet(peakTemp)) {
        const QString t = parser.value(peakTemp);
        const auto v = finiteIn(t);
        const std::string_view why = v ? peakTemperatureFault(*v) : peakTemperatureFault(NAN);
        if (!why.empty())
            return QStringLiteral("--peak-temp: '%1' %2").arg(t, utf8(why));
        out.peakTempC = *v;
    }
    if (parser.isSet(maxEvaluations)) {
        const QString t = parser.value(maxEvaluations);
        const auto v = wholeIn(t);
        const std::string why = countFault(v ? double(*v) : NAN, maxFitEvaluations);
        if (!why.empty())
            return QStringLiteral("--max-evaluations: '%1' %2").arg(t, utf8(why));
        out.maxEvaluations = int(*v);  // within 1 .. 10000
    }
    if (parser.isSet(plotFit)) {
        out.plotPath = parser.value(plotFit);
        if (!pictureFormatFor(out.plotPath))
            return QStringLiteral("--plot-fit: '%1' does not end in .png or .svg").arg(out.plotPath);
    }
    if (parser.isSet(recipe)) {
        out.recipePath = parser.value(recipe);
        if (out.recipePath.isEmpty())
            return QStringLiteral("--recipe: needs a file name, or - for standard output");
    }
    return {};
}

QString FitCommandLine::parse(const QCommandLineParser& parser, const FormValues& values,
                              FitRequest& out, HeatProgram& heat) const
{
    QString error = parseNeeds(parser);
    if (error.isEmpty())
        error = parseTargets(parser, values, out);
    if (error.isEmpty())
        error = parseSettings(parser, out);
    if (!error.isEmpty())
        return error;
    // Read last: every other mistake is named without touching the files.
    if (parser.isSet(hotZone)) {
        if (QString why = readHotZone(parser.value(hotZone), out, heat); !why.isEmpty())
            return why;
    }
    if (parser.isSet(toTrace)) {
        out.tracePath = parser.value(toTrace);
        MeasuredTraceOptions options;
        if (QString why = readPullOptions(parser, options); !why.isEmpty())
            return why;
        if (QString why = readMeasuredTraceFile(out.tracePath, options, out.trace); !why.isEmpty())
            return QStringLiteral("--to-trace: ") + why;
    }
    if (parser.isSet(to)) {
        out.targetPath = parser.value(to);
        try {
            out.target = readTargetProfile(out.targetPath.toStdString(), r0_um(values));
        } catch (const TargetProfileError& e) {
            return utf8(e.what());
        }
    }
    return {};
}

// --fit: the calibration.
OptionRow fitRow()
{
    return {.name = "fit",
            .valueName = "NAME[,NAME...]",
            .help = QStringLiteral("Adjusts the named parameters (any of the window's but\n"
                                   "segments and steps) so that the simulated final radius\n"
                                   "matches a target profile in the least-squares sense,\n"
                                   "starting from the values given on the command line\n"
                                   "(or the defaults). Prints the fitted values at full\n"
                                   "precision as options to paste into a command line, the\n"
                                   "same rounded to the window's decimals with the RMS\n"
                                   "difference at those, the RMS and largest difference in\n"
                                   "um, the simulations made and the time; then the four\n"
                                   "results of the fitted taper. --profile, --outline and\n"
                                   "--json describe the fitted taper (--json adds a \"fit\"\n"
                                   "object). Parameters the profile does not determine\n"
                                   "(the laser power of a draw whose hot zone holds one\n"
                                   "radius, say) are named and keep their start values."),
            .flags = singleRun | needsDraw};
}

// --design: the target from a description.
OptionRow designRow()
{
    return {.name = "design",
            .valueName = "SPEC",
            .help = QStringLiteral("Makes the target from a description and fits x0 and L0\n"
                                   "to L5 to it (or the parameters of --fit). SPEC is\n"
                                   "waist=UM,length=MM,angle=MRAD for linear transitions\n"
                                   "of that half angle, or waist=UM,length=MM,adiabatic=F\n"
                                   "for transitions whose local angle is F (0 < F <= 1)\n"
                                   "times the adiabaticity limit of the fiber's optics\n"
                                   "(--core-radius ...; vector modes HE11/HE12). waist is\n"
                                   "the waist's diameter in um, like waist_diameter_um\n"
                                   "in --json (a 20 um waist is 10 um in radius, the\n"
                                   "window's minimum radius); length is the length of\n"
                                   "the uniform waist in mm. Also reports the total\n"
                                   "length and waist of the fitted taper beside the\n"
                                   "design's, and its worst\n"
                                   "adiabaticity ratio (local angle / limit; the design\n"
                                   "asks for at most F, linear designs are rated at F = 1).\n"
                                   ",program=table solves the hot zone pass by pass as a\n"
                                   "table (written by --recipe, read by --hot-zone) in\n"
                                   "place of the polynomial, which cannot follow an\n"
                                   "adiabatic shape; only x0 of the start values moves.\n"
                                   "waist=UM,length=MM,transmission=T designs the\n"
                                   "shortest adiabatic taper (the largest F) whose\n"
                                   "transmission (as --transmission computes it) reaches\n"
                                   "T, a fraction (0.999 for 99.9 %): F = 1, then halved\n"
                                   "until one passes, then bisected to 2 %. An F passes\n"
                                   "when its figure exceeds T by ten times its resolution\n"
                                   "error; until the figure is that clear of T, the draw's\n"
                                   "segments and steps are doubled (to the table's\n"
                                   "limit, where F fails). Adds the line \"Design for\n"
                                   "transmission: adiabatic factor F reaches T % (+-E\n"
                                   "%), ...\" and \"transmission\" in \"design\" (target,\n"
                                   "reached, resolution_error, segments, steps,\n"
                                   "factors_tried, failed_factor); the results are of\n"
                                   "the draw at that resolution."),
            .flags = singleRun | needsDraw};
}

// --hot-zone: a tabulated heat program.
OptionRow hotZoneRow()
{
    return {.name = "hot-zone",
            .valueName = "FILE",
            .help = QStringLiteral("Draws with a tabulated heat program instead of the\n"
                                   "polynomial L0 to L5: CSV x_um,hot_zone_um as --recipe\n"
                                   "writes it (x the extrusion of both halves, rising;\n"
                                   "the hot zone positive), linear between rows; before\n"
                                   "the first row and after the last the end rows' hot\n"
                                   "zones hold, and the hot zone is never shorter than\n"
                                   "w0, as with the polynomial. A malformed file is\n"
                                   "refused, naming its line. Works with one draw,\n"
                                   "--sweep, --transmission and --transmission-trace;\n"
                                   "not with --fit, --design, --target-waist or\n"
                                   "--compare-analytic."),
            .excludes = {"design", "fit", "target-waist", "compare-analytic", "modes"},
            .excludeMessage = "--hot-zone replaces the polynomial L0 to L5 of a draw; %1 does not go "
                              "with it"};
}

// --to-trace: a measured trace as the fit's target.
OptionRow toTraceRow()
{
    return {.name = "to-trace",
            .valueName = "FILE",
            .help = QStringLiteral(
                "The target is a measured transmission trace (read as\n"
                "--measured-trace reads it, with --pull-speed and\n"
                "--trace-start for a time axis): the simulated pull\n"
                "(--trace-points rows, --coupled-modes modes) is fitted\n"
                "to its beats. The misfit is the accumulated phase of\n"
                "the beats against the elongation, in cycles, weighted\n"
                "by how far each window's beat stands above its noise:\n"
                "it does not depend on the detector's scale and survives\n"
                "noise, a slow drift of the source and gaps. Once the\n"
                "phases match, the last steps fit the rows themselves\n"
                "(the simulated rows times a slow cubic envelope that\n"
                "takes the scale and the drift, by least squares): the\n"
                "beats' depth pins the heat zone's growth more closely\n"
                "(not with --to). Adds the\n"
                "line Waist from the trace: R um (+-E), the radius at\n"
                "the end of the fitted pull with two standard\n"
                "deviations of it by the fit's curvature, and the line\n"
                "Allowed by the trace: NAME +-E, ... for each fitted\n"
                "parameter (how far the beats let it move); --json\n"
                "\"fit\" has target \"trace\", rms_cycles,\n"
                "rms_phase_cycles, waist_radius_um, waist_error_um and\n"
                "errors; --plot-fit draws the measured and fitted\n"
                "beats. With --to too, both are fitted at once (the\n"
                "profile's um and the phase's cycles added in squares;\n"
                "target \"profile+trace\", the RMS figures the\n"
                "profile's)."),
            .flags = singleRun | needsDraw,
            .excludes = {"design"},
            .excludeMessage = "--to-trace and --design both give the target; give one of them"};
}

const OptionTable& fitOptions()
{
    static const OptionTable rows = {
        fitRow(),
        {.name = "to",
         .valueName = "FILE",
         .help = QStringLiteral("The target: CSV with the header z_um,radius_um, the\n"
                                "distance from the taper centre and the outer radius in\n"
                                "um, one point a line, at least 3; '#' lines and blank\n"
                                "lines are skipped, a negative z is mirrored. Radii up\n"
                                "to %1 % above r0 (a gauge's noise on the untapered\n"
                                "fiber) are kept as measured, and the fit says how\n"
                                "many were above r0. A malformed file, a radius\n"
                                "farther above r0 or a z beyond any taper's reach\n"
                                "(1.7 m) is refused, naming its line.")
                     .arg(latin1(significantNumber(100 * targetRadiusTolerance, 6))),
         .flags = singleRun | needsDraw,
         .excludes = {"design"},
         .excludeMessage = "--to and --design both give the target; give one of them"},
        toTraceRow(),
        {.name = "peak-temp",
         .valueName = "C",
         .help = QStringLiteral("A pyrometer reading of the peak temperature, degrees C,\n"
                                "fitted beside the profile (10 K weigh as 1 um RMS): it\n"
                                "determines the laser power and the glass constants\n"
                                "that the shape alone leaves open."),
         .flags = singleRun | needsDraw},
        designRow(),
        {.name = "jobs",
         .valueName = "N",
         .help = QStringLiteral("Starts of a fit run at once (default: one per core);\n"
                                "a fit makes %1 starts, or N when more.")
                     .arg(FitOptions{}.starts),
         .flags = manualOnly},
        {.name = "max-evaluations",
         .valueName = "N",
         .help = QStringLiteral("Simulations per start, 1 to %1 (default: %2 for\n"
                                "each fitted parameter). A fit converges at a point\n"
                                "that no probe along a parameter improves on; one that\n"
                                "stops at the limit first, or at a simulation that\n"
                                "fails, prints its best point and exits with status 4.")
                     .arg(maxFitEvaluations)
                     .arg(FitOptions{}.evaluationsPerParameter),
         .flags = singleRun | needsDraw},
        {.name = "plot-fit",
         .valueName = "FILE",
         .help = QStringLiteral("Draws the target points and the fitted profile on one\n"
                                "pair of axes (at most 80 target points, evenly chosen),\n"
                                "PNG or SVG by the extension (--size sets the picture\n"
                                "size, at least %1x%1; default %2x%3).")
                     .arg(minPlotSide)
                     .arg(defaultPlotSize.width())
                     .arg(defaultPlotSize.height()),
         .flags = singleRun | needsDraw | picture},
        {.name = "recipe",
         .valueName = "FILE",
         .help = QStringLiteral("Writes the heat-zone length against the extrusion as\n"
                                "CSV x_um,hot_zone_um, one row per pass of the draw,\n"
                                "for the controller of a scanning rig: of the given\n"
                                "parameters, or of the fitted ones. FILE - writes it to\n"
                                "standard output instead of the results. A draw with\n"
                                "--hot-zone, or a design with program=table, writes\n"
                                "its heat program at every pass."),
         .flags = singleRun | needsDraw,
         .stdoutConflict = "--recipe - takes standard output; it does not go with --json, --profile - "
                           "or --compare-analytic (write the recipe to a file)"},
        hotZoneRow(),
    };
    return rows;
}

QString fitManualText()
{
    return QStringLiteral("Calibration and design\n") + manualRows(fitOptions())
           + QStringLiteral(
               "  A progress line (simulations, best RMS) shows on standard error while it\n"
               "  is a terminal.\n\n");
}

}  // namespace taper
