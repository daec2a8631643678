#include "ui/TraceWorker.h"

#include "ui/OpticsWorker.h"

#include <exception>
#include <utility>

namespace taper {

TraceWorker::TraceWorker()
    : runner([this](Job job, const std::atomic<bool>& stop) { run(job, stop); })
{
}

std::uint64_t TraceWorker::dropCurrent()
{
    std::lock_guard guard(lock);
    current = {};
    return ++generation;
}

void TraceWorker::start(const TraceInput& input)
{
    // The trace in progress is of no use any more: its draw ends within a
    // pass and its threads work off the few profiles queued.
    runner.submit({input, dropCurrent()});
}

void TraceWorker::stop()
{
    dropCurrent();
    runner.cancel();
}

TraceWorker::Progress TraceWorker::take()
{
    std::lock_guard guard(lock);
    Progress out;
    out.rows.swap(current.rows);
    out.ended = current.ended;
    out.error = current.error;
    return out;
}

void TraceWorker::run(const Job& job, const std::atomic<bool>& stop)
{
    // Called on the trace's threads, one at a time, under the trace's own
    // lock; this lock is never held while calling into the trace.
    const auto keep = [this, &job](const TransmissionTracePoint& row) {
        std::lock_guard guard(lock);
        if (generation == job.generation)
            current.rows.push_back(row);
    };
    std::string error;
    try {
        TransmissionOptions options;
        RunOptions run;
        run.stop = &stop;
        transmissionTrace(DrawSpec(job.input.parameters, job.input.heat), job.input.fiber, options, defaultTracePoints, run, keep);
    } catch (const std::exception& e) {  // optics that guide nothing, a waist too thin to solve
        error = e.what();
    }
    std::lock_guard guard(lock);
    if (generation == job.generation) {  // neither replaced nor stopped: complete, or failed
        current.ended = true;
        current.error = std::move(error);
    }
}

}  // namespace taper
