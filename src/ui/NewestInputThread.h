#pragma once

#include "ui/RestartLoop.h"

#include <atomic>
#include <thread>
#include <utility>

namespace taper {

// A thread of its own that runs a job for the newest input it was given,
// through a RestartLoop: an input given while a job runs waits, replaces any
// waiting before it and stops the running job; cancel() drops the waiting
// input and stops the job the same way. The destructor does too, then joins.
// The job runs on the thread and must end soon once the flag is raised.
template <class Input>
class NewestInputThread {
public:
    using Job = typename RestartLoop<Input>::Job;

    explicit NewestInputThread(Job j) : job(std::move(j)), thread([this] { loop.run(job); }) { }

    ~NewestInputThread()
    {
        loop.quit();
        thread.join();
    }
    NewestInputThread(const NewestInputThread&) = delete;
    NewestInputThread& operator=(const NewestInputThread&) = delete;

    void submit(Input input) { loop.submit(std::move(input)); }
    void cancel() { loop.cancel(); }

    // True while an input waits or a job runs.
    bool busy() const { return loop.busy(); }

    // True once the destructor has begun: a job then hands nothing out.
    bool ending() const { return loop.ending(); }

private:
    Job job;
    RestartLoop<Input> loop;
    std::thread thread;  // last: starts once the rest is ready
};

}  // namespace taper
