// The registry of taper-sim's features: a new output is a class derived
// from OutputPart in its feature's file and one line here; a feature's
// options are a table in its file and one line here.
#include "cli/AnalyticComparison.h"
#include "cli/CommandLine.h"
#include "cli/FitCommand.h"
#include "cli/FitCommandLine.h"
#include "cli/GlassWarningsOutput.h"
#include "cli/MeasuredTraceCommand.h"
#include "cli/OpticsCommand.h"
#include "cli/OutlineExport.h"
#include "cli/OutputPart.h"
#include "cli/ProfileCsv.h"
#include "cli/SweepColumn.h"
#include "cli/ToleranceCommand.h"
#include "cli/ToleranceCommandLine.h"
#include "cli/TransmissionCommand.h"
#include "cli/WaistSearchCommand.h"

namespace taper {

std::span<const OutputPart* const> outputParts()
{
    // Files are opened and written, and paths compared, in this order; JSON
    // members are added and result lines printed in it too.
    static const OutputPart* const parts[] = {
        &glassWarningsOutput(),
        &fitPlotOutput(),
        &recipeOutput(),
        &outlineOutput(),
        &profileOutput(),
        &adiabaticityTableOutput(),
        &adiabaticityPlotOutput(),
        &profilePlotOutput(),
        &analyticOutput(),
        &transmissionTableOutput(),
        &transmissionTraceOutput(),
        &transmissionPlotOutput(),
        &spectrogramPlotOutput(),
        &beatsOutput(),
        &spectrumOutput(),
        &spectrumPlotOutput(),
        &waistSearchOutput(),
        &adiabaticityOutput(),
        &transmissionOutput(),
        &fitOutput(),
        &toleranceSamplesOutput(),
        &tolerancePlotOutput(),
        &toleranceOutput(),
    };
    return parts;
}

std::span<const SweepColumn* const> sweepColumns()
{
    static const SweepColumn* const columns[] = {&adiabaticitySweepColumn(), &transmissionSweepColumn()};
    return columns;
}

std::span<const OptionTable* const> optionTables()
{
    // Options are declared and conflicts checked in this order: an option
    // that takes standard output refuses those before it.
    static const OptionTable* const tables[] = {
        &parameterFileOptions(), &outputOptions(), &studyOptions(),
        &fitOptions(),           &opticsOptions(), &transmissionOptions(),
        &toleranceOptions(),
        &measuredTraceOptions(),
    };
    return tables;
}

}  // namespace taper
