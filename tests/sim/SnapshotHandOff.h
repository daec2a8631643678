#pragma once

#include "sim/ProfileExchange.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace taper {

// A third thread that takes the snapshots the readers hand to it, checks
// them and drops them last, so that buffers return to the spares from a
// thread that neither wrote nor first read them. Runs from construction to
// stop() (or destruction).
class SnapshotHandOff {
public:
    explicit SnapshotHandOff(std::function<void(const ProfileSnapshot&)> check)
        : check_(std::move(check)), consumer_([this] { run(); })
    {
    }
    ~SnapshotHandOff() { stop(); }
    SnapshotHandOff(const SnapshotHandOff&) = delete;
    SnapshotHandOff& operator=(const SnapshotHandOff&) = delete;

    // From any reader thread.
    void give(SnapshotPtr s)
    {
        std::lock_guard guard(lock_);
        handOff_.push_back(std::move(s));
    }

    void stop()
    {
        done_.store(true);
        if (consumer_.joinable())
            consumer_.join();
    }

private:
    void run()
    {
        while (!done_.load()) {
            std::vector<SnapshotPtr> taken;
            {
                std::lock_guard guard(lock_);
                taken.swap(handOff_);
            }
            for (const SnapshotPtr& s : taken)
                check_(*s);
        }
    }

    std::function<void(const ProfileSnapshot&)> check_;
    std::mutex lock_;
    std::vector<SnapshotPtr> handOff_;  // guarded by lock_
    std::atomic<bool> done_{false};
    std::thread consumer_;  // last: starts once the members above exist
};

}  // namespace taper
