#pragma once

#include "optics/FiberOptics.h"
#include "optics/TransmissionRun.h"
#include "sim/SimulationParameters.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace taper {

// What the optics dock traces: a pull's parameters and the fiber's optics.
struct TraceInput {
    SimulationParameters parameters;
    FiberOptics fiber;
};

inline constexpr int windowTracePoints = 500;  // taper-sim's --trace-points default

// A thread of its own that runs the transmission trace of the newest input
// it was given, as taper-sim --transmission-trace does (windowTracePoints
// rows, the scalar coupled modes LP01 .. LP0windowCoupledModes): the pull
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
    ~TraceWorker();
    TraceWorker(const TraceWorker&) = delete;
    TraceWorker& operator=(const TraceWorker&) = delete;

    // A new trace of input; the one in progress is stopped and dropped.
    void start(TraceInput input);
    // Stops and drops the trace in progress or waiting.
    void stop();
    // Any thread; never waits for the trace's work.
    Progress take();
    // True while a trace runs (also one being stopped) or waits.
    bool busy() const;

private:
    void loop();
    void dropCurrent();  // with lock held

    mutable std::mutex lock;
    std::condition_variable wake;
    std::optional<TraceInput> waiting;       // guarded by lock
    std::uint64_t generation = 0;            // guarded by lock: raised by start() and stop()
    Progress current;                        // guarded by lock: of the trace of `generation`
    bool working = false;                    // guarded by lock
    bool quitting = false;                   // guarded by lock
    std::atomic<bool> stopTrace{false};      // ends the trace's draw; set and cleared under lock
    std::thread thread;                      // last: starts once the rest is ready
};

}  // namespace taper
