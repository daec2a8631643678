#pragma once

#include "fit/DesignTarget.h"
#include "fit/FitLimits.h"
#include "fit/MeasuredTrace.h"
#include "fit/ProfileFit.h"
#include "fit/TargetProfile.h"
#include "plot/ChartFile.h"
#include "sim/HotZoneProgram.h"
#include "sim/SimulationParameters.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace taper {

// What --fit, --to, --design, --peak-temp, --max-evaluations, --plot-fit,
// --recipe and --hot-zone ask for, checked: the target has been read, the names exist and
// may be fitted, the start values lie within their bounds.
struct FitRequest {
    std::vector<FitParameter> parameters;  // empty with --design alone: x0, L0 .. L5
    QString targetPath;                    // --to
    TargetProfile target;                  // read from targetPath
    QString tracePath;                     // --to-trace: a measured transmission trace
    std::shared_ptr<const MeasuredTrace> trace;  // read from tracePath (--pull-speed, --trace-start)
    std::optional<DesignSpec> design;
    QString designText;  // as given, for the report
    std::optional<double> peakTempC;
    int maxEvaluations = FitOptions{}.maxEvaluations;  // simulations per start
    QString plotPath;                                  // --plot-fit; empty: no plot
    QSize plotSize = defaultPlotSize;
    QString recipePath;   // --recipe; "-": standard output
    QString hotZonePath;  // --hot-zone
    // Read from hotZonePath: the heat program that replaces the polynomial.
    std::shared_ptr<const HotZoneProgram> hotZone;

    bool active() const { return !targetPath.isEmpty() || !tracePath.isEmpty() || design.has_value(); }
    bool recipeToStdout() const { return recipePath == QLatin1String("-"); }
};

// The options of calibration and design, declared to taper-sim's parser.
class FitCommandLine {
public:
    explicit FitCommandLine(QCommandLineParser& parser);

    // Checks the options and reads the target; values are the start values,
    // parsed already. Returns the one-line error, or an empty string.
    QString parse(const QCommandLineParser& parser, const FormValues& values, FitRequest& out) const;

    // Whether any option of a fit or design is given (to refuse them beside
    // a sweep or a waist search).
    QString firstGiven(const QCommandLineParser& parser) const;

private:
    // The steps of parse, in order; each empty or the one-line error.
    QString parseNeeds(const QCommandLineParser& parser) const;  // what needs what
    QString parseTargets(const QCommandLineParser& parser, const FormValues& values,
                         FitRequest& out) const;                                     // --fit, --design
    QString parseSettings(const QCommandLineParser& parser, FitRequest& out) const;  // the rest

    QCommandLineOption fit;
    QCommandLineOption to;
    QCommandLineOption toTrace;
    QCommandLineOption design;
    QCommandLineOption peakTemp;
    QCommandLineOption maxEvaluations;
    QCommandLineOption plotFit;
    QCommandLineOption recipe;
    QCommandLineOption hotZone;
};

// The manual's section on calibration and design.
QString fitManualText();

}  // namespace taper
