#pragma once

#include "cli/FitRequest.h"
#include "cli/OptionTable.h"
#include "fit/FitLimits.h"
#include "sim/HeatProgram.h"
#include "sim/SimulationParameters.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

namespace taper {

// The options of calibration and design, declared to taper-sim's parser.
class FitCommandLine {
public:
    // Checks the options and reads the target and the heat program (into
    // heat); values are the start values, parsed already. Returns the
    // one-line error, or an empty string.
    QString parse(const QCommandLineParser& parser, const FormValues& values, FitRequest& out,
                  HeatProgram& heat) const;

private:
    // The steps of parse, in order; each empty or the one-line error.
    QString parseNeeds(const QCommandLineParser& parser) const;  // what needs what
    QString parseTargets(const QCommandLineParser& parser, const FormValues& values,
                         FitRequest& out) const;                                     // --fit, --design
    QString parseSettings(const QCommandLineParser& parser, FitRequest& out) const;  // the rest

    QCommandLineOption fit = namedOption("fit");
    QCommandLineOption to = namedOption("to");
    QCommandLineOption design = namedOption("design");
    QCommandLineOption peakTemp = namedOption("peak-temp");
    QCommandLineOption maxEvaluations = namedOption("max-evaluations");
    QCommandLineOption plotFit = namedOption("plot-fit");
    QCommandLineOption recipe = namedOption("recipe");
    QCommandLineOption hotZone = namedOption("hot-zone");
};

// The options of calibration and design, and the manual's section on them.
const OptionTable& fitOptions();
QString fitManualText();

}  // namespace taper
