#include "cli/MeasuredTraceCommand.h"

#include "cli/CliRequest.h"

#include <string_view>
#include <utility>

namespace taper {

const OptionTable& measuredTraceOptions()
{
    static const OptionTable rows = {
        {.name = "measured-trace",
         .valueName = "FILE",
         .help = QStringLiteral(
                     "A lab's photodiode trace, drawn under the simulated\n"
                     "trace in --plot-transmission, its beats above the\n"
                     "simulated ones in --plot-spectrogram (same axes and\n"
                     "colour scale) and listed by --beats. CSV with a\n"
                     "header: the pull axis elongation_um, or time_s with\n"
                     "--pull-speed; the light power (any linear unit,\n"
                     "divided by its median over the first %1 mm of\n"
                     "elongation, at least the first 1 % of the rows),\n"
                     "transmission (a fraction) or loss_db. Other columns\n"
                     "are ignored, '#' lines skipped, numbers take a\n"
                     "decimal point. Refused, naming the line and column:\n"
                     "a missing or ambiguous column, an axis that does not\n"
                     "increase, a value that is not a finite number, a\n"
                     "power that is not positive, fewer than %2 rows or\n"
                     "more than %3. A gap in the axis stays a gap.")
                     .arg(powerLevelSpan_um / 1000)
                     .arg(minMeasuredTraceRows)
                     .arg(maxMeasuredTraceRows),
         .flags = singleRun | needsDraw},
        {.name = "pull-speed",
         .valueName = "UM_PER_S",
         .help = QStringLiteral("The rate at which the fiber's length grows (both\n"
                                "stages together), for a time_s axis of\n"
                                "--measured-trace or --to-trace.")},
        {.name = "trace-start",
         .valueName = "S",
         .help = QStringLiteral("The time the pull began (default: the first row);\n"
                                "rows before it are left out.")},
    };
    return rows;
}

QString readPullOptions(const QCommandLineParser& parser, MeasuredTraceOptions& options)
{
    if (parser.isSet(QStringLiteral("pull-speed"))) {
        const QString text = parser.value(QStringLiteral("pull-speed"));
        options.pullSpeed_um_per_s = finiteIn(text);
        if (!options.pullSpeed_um_per_s || !(*options.pullSpeed_um_per_s > 0))
            return QStringLiteral("--pull-speed: '%1' is not a positive number (um/s)").arg(text);
    }
    if (parser.isSet(QStringLiteral("trace-start"))) {
        const QString text = parser.value(QStringLiteral("trace-start"));
        options.start_s = finiteIn(text);
        if (!options.start_s)
            return QStringLiteral("--trace-start: '%1' is not a finite number (s)").arg(text);
    }
    return {};
}

QString readMeasuredTraceFile(const QString& path, const MeasuredTraceOptions& options,
                              std::shared_ptr<const MeasuredTrace>& out)
{
    try {
        out = std::make_shared<const MeasuredTrace>(readMeasuredTrace(path.toStdString(), options));
    } catch (const MeasuredTraceError& e) {
        return utf8(e.what());
    }
    return {};
}

QString parseMeasuredTrace(const QCommandLineParser& parser, CliRequest& request)
{
    TransmissionRequest& t = request.transmission;
    const bool toTrace = parser.isSet(QStringLiteral("to-trace"));
    if (!parser.isSet(QStringLiteral("measured-trace"))) {
        for (const char* name : {"pull-speed", "trace-start"})
            if (parser.isSet(QString::fromLatin1(name)) && !toTrace)
                return QStringLiteral("--%1 applies to the time axis of --measured-trace or "
                                      "--to-trace; give one of them")
                    .arg(QLatin1String(name));
        return {};
    }
    t.measuredPath = parser.value(QStringLiteral("measured-trace"));
    if (t.tracePlotPath.isEmpty() && t.spectrogramPath.isEmpty() && t.beatsPath.isEmpty())
        return QStringLiteral("--measured-trace is compared in --plot-transmission, "
                              "--plot-spectrogram and --beats; give one of them");
    MeasuredTraceOptions options;
    if (QString why = readPullOptions(parser, options); !why.isEmpty())
        return why;
    // A fit to the same file reads it once.
    if (toTrace && request.fit.trace && parser.value(QStringLiteral("to-trace")) == t.measuredPath) {
        t.measured = request.fit.trace;
        return {};
    }
    return readMeasuredTraceFile(t.measuredPath, options, t.measured);
}

}  // namespace taper
