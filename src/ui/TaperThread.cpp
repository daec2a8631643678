#include "ui/TaperThread.h"

namespace taper {

class TaperThread::Observer final : public TaperSimulation::DrawObserver {
public:
    explicit Observer(TaperThread& t) : thread(t) { }

    bool stopRequested() override
    {
        return thread.stopping.load(std::memory_order_relaxed)
               || thread.request_no.load(std::memory_order_acquire)
                      != thread.run_no.load(std::memory_order_relaxed);
    }

    void passDone(bool drawComplete) override
    {
        // Copying 65000 segments after every pass would cost more than the
        // pass itself; the view needs a new picture only every few frames.
        if (drawComplete || std::chrono::steady_clock::now() - thread.lastPublish >= publishInterval)
            thread.publish();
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

void TaperThread::setParameters(const SimulationParameters& p)
{
    std::lock_guard lock(paramsLock);
    pending = p;
}

SimulationParameters TaperThread::parameters() const
{
    std::lock_guard lock(paramsLock);
    return pending;
}

void TaperThread::stop()
{
    stopping.store(true, std::memory_order_relaxed);
    wait();
    (void)runsEnded.load(std::memory_order_acquire);
}

void TaperThread::publish()
{
    const std::uint32_t n = sim.params.segments;
    sim.copyProfile(exchange.writeBuffer(), n);
    exchange.publish(n, sim.peak_temp);
    lastPublish = std::chrono::steady_clock::now();
    result_ready.store(2, std::memory_order_release);
}

void TaperThread::run()
{
    (void)runsEnded.load(std::memory_order_acquire);  // after the previous run's end
    struct EndOfRun {
        std::atomic<unsigned>& ended;
        ~EndOfRun() { ended.fetch_add(1, std::memory_order_release); }
    } endOfRun{runsEnded};
    for (;;) {
        if (stopping.load(std::memory_order_relaxed))
            return;
        const int r = request_no.load(std::memory_order_acquire);
        if (r == run_no.load(std::memory_order_relaxed))
            return;
        run_no.store(r, std::memory_order_relaxed);
        sim.params = parameters();
        if (!sim.init_fiber()) {
            // A count above the capacity: nothing written, nothing published;
            // later starts return at once until a new request comes.
            exit(1);
            return;
        }
        runs.fetch_add(1, std::memory_order_relaxed);
        publish();
        Observer observer(*this);
        sim.draw_fiber(observer);
    }
}

} // namespace taper
