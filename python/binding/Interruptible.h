#pragma once

// Ctrl-C during a long call: Python's handler runs only when the main
// thread asks for pending signals, which a call that released the GIL never
// does by itself. SignalWatch::poll() asks, at most every pollInterval, and
// on a raised handler sets stop, which the core reads before every pass,
// evaluation and radius.

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <future>

namespace taper::binding {

// Made with the GIL held on the thread of the call.
class SignalWatch {
public:
    static constexpr auto pollInterval = std::chrono::milliseconds(50);

    SignalWatch();

    // Without the GIL, on the thread of the call.
    void poll();

    // With the GIL, after the call: raises the handler's exception.
    void raiseIfInterrupted() const;

    const bool onMainThread;
    std::atomic<bool> stop{false};

private:
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now() + pollInterval;
};

// Runs work(stop) to its end and returns what it returns, without the GIL.
// On the main thread the work runs on a thread of its own, so that this one
// can poll for signals while the work waits on its own threads (a fit's
// starts); Ctrl-C stops it within a pass and raises KeyboardInterrupt.
template <class Work>
auto interruptible(Work&& work)
{
    SignalWatch watch;
    if (!watch.onMainThread) {
        pybind11::gil_scoped_release release;
        return work(watch.stop);
    }
    auto task = std::async(std::launch::async, [&work, &watch] { return work(watch.stop); });
    {
        pybind11::gil_scoped_release release;
        while (!watch.stop.load()
               && task.wait_for(SignalWatch::pollInterval) != std::future_status::ready)
            watch.poll();
        task.wait();
    }
    watch.raiseIfInterrupted();
    return task.get();
}

}  // namespace taper::binding
