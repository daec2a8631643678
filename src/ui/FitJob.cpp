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

FitJob::~FitJob()
{
    stop.store(true, std::memory_order_relaxed);
    join();
}

FitOptions FitJob::options() const
{
    FitOptions o;
    o.jobs = std::max(1, QThread::idealThreadCount());
    o.starts = std::max(o.starts, o.jobs);
    o.stop = &stop;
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

void FitJob::start(std::function<void(const FitOptions&)> work)
{
    if (running())
        return;
    stop.store(false, std::memory_order_relaxed);
    done.store(false, std::memory_order_relaxed);
    simulations.store(0, std::memory_order_relaxed);
    best.store(std::numeric_limits<double>::infinity(), std::memory_order_relaxed);
    const FitOptions o = options();
    thread = std::thread([this, o, w = std::move(work)] {
        w(o);
        done.store(true, std::memory_order_release);
    });
    timer->start();
}

void FitJob::cancel()
{
    stop.store(true, std::memory_order_relaxed);
}

void FitJob::poll()
{
    emit progress(simulations.load(std::memory_order_relaxed), best.load(std::memory_order_relaxed));
    if (!done.load(std::memory_order_acquire))
        return;
    timer->stop();
    join();
    emit finished();
}

void FitJob::join()
{
    if (thread.joinable())
        thread.join();
}

}  // namespace taper
