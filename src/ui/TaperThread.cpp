#include "ui/TaperThread.h"

namespace taper {

class TaperThread::Observer final : public TaperSimulation::DrawObserver {
public:
    explicit Observer(TaperThread& t) : thread(t) { }

    bool stopRequested() override
    {
        return thread.stopRequested.load(std::memory_order_relaxed)
               || thread.request_no.load(std::memory_order_acquire)
                      != thread.run_no.load(std::memory_order_relaxed);
    }

    void passDone(bool drawComplete) override
    {
        // Copying 65000 segments after every pass would cost more than the
        // pass itself; the view needs a new picture only every few frames.
        if (drawComplete || std::chrono::steady_clock::now() - thread.lastPublish >= publishInterval)
            thread.publish(drawComplete, drawComplete);
    }

private:
    TaperThread& thread;
};

TaperThread::TaperThread(TaperSimulation::Engine engine, const FastEngineOptions& fastOptions)
    : sim(engine, fastOptions), exchange(TaperSimulation::capacity)
{
}

TaperThread::~TaperThread()
{
    stop();
}

void TaperThread::restart(const SimulationParameters& p)
{
    {
        std::lock_guard guard(lock);
        if (stopping)
            return;
        // The whole block is in place before request_no announces it.
        pending = p;
        request_no.fetch_add(1, std::memory_order_release);
    }
    changed.notify_all();
    if (!isRunning())
        start(QThread::InheritPriority);
}

SimulationParameters TaperThread::parameters() const
{
    std::lock_guard guard(lock);
    return pending;
}

void TaperThread::stop()
{
    {
        std::lock_guard guard(lock);
        stopping = true;
        stopRequested.store(true, std::memory_order_relaxed);
    }
    changed.notify_all();
    wait();
    (void)returned.load(std::memory_order_acquire);  // after the worker's last access
}

bool TaperThread::idleLocked() const
{
    return !drawing
           && (stopping
               || request_no.load(std::memory_order_relaxed) == run_no.load(std::memory_order_relaxed));
}

bool TaperThread::idle() const
{
    std::lock_guard guard(lock);
    return idleLocked();
}

bool TaperThread::waitForIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(lock);
    return changed.wait_for(guard, timeout, [this] { return idleLocked(); });
}

// Sleeps until a request is due, then takes it: run_no and the block for the
// run. False once stop() has been called.
bool TaperThread::takeRequest()
{
    std::unique_lock guard(lock);
    drawing = false;
    changed.notify_all();  // for waitForIdle()
    changed.wait(guard, [this] {
        return stopping
               || request_no.load(std::memory_order_relaxed) != run_no.load(std::memory_order_relaxed);
    });
    if (stopping)
        return false;
    run_no.store(request_no.load(std::memory_order_relaxed), std::memory_order_relaxed);
    sim.params = pending;
    drawing = true;
    return true;
}

void TaperThread::publish(bool mustPublish, bool drawComplete)
{
    // With every buffer held by readers, skip; the next pass tries again.
    ProfileSnapshot* s = exchange.writeBuffer(mustPublish);
    if (!s)
        return;
    s->record(sim, run_no.load(std::memory_order_relaxed), drawComplete);
    exchange.publish();
    lastPublish = std::chrono::steady_clock::now();
    result_ready.store(2, std::memory_order_release);
}

void TaperThread::run()
{
    struct Returned {
        std::atomic<bool>& flag;
        ~Returned() { flag.store(true, std::memory_order_release); }
    } returnedOnExit{returned};
    while (takeRequest()) {
        // A count above the capacity writes and publishes nothing; the
        // worker waits for the next request.
        if (!sim.init_fiber())
            continue;
        runs.fetch_add(1, std::memory_order_relaxed);
        publish(true, false);
        Observer observer(*this);
        sim.draw_fiber(observer);
    }
}

}  // namespace taper
