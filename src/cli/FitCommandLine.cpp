#include "cli/FitCommandLine.h"

#include "cli/TransmissionCommand.h"

#include "fit/HeatZoneRecipe.h"

#include "text/ParameterText.h"

#include <cmath>
#include <string>

namespace taper {

namespace {

QCommandLineOption valued(QCommandLineParser& parser, const char* name)
{
    QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    parser.addOption(o);
    return o;
}

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// The parameters a fit may adjust, for messages.
QString fittableNames()
{
    QStringList names;
    for (const ParameterInfo& p : parameterTable)
        if (p.name != "segments" && p.name != "steps")
            names.append(QString::fromLatin1(p.name.data(), qsizetype(p.name.size())));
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
        return QStringLiteral("--") + text(e.what());
    }
    if (out.design->program == DesignSpec::Program::table && (fitting || peak))
        return QStringLiteral("--design ...,program=table solves the hot zone itself and moves "
                              "only x0; --%1 does not go with it")
            .arg(fitting ? QStringLiteral("fit") : QStringLiteral("peak-temp"));
    return {};
}

// --hot-zone: reads the heat program into out.
QString readHotZone(const QString& path, FitRequest& out)
{
    out.hotZonePath = path;
    if (path.isEmpty())
        return QStringLiteral("--hot-zone: needs a file name");
    try {
        out.hotZone = std::make_shared<const HotZoneProgram>(readHotZoneProgram(path.toStdString()));
    } catch (const TargetProfileError& e) {
        return QStringLiteral("--hot-zone: ") + text(e.what());
    }
    return {};
}

}  // namespace

FitCommandLine::FitCommandLine(QCommandLineParser& parser)
    : fit(valued(parser, "fit")),
      to(valued(parser, "to")),
      toTrace(valued(parser, "to-trace")),
      design(valued(parser, "design")),
      peakTemp(valued(parser, "peak-temp")),
      maxEvaluations(valued(parser, "max-evaluations")),
      plotFit(valued(parser, "plot-fit")),
      recipe(valued(parser, "recipe")),
      hotZone(valued(parser, "hot-zone"))
{
}

QString FitCommandLine::firstGiven(const QCommandLineParser& parser) const
{
    for (const QCommandLineOption* o :
         {&fit, &to, &toTrace, &design, &peakTemp, &maxEvaluations, &plotFit, &recipe})
        if (parser.isSet(*o))
            return QStringLiteral("--") + o->names().first();
    return {};
}

QString FitCommandLine::parseNeeds(const QCommandLineParser& parser) const
{
    const bool fitting = parser.isSet(fit) || parser.isSet(design);
    if (parser.isSet(to) && !parser.isSet(fit))
        return QStringLiteral("--to gives the target profile of --fit; give --fit NAME[,NAME...] too");
    if (parser.isSet(toTrace) && !parser.isSet(fit))
        return QStringLiteral("--to-trace gives the measured trace of --fit; give --fit NAME[,NAME...] too");
    if (parser.isSet(fit) && !parser.isSet(to) && !parser.isSet(toTrace) && !parser.isSet(design))
        return QStringLiteral("--fit needs a target: --to FILE (a measured profile), --to-trace FILE "
                              "(a measured transmission trace) or --design SPEC");
    if (parser.isSet(toTrace) && parser.isSet(to))
        return QStringLiteral("--to and --to-trace: a fit to a profile and a trace at once is not "
                              "made yet; give one of them");
    if (parser.isSet(toTrace) && parser.isSet(peakTemp))
        return QStringLiteral("--peak-temp is fitted beside a profile (--to), not beside --to-trace");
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
            QString why = QStringLiteral("--fit: ") + text(e.what());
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
        const auto v = parseFinite(t.trimmed().toStdString());
        const std::string_view why = v ? peakTemperatureFault(*v) : peakTemperatureFault(NAN);
        if (!why.empty())
            return QStringLiteral("--peak-temp: '%1' %2").arg(t, text(std::string(why)));
        out.peakTempC = *v;
    }
    if (parser.isSet(maxEvaluations)) {
        const QString t = parser.value(maxEvaluations);
        const auto v = parseWhole(t.trimmed().toStdString());
        const std::string why = countFault(v ? double(*v) : NAN, maxFitEvaluations);
        if (!why.empty())
            return QStringLiteral("--max-evaluations: '%1' %2").arg(t, text(why));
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
                              FitRequest& out) const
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
        if (QString why = readHotZone(parser.value(hotZone), out); !why.isEmpty())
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
            return text(e.what());
        }
    }
    return {};
}

