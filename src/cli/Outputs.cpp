// The registry of taper-sim's outputs: a new output is a class derived from
// OutputPart in its feature's file and one line here.
#include "cli/AnalyticComparison.h"
#include "cli/FitCommand.h"
#include "cli/GlassWarningsOutput.h"
#include "cli/OpticsCommand.h"
#include "cli/OutlineExport.h"
#include "cli/OutputPart.h"
#include "cli/ProfileCsv.h"
#include "cli/TransmissionCommand.h"
#include "cli/WaistSearchCommand.h"

namespace taper {

std::span<const OutputPart* const> outputParts()
{
    // Files are opened and written, and paths compared, in this order; JSON
    // members are added and result lines printed in it too.
    static const OutputPart* const parts[] = {
        &glassWarningsOutput(),     &fitPlotOutput(),           &recipeOutput(),
        &outlineOutput(),           &profileOutput(),           &adiabaticityTableOutput(),
        &adiabaticityPlotOutput(),  &profilePlotOutput(),       &analyticOutput(),
        &transmissionTableOutput(), &transmissionTraceOutput(), &transmissionPlotOutput(),
        &spectrogramPlotOutput(),   &beatsOutput(),             &spectrumOutput(),
        &spectrumPlotOutput(),
        &waistSearchOutput(),       &adiabaticityOutput(),      &transmissionOutput(),
        &fitOutput(),
    };
    return parts;
}

}  // namespace taper
