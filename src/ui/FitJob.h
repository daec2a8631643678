#pragma once

#include "fit/ProfileFit.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class QTimer;

namespace taper {

// A calibration or design fit on a thread of its own, for a dialog: the
// window polls its progress (simulations made, best RMS) ten times a second
// and is told when it ends; cancel() sets the core's stop flag
// (FitOptions::stop), which ends every draw within a pass. The destructor
// cancels and joins, so closing the window or Quit never waits for a fit.
class FitJob : public QObject {
    Q_OBJECT

public:
    static constexpr int pollMs = 100;

    explicit FitJob(QObject* parent = nullptr);
    ~FitJob() override;

    // The options taper-sim gives a fit (its --jobs default: one start per
    // core, at least the core's number of starts), with this job's progress
    // and stop flag.
    FitOptions options() const;

    // Runs work on the job's thread with options(); work keeps its own
    // result, which the caller may read once finished() has been emitted.
    // Nothing happens while a fit runs.
    void start(std::function<void(const FitOptions&)> work);
    void cancel();
    bool running() const { return thread.joinable(); }
    bool cancelled() const { return stop.load(std::memory_order_relaxed); }

signals:
    void progress(quint64 simulations, double bestMerit_um);
    void finished();

private:
    void poll();
    void join();

    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> simulations{0};
    std::atomic<double> best{0};
    QTimer* timer = nullptr;
    std::thread thread;
};

}  // namespace taper
