#pragma once

#include "cli/OpticsRequest.h"
#include "cli/OptionTable.h"
#include "cli/Report.h"
#include "optics/Adiabaticity.h"
#include "optics/FiberOptics.h"
#include "optics/OpticsCsv.h"
#include "plot/ChartFile.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QSize>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace taper {

struct CliRequest;

// taper-sim's optics: the guided modes at given radii, the adiabaticity of
// the drawn taper along its profile, and the plots of both.

const char* modeModelName(ModeModel model);  // "vector", "scalar"

// The optics options of taper-sim's parser.
class OpticsOptions {
public:
    // Reads the optics options into request.opticsOutputs, after every other
    // option has been read, and checks how they combine with the rest and
    // the optics parameters when they are used. Empty, or the one-line error.
    QString parse(const QCommandLineParser& parser, CliRequest& request) const;

private:
    // The steps of parse, in order; each empty or the one-line error.
    QString parseChoices(const QCommandLineParser& parser, OpticsRequest& o) const;  // model, F
    QString parseModes(const QCommandLineParser& parser, double r0, OpticsRequest& o) const;
    QString parseFiles(const QCommandLineParser& parser, QSize size, OpticsRequest& o) const;
    QString parseNeeds(const QCommandLineParser& parser, const OpticsRequest& o) const;

    QCommandLineOption modes = namedOption("modes"), adiabaticity = namedOption("adiabaticity"),
                       plotAdiabaticity = namedOption("plot-adiabaticity"),
                       plotProfile = namedOption("plot-profile"), modeModel = namedOption("mode-model"),
                       factor = namedOption("adiabatic-factor");
};

// The optics options, and the manual's section on them.
const OptionTable& opticsOptions();
QString opticsManual();

// --modes: prints the CSV or JSON; the exit status.
int runModes(const CliRequest& request);

// The criterion on a drawn profile, or the one-line reason it cannot be
// evaluated (a profile with a segment that is not positive and finite).
struct AdiabaticityOutcome {
    std::optional<AdiabaticityReport> report;
    std::string error;
};
AdiabaticityOutcome adiabaticityOf(const CliRequest& request, const FormValues& values,
                                   const SimulationResult& result);

// "Adiabaticity: worst ratio 0.62 at radius 30.1 [um] (factor 1, vector modes)"
std::string adiabaticityLine(const AdiabaticityReport& report, ModeModel model);
Json adiabaticityJson(const AdiabaticityReport& report, ModeModel model);

// The sweep's column of the worst ratio (nan where the criterion cannot be
// evaluated).
inline constexpr const char* adiabaticityColumn = "worst_adiabaticity_ratio";
class SweepColumn;
const SweepColumn& adiabaticitySweepColumn();

class OutputPart;
const OutputPart& adiabaticityTableOutput();  // --adiabaticity FILE, or - for standard output
const OutputPart& adiabaticityPlotOutput();   // --plot-adiabaticity FILE
const OutputPart& profilePlotOutput();        // --plot-profile FILE
const OutputPart& adiabaticityOutput();       // the criterion's result line and JSON member

}  // namespace taper
