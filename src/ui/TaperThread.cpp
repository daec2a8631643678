#include "ui/TaperThread.h"

namespace taper {

class TaperThread::Observer final : public TaperSimulation::DrawObserver {
public:
    Observer(TaperThread& t, const std::atomic<bool>& s) : thread(t), stop(s) { }

    // Raised by a newer restart() and by stop().
    bool stopRequested() override { return stop.load(std::memory_order_relaxed); }

    void passDone(bool drawComplete) override
    {
        // Copying 65000 segments after every pass would cost more than the
        // pass itself; the view needs a new picture only every few frames.
        if (drawComplete || std::chrono::steady_clock::now() - thread.lastPublish >= publishInterval)
            thread.publish(drawComplete, drawComplete);
    }

private:
    TaperThread& thread;
    const std::atomic<bool>& stop;
};

TaperThread::TaperThread(TaperSimulation::Engine engine, const FastEngineOptions& fastOptions)
    : sim(engine, fastOptions), exchange(TaperSimulation::capacity)
{
}

TaperThread::~TaperThread()
{
    stop();
}

void TaperThread::restart(const SimulationParameters& p, const HeatProgram& heat)
{
    std::lock_guard guard(requestedLock);
    // request_no goes up with the block's hand-over, under the loop's lock:
    // the worker never sees one without the other.
    const bool taken = loop.offer(
        [&] { return Request{p, heat, request_no.fetch_add(1, std::memory_order_release) + 1}; });
    if (!taken)
        return;
    requested = p;
    if (!isRunning())
        start(QThread::InheritPriority);
}

SimulationParameters TaperThread::parameters() const
{
    std::lock_guard guard(requestedLock);
    return requested;
}

SnapshotPtr TaperThread::takeNewSnapshot()
{
    if (result_ready.load(std::memory_order_acquire) == 0)
        return nullptr;
    SnapshotPtr s = latest();
    result_ready.fetch_sub(1, std::memory_order_acq_rel);
    return s;
}

SnapshotPtr TaperThread::finishedSnapshot() const
{
    SnapshotPtr s = latest();
    if (!s || !s->complete || s->run_no != request_no.load(std::memory_order_acquire))
        return nullptr;
    return s;
}

void TaperThread::stop()
{
    loop.quit();
    wait();
    (void)returned.load(std::memory_order_acquire);  // after the worker's last access
}

void TaperThread::run()
{
    struct Returned {
        std::atomic<bool>& flag;
        ~Returned() { flag.store(true, std::memory_order_release); }
    } returnedOnExit{returned};
    loop.run([this](const Request& r, const std::atomic<bool>& stop) { draw(r, stop); });
}

// One run: a fresh fiber for the request's block, drawn until it is complete
// or a newer request (or stop()) raises stop.
void TaperThread::draw(const Request& r, const std::atomic<bool>& stop)
{
    run_no.store(r.request_no, std::memory_order_relaxed);
    sim.params = r.parameters;
    sim.heat = r.heat;
    // A count above the capacity writes and publishes nothing; the worker
    // waits for the next request.
    if (!sim.init_fiber())
        return;
    runs.fetch_add(1, std::memory_order_relaxed);
    publish(true, false);
    Observer observer(*this, stop);
    sim.draw_fiber(observer);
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

}  // namespace taper
