#pragma once

#include "cli/FitOutcome.h"
#include "cli/TargetWaist.h"
#include "cli/TransmissionOutcome.h"
#include "optics/Adiabaticity.h"
#include "optics/TransmissionRun.h"
#include "sim/DrawSpec.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"

#include <optional>
#include <string>
#include <vector>

namespace taper {

// What a single run of taper-sim made, each thing computed once for every
// output that uses it.
struct RunOutcome {
    FormValues values{};                                 // of the draw, form units
    SimulationResult result;                             // the draw
    std::optional<WaistSearchResult> search;             // --target-waist
    std::optional<FitOutcome> fit;                       // --fit, --design
    std::optional<AdiabaticityReport> adiabaticity;      // when a part needs it
    std::optional<TransmissionOutcome> transmission;     // when a part needs it
    std::optional<TransmissionTrace> trace;              // when a part needs it
    std::optional<std::vector<SpectrumPoint>> spectrum;  // when a part needs it
    std::vector<std::string> warnings;                   // the draw's glass warnings
    DrawSpec draw;                                       // the draw made: values, heat program, engine
};

}  // namespace taper
