/*
 * Computes the transmission of a finished draw with its resolution error, and turns std::exception
 * failures into an error text, so callers test outcome instead of catching.
 */
#include "cli/TransmissionOutcome.h"

#include "cli/CliRequest.h"
#include "optics/TransmissionRun.h"

#include <exception>
#include <utility>

namespace taper {

TransmissionAttempt transmissionOf(const CliRequest& request, const DrawSpec& draw,
                                   const SimulationResult& result, bool recordPowers)
{
    TransmissionAttempt attempt;
    try {
        TransmissionOptions options = request.transmission.options();
        options.recordPowers = recordPowers;
        // Passing &result hands over the draw already made; the resolution it was compared with
        // comes back in r.
        ResolvedTransmission r =
            transmissionWithResolutionError(draw, toOptics(request.optics), options, {}, &result);
        TransmissionOutcome t;
        t.result = std::move(r.transmission);
        t.model = options.model;
        t.resolutionError = r.resolutionError;
        t.errorSegments = int(r.compareSegments);
        t.errorSteps = int(r.compareSteps);
        t.comparedCoarser = r.comparedCoarser;
        // Assigned last, so an exception in any earlier step leaves outcome empty.
        attempt.outcome = std::move(t);
    } catch (const std::exception& e) {  // a waist too thin to solve, a profile not finite
        attempt.error = e.what();
    }
    return attempt;
}

}  // namespace taper
