#include "ui/TraceWorker.h"

#include "ui/OpticsWorker.h"

#include <exception>
#include <utility>

namespace taper {

TraceWorker::TraceWorker() : thread([this] { loop(); })
{
}

TraceWorker::~TraceWorker()
{
    {
        std::lock_guard guard(lock);
        quitting = true;
        dropCurrent();
    }
    wake.notify_all();
    thread.join();
}

void TraceWorker::dropCurrent()
{
    ++generation;
    waiting.reset();
    current = {};
    // The trace in progress is of no use any more: its draw ends within a
    // pass and its threads work off the few profiles queued.
    stopTrace.store(true, std::memory_order_relaxed);
}

void TraceWorker::start(TraceInput input)
{
    {
        std::lock_guard guard(lock);
        dropCurrent();
        waiting = std::move(input);
    }
    wake.notify_all();
}

void TraceWorker::stop()
{
    std::lock_guard guard(lock);
    dropCurrent();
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

bool TraceWorker::busy() const
{
    std::lock_guard guard(lock);
    return working || waiting.has_value();
}

void TraceWorker::loop()
{
    for (;;) {
        TraceInput input;
        std::uint64_t mine = 0;
        {
            std::unique_lock guard(lock);
            working = false;
            wake.wait(guard, [this] { return quitting || waiting.has_value(); });
            if (quitting)
                return;
            input = std::move(*waiting);
            waiting.reset();
            mine = generation;
            working = true;
            // Under the lock: a start() or stop() after this point stops this trace.
            stopTrace.store(false, std::memory_order_relaxed);
        }
        // Called on the trace's threads, one at a time, under its own lock;
        // this lock is never held while calling into the trace.
        const auto keep = [this, mine](const TransmissionTracePoint& row) {
            std::lock_guard guard(lock);
            if (generation == mine)
                current.rows.push_back(row);
        };
        std::string error;
        try {
            TransmissionOptions options;
            options.modes = windowCoupledModes;
            RunOptions run;
            run.stop = &stopTrace;
            transmissionTrace(input.parameters, input.fiber, options, windowTracePoints, run, keep);
        } catch (const std::exception& e) {  // a waist too thin to solve, a draw that never ends
            error = e.what();
        }
        std::lock_guard guard(lock);
        if (generation == mine) {
            current.ended = true;
            current.error = std::move(error);
        }
    }
}

}  // namespace taper
