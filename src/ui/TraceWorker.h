#pragma once

#include "optics/FiberOptics.h"
#include "optics/TransmissionRun.h"
#include "sim/HeatProgram.h"
#include "sim/SimulationParameters.h"
#include "ui/NewestInputThread.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace taper {

// What the optics dock traces: a pull's parameters, how it is heated (the
// window's draw: the polynomial or a table) and the fiber's optics.
struct TraceInput {
    SimulationParameters parameters;
    FiberOptics fiber;
    HeatProgram heat;
};

// A thread of its own that runs the transmission trace of the newest input
// it was given, as taper-sim --transmission-trace does (defaultTracePoints
// rows, the core's default coupled modes, HE11 and the next four): the pull
// drawn again beside the window's, each row collected once it is final, in
// pass order. A new input stops the trace in progress within a pass and
// waits until it has wound down; inputs given meanwhile replace each other,
// so restarts never pile up traces. Rows of a trace that was replaced or
// stopped are never handed out. The destructor stops and joins.
class TraceWorker {
public:
    // What the current trace has added since the last take().
    struct Progress {
        std::vector<TransmissionTracePoint> rows;  // in pass order, after those taken before
        bool ended = false;                        // every row of the trace has been handed out
        std::string error;                         // why it ended early (empty: it is complete)
    };

    TraceWorker();

    // A new trace of input; the one in progress is stopped and dropped.
    // start() and stop() are called from one thread.
    void start(const TraceInput& input);
    // Stops and drops the trace in progress or waiting.
    void stop();
    // Any thread; never waits for the trace's work.
    Progress take();
    // True while a trace runs (also one being stopped) or waits.
    bool busy() const { return runner.busy(); }

private:
    struct Job {
        TraceInput input;
        std::uint64_t generation = 0;  // rows of any other are dropped
    };
    void run(const Job& job, const std::atomic<bool>& stop);
    std::uint64_t dropCurrent();  // the new generation

    std::mutex lock;
    std::uint64_t generation = 0;  // guarded by lock: raised by start() and stop()
    Progress current;              // guarded by lock: of the trace of `generation`
    NewestInputThread<Job> runner;  // last: joined before the rest goes
};

}  // namespace taper
