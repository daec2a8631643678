#include "ui/OpticsWorker.h"

#include "sim/SimulationRun.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace taper {

namespace {

void addAdiabaticity(OpticsFigures& f)
{
    const ProfileSnapshot& s = *f.input.snapshot;
    try {
        f.adiabaticity = profileAdiabaticity(s.fiber, f.input.fiber, s.parameters.r0, f.input.model);
    } catch (const std::exception& e) {
        f.adiabaticityError = e.what();
    }
}

void addTransmission(OpticsFigures& f, const std::atomic<bool>* stop)
{
    const ProfileSnapshot& s = *f.input.snapshot;
    TransmissionOptions options;
    try {
        if (!s.complete) {  // a profile during the pull: no comparison draw to make
            f.transmission = computeTransmission(s.fiber, f.input.fiber, s.parameters.r0, options);
            return;
        }
        SimulationResult drawn;
        drawn.initialised = drawn.completed = true;
        drawn.profile = s.fiber;
        RunOptions run;
        run.stop = stop;  // a stopped comparison leaves the figure without its error
        const ResolvedTransmission r =
            transmissionWithResolutionError({s.parameters}, f.input.fiber, options, run, &drawn);
        f.transmission = r.transmission;
        if (!r.compared)
            return;
        f.resolutionError = r.resolutionError;
        f.comparedSegments = r.compareSegments;
        f.comparedSteps = r.compareSteps;
        f.compared = true;
    } catch (const std::exception& e) {  // a waist too thin to solve, a profile not finite
        f.transmission.reset();
        f.transmissionError = e.what();
    }
}

}  // namespace

OpticsFigures computeOpticsFigures(const OpticsInput& input, const std::atomic<bool>* stop)
{
    OpticsFigures f;
    f.input = input;
    if (!input.snapshot || input.snapshot->fiber.size() < 2) {
        f.adiabaticityError = f.transmissionError = "no profile yet";
        return f;
    }
    addAdiabaticity(f);
    addTransmission(f, stop);
    return f;
}

OpticsWorker::OpticsWorker(Delivery d)
    : deliver(std::move(d)),
      runner([this](OpticsInput input, const std::atomic<bool>& stop) { compute(input, stop); })
{
}

// The destructor stops the comparison draw in progress; figures it leaves
// unfinished are not handed out.
OpticsWorker::~OpticsWorker() = default;

void OpticsWorker::compute(const OpticsInput& input, const std::atomic<bool>& stop)
{
    auto figures = std::make_shared<const OpticsFigures>(computeOpticsFigures(input, &stop));
    if (!runner.ending())
        deliver(std::move(figures));
}

}  // namespace taper
