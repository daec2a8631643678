#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace taper {

// A thread of its own that runs a job for the newest input it was given.
// An input given while a job runs waits, and replaces any waiting before
// it: nothing queues up. It also raises the stop flag the running job
// reads, since a new input makes that job's work useless (a restart, other
// optics). cancel() drops the waiting input and stops the job the same way;
// so does the destructor, which then joins. The job runs on the thread and
// must end soon once the flag is raised.
template <class Input>
class NewestInputThread {
public:
    using Job = std::function<void(Input input, const std::atomic<bool>& stop)>;

    explicit NewestInputThread(Job j) : job(std::move(j)), thread([this] { loop(); }) { }

    ~NewestInputThread()
    {
        {
            std::lock_guard guard(lock);
            quitting = true;
            waiting.reset();
            stopJob.store(true, std::memory_order_relaxed);
        }
        wake.notify_all();
        thread.join();
    }
    NewestInputThread(const NewestInputThread&) = delete;
    NewestInputThread& operator=(const NewestInputThread&) = delete;

    void submit(Input input)
    {
        {
            std::lock_guard guard(lock);
            waiting = std::move(input);
            stopJob.store(true, std::memory_order_relaxed);
        }
        wake.notify_all();
    }

    void cancel()
    {
        std::lock_guard guard(lock);
        waiting.reset();
        stopJob.store(true, std::memory_order_relaxed);
    }

    // True while an input waits or a job runs.
    bool busy() const
    {
        std::lock_guard guard(lock);
        return working || waiting.has_value();
    }

    // True once the destructor has begun: a job then hands nothing out.
    bool ending() const
    {
        std::lock_guard guard(lock);
        return quitting;
    }

private:
    void loop()
    {
        for (;;) {
            std::optional<Input> input;
            {
                std::unique_lock guard(lock);
                working = false;
                wake.wait(guard, [this] { return quitting || waiting.has_value(); });
                if (quitting)
                    return;
                input.swap(waiting);
                working = true;
                // Under the lock: a submit() or cancel() after this point
                // stops this job.
                stopJob.store(false, std::memory_order_relaxed);
            }
            job(std::move(*input), stopJob);
        }
    }

    Job job;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::optional<Input> waiting;      // guarded by lock
    bool working = false;              // guarded by lock
    bool quitting = false;             // guarded by lock
    std::atomic<bool> stopJob{false};  // set and cleared under lock; read by the job
    std::thread thread;                // last: starts once the rest is ready
};

}  // namespace taper
