#pragma once

#include "optics/FiberOptics.h"
#include "plot/ChartFile.h"

#include <QSize>
#include <QString>

#include <vector>

namespace taper {

// What one invocation asks of the optics. Checked like the rest of the request.
struct OpticsRequest {
    ModeModel model = ModeModel::vector;
    double factor = 1;              // the criterion's F: adiabatic where angle < F x limit
    std::vector<double> modeRadii;  // --modes, um; non-empty: no draw
    QString adiabaticityPath;       // the per-segment table; "-": standard output
    QString adiabaticityPlotPath;
    QString profilePlotPath;
    QSize plotSize = defaultPlotSize;

    bool modesAsked() const { return !modeRadii.empty(); }
    // The criterion is evaluated on the draw (for its table, line, plot or sweep column).
    bool adiabaticityAsked() const
    {
        return !adiabaticityPath.isEmpty() || !adiabaticityPlotPath.isEmpty();
    }
    bool adiabaticityToStdout() const { return adiabaticityPath == QLatin1String("-"); }
    // The optics parameters are used (and checked, and reported).
    bool opticsAsked() const { return modesAsked() || adiabaticityAsked(); }
    bool plotsAsked() const { return !adiabaticityPlotPath.isEmpty() || !profilePlotPath.isEmpty(); }
};

}  // namespace taper
