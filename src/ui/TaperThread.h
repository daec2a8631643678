#pragma once

#include "sim/ProfileExchange.h"
#include "sim/SimulationParameters.h"
#include "sim/TaperSimulation.h"
#include "ui/RestartLoop.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace taper {

// The worker thread of the desktop program, restarted by parameter changes,
// on the same RestartLoop as the window's other workers.
//
// The GUI calls only restart(): it hands the whole parameter block to the
// loop and raises request_no under the loop's short lock, and starts the
// worker or stops the run in progress before its next pass. The worker
// takes the newest block, stores its request in run_no and draws a fresh
// run; several restarts before it looks give one run, for the last of them.
// Between runs it sleeps until the next restart().
//
// The worker publishes snapshots (parameters, profile, figures, peak_temp)
// at most every publishInterval and always after a run's first layout and
// its last pass, storing 2 in result_ready each time; the GUI's tick takes
// one new snapshot at a time through takeNewSnapshot(), which takes 1 off.
// Neither side ever waits for the other's work: a lock is held only to hand
// over the block or a pointer.
class TaperThread : public QThread {
public:
    static constexpr double t_ambient = TaperSimulation::t_ambient;  // K
    static constexpr std::chrono::milliseconds publishInterval{50};

    explicit TaperThread(TaperSimulation::Engine engine = TaperSimulation::Engine::fast,
                         const FastEngineOptions& fastOptions = {});
    // Stops the worker (waiting at most for the pass in progress).
    ~TaperThread() override;

    std::atomic<int> request_no{0};             // raised by restart()
    std::atomic<int> run_no{0};                 // the request the latest run was started for
    std::atomic<std::uint8_t> result_ready{0};  // 2: a new snapshot was published

    // Starts a fresh run for p, heated by heat, at once: the run in progress
    // ends before its next pass, and several restarts before the worker looks
    // give one run, for the last of them. Does nothing once stop() has been
    // called.
    void restart(const SimulationParameters& p, const HeatProgram& heat = {});
    // The block of the latest restart().
    SimulationParameters parameters() const;

    // Any thread: the newest snapshot, null before the first publication.
    SnapshotPtr latest() const { return exchange.latest(); }

    // The tick's one call: while result_ready is not 0, the newest snapshot
    // (taken before result_ready goes down, so a publication in between is
    // shown by the next tick), and 1 off result_ready; null otherwise.
    SnapshotPtr takeNewSnapshot();

    // The newest snapshot when it is the final profile of the latest
    // restart(), null otherwise (a run under way or due, or none yet).
    SnapshotPtr finishedSnapshot() const;

    // Ends the run in progress before its next pass and waits for the worker
    // to return; later restarts do nothing. Safe to call more than once.
    void stop();

    // True when no run is due or under way: the worker sleeps (or has not
    // been started). waitForIdle() waits for that, at most timeout.
    bool idle() const { return !loop.busy(); }
    bool waitForIdle(std::chrono::milliseconds timeout) const { return loop.waitUntilIdle(timeout); }

    // Number of runs that laid out a fiber (for tests and diagnostics).
    int runsStarted() const { return runs.load(std::memory_order_relaxed); }

protected:
    void run() override;

private:
    struct Request {
        SimulationParameters parameters;
        HeatProgram heat;
        int request_no = 0;
    };
    class Observer;
    void draw(const Request& r, const std::atomic<bool>& stop);
    void publish(bool mustPublish, bool drawComplete);

    RestartLoop<Request> loop;
    mutable std::mutex requestedLock;  // held across a restart(), taken before the loop's
    SimulationParameters requested;    // guarded by requestedLock

    TaperSimulation sim;  // worker-only
    ProfileExchange exchange;
    std::chrono::steady_clock::time_point lastPublish;  // worker-only
    std::atomic<int> runs{0};
    // Set when run() returns. QThread orders a returned run() before wait()
    // returns through its own futex-based mutex, which ThreadSanitizer
    // cannot see into (Qt is not instrumented); a release here and an
    // acquire after wait() state the same order where the checker sees it.
    std::atomic<bool> returned{false};
};

}  // namespace taper
