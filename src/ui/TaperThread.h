#pragma once

#include "sim/ProfileExchange.h"
#include "sim/SimulationParameters.h"
#include "sim/TaperSimulation.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace taper {

// The worker thread of the desktop program, restarted by parameter changes.
//
// Protocol: the GUI writes the whole parameter block (setParameters), then
// adds 1 to request_no. The worker compares request_no with run_no before
// every pass; a difference ends the draw and starts a fresh run for the
// latest request, with a snapshot of the block taken at the run's start.
// The worker publishes the profile through a triple buffer (fiber()) at most
// every publishInterval and always after a run's first layout and last pass,
// storing 2 in result_ready each time; the GUI takes 1 off per refresh.
// Neither side ever waits for the other: the parameter lock is held only
// for a copy of the block.
class TaperThread : public QThread {
public:
    static constexpr double t_ambient = TaperSimulation::t_ambient;  // K
    static constexpr std::chrono::milliseconds publishInterval{50};

    explicit TaperThread(TaperSimulation::Engine engine = TaperSimulation::Engine::fast,
                         const FastEngineOptions& fastOptions = {});
    // Stops the worker (waiting at most for the pass in progress).
    ~TaperThread() override;

    std::atomic<int> request_no{0};             // raised by the GUI after each parameter write
    std::atomic<int> run_no{0};                 // the request the latest run was started for
    std::atomic<std::uint8_t> result_ready{0};  // 2: a new profile was published

    // GUI side: replaces the whole parameter block.
    void setParameters(const SimulationParameters& p);
    SimulationParameters parameters() const;

    // Reader side (one thread, the GUI's): the published profile and peak_temp.
    ProfileExchange& fiber() { return exchange; }

    // Ends the run in progress before its next pass and waits for run() to
    // return; later starts return at once. Safe to call more than once.
    void stop();

    // Number of runs that laid out a fiber (for tests and diagnostics).
    int runsStarted() const { return runs.load(std::memory_order_relaxed); }

protected:
    void run() override;

private:
    class Observer;
    void publish();

    mutable std::mutex paramsLock;
    SimulationParameters pending;  // guarded by paramsLock

    TaperSimulation sim;  // worker-only
    ProfileExchange exchange;
    std::chrono::steady_clock::time_point lastPublish;  // worker-only
    std::atomic<bool> stopping{false};
    std::atomic<int> runs{0};
    // Counts returns from run(). QThread orders a returned run() before the
    // next start() and before wait() returns through its own futex-based
    // mutex, which ThreadSanitizer cannot see into (Qt is not instrumented);
    // a release here and acquires at the next run() and after wait() state
    // the same order where the checker sees it.
    std::atomic<unsigned> runsEnded{0};
};

} // namespace taper