QString fitManualText()
{
    return QStringLiteral(
               R"(Calibration and design
  --fit NAME[,NAME...]
                      Adjusts the named parameters (any of the window's but
                      segments and steps) so that the simulated final radius
                      matches a target profile in the least-squares sense,
                      starting from the values given on the command line
                      (or the defaults). Prints the fitted values at full
                      precision as options to paste into a command line, the
                      same rounded to the window's decimals with the RMS
                      difference at those, the RMS and largest difference in
                      um, the simulations made and the time; then the four
                      results of the fitted taper. --profile, --outline and
                      --json describe the fitted taper (--json adds a "fit"
                      object). Parameters the profile does not determine
                      (the laser power of a draw whose hot zone holds one
                      radius, say) are named and keep their start values.
  --to FILE           The target: CSV with the header z_um,radius_um, the
                      distance from the taper centre and the outer radius in
                      um, one point a line, at least 3; '#' lines and blank
                      lines are skipped, a negative z is mirrored. Radii up
                      to 2 % above r0 (a gauge's noise on the untapered
                      fiber) are kept as measured, and the fit says how
                      many were above r0. A malformed file, a radius
                      farther above r0 or a z beyond any taper's reach
                      (1.7 m) is refused, naming its line.
  --to-trace FILE     The target is a measured transmission trace (read as
                      --measured-trace reads it, with --pull-speed and
                      --trace-start for a time axis): the beats of the
                      simulated pull (--trace-points rows, --coupled-modes
                      modes) are fitted to its beats. The misfit is the
                      ridge of the beats in each window of the measured
                      trace, weighted by how far the measured beat stands
                      above the window's noise (3 times its median bin), in
                      cycles per mm of elongation: it does not depend on
                      the detector's scale and survives noise, a slow
                      drift of the source and gaps. Adds the line Waist
                      from the trace: R um (+-E), the radius at the end of
                      the fitted pull and two standard deviations of it by
                      the fit's curvature; --json "fit" has target "trace",
                      rms_per_mm, waist_radius_um and waist_error_um;
                      --plot-fit draws the measured and fitted beats. Not
                      with --to or --peak-temp.
  --peak-temp C       A pyrometer reading of the peak temperature, degrees C,
                      fitted beside the profile (10 K weigh as 1 um RMS): it
                      determines the laser power and the glass constants
                      that the shape alone leaves open.
  --design SPEC       Makes the target from a description and fits x0 and L0
                      to L5 to it (or the parameters of --fit). SPEC is
                      waist=UM,length=MM,angle=MRAD for linear transitions
                      of that half angle, or waist=UM,length=MM,adiabatic=F
                      for transitions whose local angle is F (0 < F <= 1)
                      times the adiabaticity limit of the fiber's optics
                      (--core-radius ...; vector modes HE11/HE12). waist is
                      the waist's diameter in um, like waist_diameter_um
                      in --json (a 20 um waist is 10 um in radius, the
                      window's minimum radius); length is the length of
                      the uniform waist in mm. Also reports the total
                      length and waist of the fitted taper beside the
                      design's, and its worst
                      adiabaticity ratio (local angle / limit; the design
                      asks for at most F, linear designs are rated at F = 1).
                      ,program=table solves the hot zone pass by pass as a
                      table (written by --recipe, read by --hot-zone) in
                      place of the polynomial, which cannot follow an
                      adiabatic shape; only x0 of the start values moves.
                      waist=UM,length=MM,transmission=T designs the
                      shortest adiabatic taper (the largest F) whose
                      transmission (as --transmission computes it) reaches
                      T, a fraction (0.999 for 99.9 %): F = 1, then halved
                      until one passes, then bisected to 2 %. An F passes
                      when its figure exceeds T by ten times its resolution
                      error; until the figure is that clear of T, the draw's
                      segments and steps are doubled (to the table's
                      limit, where F fails). Adds the line "Design for
                      transmission: adiabatic factor F reaches T % (+-E
                      %), ..." and "transmission" in "design" (target,
                      reached, resolution_error, segments, steps,
                      factors_tried, failed_factor); the results are of
                      the draw at that resolution.
  --jobs N            Starts of a fit run at once (default: one per core);
                      a fit makes 4 starts, or N when more.
  --max-evaluations N Simulations per start, 1 to 10000 (default: %1 for
                      each fitted parameter). A fit converges at a point
                      that no probe along a parameter improves on; one that
                      stops at the limit first, or at a simulation that
                      fails, prints its best point and exits with status 4.
  --plot-fit FILE     Draws the target points and the fitted profile on one
                      pair of axes (at most 80 target points, evenly chosen),
                      PNG or SVG by the extension (--size sets the picture
                      size, at least 200x200; default 1000x700).
  --recipe FILE       Writes the heat-zone length against the extrusion as
                      CSV x_um,hot_zone_um, one row per pass of the draw,
                      for the controller of a scanning rig: of the given
                      parameters, or of the fitted ones. FILE - writes it to
                      standard output instead of the results. A draw with
                      --hot-zone, or a design with program=table, writes
                      its heat program at every pass.
  --hot-zone FILE     Draws with a tabulated heat program instead of the
                      polynomial L0 to L5: CSV x_um,hot_zone_um as --recipe
                      writes it (x the extrusion of both halves, rising;
                      the hot zone positive), linear between rows; before
                      the first row and after the last the end rows' hot
                      zones hold, and the hot zone is never shorter than
                      w0, as with the polynomial. A malformed file is
                      refused, naming its line. Works with one draw,
                      --sweep, --transmission and --transmission-trace;
                      not with --fit, --design, --target-waist or
                      --compare-analytic.
  A progress line (simulations, best RMS) shows on standard error while it
  is a terminal.

)")
        .arg(FitOptions{}.evaluationsPerParameter);
}

}  // namespace taper
