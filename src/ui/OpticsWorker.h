#pragma once

#include "optics/Adiabaticity.h"
#include "optics/FiberOptics.h"
#include "optics/Transmission.h"
#include "optics/TransmissionRun.h"
#include "sim/ProfileExchange.h"
#include "ui/NewestInputThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace taper {

// What the optics dock asks for: the light's view of one published profile.
struct OpticsInput {
    SnapshotPtr snapshot;
    FiberOptics fiber;
    ModeModel model = ModeModel::vector;
};

// The optics of one snapshot, as taper-sim --adiabaticity and
// --transmission compute them for the same parameters: the criterion with
// factor 1, and the coupled-mode transmission of the default modes (HE11 and
// the next four of its azimuthal order) with its resolution error (the
// difference from the same draw at twice the segments and steps, at the
// table's limit at half). A profile still being drawn gets no resolution
// error (compared stays false).
struct OpticsFigures {
    OpticsInput input;
    std::optional<AdiabaticityReport> adiabaticity;
    std::string adiabaticityError;  // why there is none
    std::optional<TransmissionResult> transmission;
    std::string transmissionError;
    bool compared = false;
    double resolutionError = 0;          // fraction of the power
    std::uint32_t comparedSegments = 0;  // the draw it was compared with
    double comparedSteps = 0;
};

// Computes the figures of one input (on the calling thread). stop, read
// before every pass of the comparison draw, ends it early: the figures then
// come back without a resolution error.
OpticsFigures computeOpticsFigures(const OpticsInput& input, const std::atomic<bool>* stop = nullptr);

// A thread of its own that computes the newest input it was given and hands
// the figures to deliver (on the worker thread). An input given while one is
// computed waits, and replaces any waiting before it; nothing queues up. It
// also stops the comparison draw of the input in progress within a pass
// (those figures come without a resolution error): a new input means a
// restart or other optics, so that draw is of no use. The destructor stops
// the work in progress the same way and joins.
class OpticsWorker {
public:
    using Delivery = std::function<void(std::shared_ptr<const OpticsFigures>)>;
    explicit OpticsWorker(Delivery deliver);
    ~OpticsWorker();
    OpticsWorker(const OpticsWorker&) = delete;
    OpticsWorker& operator=(const OpticsWorker&) = delete;

    void submit(OpticsInput input) { runner.submit(std::move(input)); }
    // True while an input waits or is computed.
    bool busy() const { return runner.busy(); }

private:
    void compute(const OpticsInput& input, const std::atomic<bool>& stop);

    Delivery deliver;
    NewestInputThread<OpticsInput> runner;  // last: joined before the rest goes
};

}  // namespace taper
