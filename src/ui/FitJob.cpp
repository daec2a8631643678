#include "ui/FitJob.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace taper {

FitJob::FitJob(QObject* parent) : QObject(parent)
{
    timer = new QTimer(this);
    timer->setInterval(pollMs);
    connect(timer, &QTimer::timeout, this, &FitJob::poll);
}

// The runner's destructor stops the fit and joins it.
FitJob::~FitJob() = default;

FitOptions FitJob::options() const
{
    FitOptions o;
    o.jobs = std::max(1, QThread::idealThreadCount());
    o.starts = std::max(o.starts, o.jobs);
    // Called from the fit's threads: counters only, read by poll().
    auto* self = const_cast<FitJob*>(this);
    o.onEvaluation = [self](std::uint64_t made, double merit) {
        std::uint64_t seen = self->simulations.load(std::memory_order_relaxed);
        while (made > seen
               && !self->simulations.compare_exchange_weak(seen, made, std::memory_order_relaxed)) { }
        double low = self->best.load(std::memory_order_relaxed);
        while (merit < low && !self->best.compare_exchange_weak(low, merit, std::memory_order_relaxed)) {
        }
    };
    return o;
}

void FitJob::start(Work w)
{
    if (active)
        return;
    if (!runner)
        runner = std::make_unique<NewestInputThread<Work>>(
            [this](Work next, const std::atomic<bool>& stop) { work(next, stop); });
    active = true;
    cancelRequested = false;
    simulations.store(0, std::memory_order_relaxed);
    best.store(std::numeric_limits<double>::infinity(), std::memory_order_relaxed);
    runner->submit(std::move(w));
    timer->start();
}

void FitJob::work(const Work& w, const std::atomic<bool>& stop)
{
    FitOptions o = options();
    o.stop = &stop;
    w(o);
}

void FitJob::cancel()
{
    cancelRequested = true;
    if (runner)
        runner->cancel();
}

void FitJob::poll()
{
    emit progress(simulations.load(std::memory_order_relaxed), best.load(std::memory_order_relaxed));
    // Idle once the work has returned, or when cancel() dropped it before it
    // began; what the work stored is then visible here.
    if (runner->busy())
        return;
    timer->stop();
    active = false;
    emit finished();
}

}  // namespace taper
