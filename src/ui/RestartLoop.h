#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace taper {

// The window's one worker pattern: a loop that runs a job for the newest
// input it was given, on whatever thread calls run() (a std::thread of
// NewestInputThread, or a QThread's run()).
//
// An input offered while a job runs waits, and replaces any waiting before
// it: nothing queues up. It also raises the stop flag the running job reads,
// since a new input makes that job's work useless (a restart, other optics).
// cancel() drops the waiting input and stops the job the same way; quit()
// does too, refuses every later input and lets run() return once the job in
// progress has ended. The job must end soon once the flag is raised. The
// lock is held only to hand an input over, never across a job.
template <class Input>
class RestartLoop {
public:
    using Job = std::function<void(Input input, const std::atomic<bool>& stop)>;

    // Hands over the input that make() returns, called under the lock (so
    // that a counter raised there moves in step with the input). False,
    // without calling make, once quit() has been called.
    template <class Make>
    bool offer(Make&& make)
    {
        {
            std::lock_guard guard(lock);
            if (quitting)
                return false;
            waiting = make();
            stopJob.store(true, std::memory_order_relaxed);
        }
        changed.notify_all();
        return true;
    }

    bool submit(Input input)
    {
        return offer([&input] { return std::move(input); });
    }

    void cancel()
    {
        std::lock_guard guard(lock);
        waiting.reset();
        stopJob.store(true, std::memory_order_relaxed);
    }

    void quit()
    {
        {
            std::lock_guard guard(lock);
            quitting = true;
            waiting.reset();
            stopJob.store(true, std::memory_order_relaxed);
        }
        changed.notify_all();
    }

    // True while an input waits or a job runs. What a job wrote before it
    // returned is visible to the caller that sees false.
    bool busy() const
    {
        std::lock_guard guard(lock);
        return busyLocked();
    }

    // Waits at most timeout until nothing waits or runs; false on timeout.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [this] { return !busyLocked(); });
    }

    // True once quit() has been called: a job then hands nothing out.
    bool ending() const
    {
        std::lock_guard guard(lock);
        return quitting;
    }

    // Runs job for each input in turn until quit().
    void run(const Job& job)
    {
        for (;;) {
            std::optional<Input> input;
            {
                std::unique_lock guard(lock);
                working = false;
                changed.notify_all();  // for waitUntilIdle()
                changed.wait(guard, [this] { return quitting || waiting.has_value(); });
                if (quitting)
                    return;
                input.swap(waiting);
                working = true;
                // Under the lock: an input or a cancel() after this point
                // stops this job.
                stopJob.store(false, std::memory_order_relaxed);
            }
            job(std::move(*input), stopJob);
        }
    }

private:
    bool busyLocked() const { return working || waiting.has_value(); }

    mutable std::mutex lock;
    // An input, a quit, or the worker going idle.
    mutable std::condition_variable changed;
    std::optional<Input> waiting;      // guarded by lock
    bool working = false;              // guarded by lock
    bool quitting = false;             // guarded by lock
    std::atomic<bool> stopJob{false};  // set and cleared under lock; read by the job
};

}  // namespace taper
