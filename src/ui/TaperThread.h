#pragma once

#include "sim/ProfileExchange.h"
#include "sim/SimulationParameters.h"
#include "sim/TaperSimulation.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace taper {

// The worker thread of the desktop program, restarted by parameter changes.
//
// The GUI calls only restart(): it stores the whole parameter block and
// raises request_no under one short lock, and starts the worker or wakes
// it. The worker compares request_no with run_no before every pass; a
// difference ends the draw, and it starts a fresh run for the latest
// request with a copy of the block taken under the lock. Between runs it
// sleeps until the next restart().
//
// The worker publishes snapshots (parameters, profile, figures, peak_temp)
// at most every publishInterval and always after a run's first layout and
// its last pass, storing 2 in result_ready each time; the GUI takes 1 off
// per refresh. Neither side ever waits for the other's work: the lock is
// held only to copy the block or a pointer.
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

    // Starts a fresh run for p at once: the run in progress ends before its
    // next pass, and several restarts before the worker looks give one run,
    // for the last of them. Does nothing once stop() has been called.
    void restart(const SimulationParameters& p);
    // The block of the latest restart().
    SimulationParameters parameters() const;

    // Any thread: the newest snapshot, null before the first publication.
    SnapshotPtr latest() const { return exchange.latest(); }

    // Ends the run in progress before its next pass and waits for the worker
    // to return; later restarts do nothing. Safe to call more than once.
    void stop();

    // True when no run is due or under way: the worker sleeps (or has not
    // been started). waitForIdle() waits for that, at most timeout.
    bool idle() const;
    bool waitForIdle(std::chrono::milliseconds timeout) const;

    // Number of runs that laid out a fiber (for tests and diagnostics).
    int runsStarted() const { return runs.load(std::memory_order_relaxed); }

protected:
    void run() override;

private:
    class Observer;
    bool takeRequest();
    void publish(bool mustPublish, bool drawComplete);
    bool idleLocked() const;

    mutable std::mutex lock;
    mutable std::condition_variable changed;  // a request, a stop, or the worker going idle
    SimulationParameters pending;             // guarded by lock
    bool stopping = false;                    // guarded by lock
    bool drawing = false;                     // guarded by lock: a run is under way
    std::atomic<bool> stopRequested{false};   // stopping, for the pass loop without the lock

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
