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
    std::vector<double> radius, length;
    radius.reserve(s.fiber.size());
    length.reserve(s.fiber.size());
    for (const Segment& seg : s.fiber) {
        radius.push_back(seg.radius);
        length.push_back(seg.length);
    }
    f.adiabaticityError = validateAdiabaticityInput(radius, length, 1.0);
    if (!f.adiabaticityError.empty())
        return;
    try {
        f.adiabaticity =
            evaluateAdiabaticity(radius, length, f.input.fiber, s.parameters.r0, f.input.model);
    } catch (const std::exception& e) {
        f.adiabaticityError = e.what();
    }
}

void addTransmission(OpticsFigures& f, const std::atomic<bool>* stop)
{
    const ProfileSnapshot& s = *f.input.snapshot;
    TransmissionOptions options;
    try {
        f.transmission = computeTransmission(s.fiber, f.input.fiber, s.parameters.r0, options);
        if (!s.complete)
            return;
        const SimulationParameters other = resolutionComparison(s.parameters);
        RunOptions run;
        run.stop = stop;
        const SimulationResult redrawn = runSimulation(other, run);
        if (!redrawn.completed)
            return;
        const TransmissionResult check =
            computeTransmission(redrawn.profile, f.input.fiber, other.r0, options);
        f.resolutionError =
            resolutionErrorEstimate(s.parameters, other, f.transmission->fundamental, check.fundamental);
        f.comparedSegments = other.segments;
        f.comparedSteps = other.steps;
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
