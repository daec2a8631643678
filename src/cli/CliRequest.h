#pragma once

#include "cli/FitRequest.h"
#include "cli/OpticsRequest.h"
#include "cli/Sweep.h"
#include "cli/ToleranceRequest.h"
#include "cli/TransmissionRequest.h"
#include "paint/OutlinePicture.h"
#include "sim/DrawDescription.h"
#include "sim/SimulationParameters.h"
#include "sim/TaperSimulation.h"

#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace taper {

// What one invocation of taper-sim asks for. Everything in it has been
// checked: ranges, kinds, combinations and file-name extensions.
struct CliRequest {
    FormValues values = initialFormValues();  // form units, like the window's spin boxes
    QString paramsPath;                       // --params: where values started from; empty: none
    OpticsValues optics = initialOpticsValues();
    TaperSimulation::Engine engine = TaperSimulation::Engine::fast;
    HeatProgram heat;  // --hot-zone's table, or the one --params carries; else the polynomial L0 .. L5
    bool heatFromParams = false;  // the table is the --params file's (no --hot-zone replaced it)
    bool json = false;
    QString profilePath;  // empty: no profile; "-": standard output
    QString outlinePath;  // empty: no picture
    PictureFormat outlineFormat = PictureFormat::png;
    QSize outlineSize = defaultOutlineSize;
    std::vector<SweepAxis> sweeps;  // empty: one run
    int jobs = 0;                   // sweep points at once; 0: one per core
    std::optional<double> targetWaistUm;
    bool compareAnalytic = false;
    bool progress = false;
    OpticsRequest opticsOutputs;       // modes, adiabaticity and plots
    FitRequest fit;                    // --fit, --design, --recipe and what goes with them
    TransmissionRequest transmission;  // --transmission and what goes with it
    ToleranceRequest tolerance;        // --tolerance and what goes with it

    // The option whose table heats the draw, and the table as messages
    // name it ("--hot-zone replaces the polynomial").
    QString heatOption() const { return heatFromParams ? QStringLiteral("--params") : QStringLiteral("--hot-zone"); }
    QString heatTableWords() const
    {
        return heatFromParams ? QStringLiteral("the heat program of --params") : QStringLiteral("--hot-zone");
    }

    bool profileToStdout() const { return profilePath == QLatin1String("-"); }

    // The draw of values (form units) as asked: the heat program and engine.
    DrawSpec drawAt(const FormValues& v) const { return drawOf(v, heat, {engine, {}}); }
};

}  // namespace taper
