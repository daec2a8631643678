#pragma once

#include "optics/Transmission.h"
#include "sim/DrawDescription.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"

#include <optional>
#include <string>

namespace taper {

struct CliRequest;

// The figure of one draw: the coupled-mode result and the same figure for
// the draw at about twice the resolution (or half, at the table's limit).
struct TransmissionOutcome {
    TransmissionResult result;
    ModeModel model = TransmissionOptions{}.model;  // the coupled modes' model
    double resolutionError = 0;             // resolutionErrorEstimate, fraction of the power
    int errorSegments = 0, errorSteps = 0;  // the resolution it was compared with
    bool comparedCoarser = false;           // that resolution is the coarser (the table's limit)
};

// Computes it for a draw and its result; the comparison draw is the same
// draw at another resolution. The one-line reason on failure.
struct TransmissionAttempt {
    std::optional<TransmissionOutcome> outcome;
    std::string error;
};
TransmissionAttempt transmissionOf(const CliRequest& request, const DrawSpec& draw,
                                   const SimulationResult& result, bool recordPowers);

}  // namespace taper
