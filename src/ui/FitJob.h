#pragma once

#include "fit/ProfileFit.h"
#include "ui/NewestInputThread.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace taper {

// A calibration or design fit on a thread of its own, for a dialog, on the
// window's one worker pattern (NewestInputThread): the window polls its
// progress (simulations made, best RMS) ten times a second and is told when
// it ends; cancel() raises the worker's stop flag, which the fit reads as
// FitOptions::stop and which ends every draw within a pass. The destructor
// cancels and joins, so closing the window or Quit never waits for a fit.
class FitJob : public QObject {
    Q_OBJECT

public:
    static constexpr int pollMs = 100;
    using Work = std::function<void(const FitOptions&)>;

    explicit FitJob(QObject* parent = nullptr);
    ~FitJob() override;

    // The options taper-sim gives a fit (its --jobs default: one start per
    // core, at least the core's number of starts), with this job's progress;
    // the work gets them with the worker's stop flag.
    FitOptions options() const;

    // Runs work on the job's thread with options(); work keeps its own
    // result, which the caller may read once finished() has been emitted.
    // Nothing happens while a fit runs.
    void start(Work work);
    void cancel();
    // From start() until finished() is emitted.
    bool running() const { return active; }
    bool cancelled() const { return cancelRequested; }

signals:
    void progress(quint64 simulations, double bestMerit_um);
    void finished();

private:
    void poll();
    void work(const Work& w, const std::atomic<bool>& stop);

    bool active = false;           // GUI thread only
    bool cancelRequested = false;  // GUI thread only
    std::atomic<std::uint64_t> simulations{0};
    std::atomic<double> best{0};
    QTimer* timer = nullptr;
    // Made on the first start; last: joined before the counters go.
    std::unique_ptr<NewestInputThread<Work>> runner;
};

}  // namespace taper
