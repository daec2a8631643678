#pragma once

#include "fit/DesignTarget.h"
#include "fit/ProfileFit.h"
#include "fit/TargetProfile.h"
#include "plot/ChartFile.h"

#include <QLatin1String>
#include <QSize>
#include <QString>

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
    std::optional<DesignSpec> design;
    QString designText;  // as given, for the report
    std::optional<double> peakTempC;
    int maxEvaluations = FitOptions{}.maxEvaluations;  // simulations per start
    QString plotPath;                                  // --plot-fit; empty: no plot
    QSize plotSize = defaultPlotSize;
    QString recipePath;   // --recipe; "-": standard output
    QString hotZonePath;  // --hot-zone; its program is the request's heat

    bool active() const { return !targetPath.isEmpty() || design.has_value(); }
    bool recipeToStdout() const { return recipePath == QLatin1String("-"); }
};

}  // namespace taper
