#pragma once

#include "cli/FitCommandLine.h"
#include "cli/OpticsCommand.h"
#include "cli/OutlineExport.h"
#include "sim/SimulationParameters.h"
#include "cli/Sweep.h"
#include "sim/TaperSimulation.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace taper {

// What one invocation of taper-sim asks for. Everything in it has been
// checked: ranges, kinds, combinations and file-name extensions.
struct CliRequest {
    FormValues values = initialFormValues();  // form units, like the window's spin boxes
    OpticsValues optics = initialOpticsValues();
    TaperSimulation::Engine engine = TaperSimulation::Engine::fast;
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
    OpticsRequest opticsOutputs;  // modes, adiabaticity and plots
    FitRequest fit;               // --fit, --design, --recipe and what goes with them

    bool profileToStdout() const { return profilePath == QLatin1String("-"); }
};

// Most sweep points run at once.
inline constexpr int maxJobs = 1024;

struct CliParse {
    enum class Status { run, help, error };
    Status status = Status::run;
    CliRequest request;
    QString text;  // the manual, or the one-line error (without the program name)
};

// Parses the arguments (the first is the program name). Every value is
// checked against its parameter's range and kind; nothing is clamped or
// rounded. Options are --name (or -name) with the value as the next argument
// or after '='.
CliParse parseCommandLine(const QStringList& arguments);

// The manual that --help prints.
QString manualText();

} // namespace taper
