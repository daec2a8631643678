#include "SimTestSupport.h"
#include "sim/SimulationRun.h"
#include "ui/TaperThread.h"

#include <atomic>
#include <thread>

using namespace taper;

namespace {

// The GUI's side of a parameter change: the whole block first, the request last.
void request(TaperThread& t, const SimulationParameters& p)
{
    t.setParameters(p);
    t.request_no.fetch_add(1);
}

SimulationParameters longRun()
{
    SimulationParameters p = defaults();
    p.segments = 65000;
    p.steps = 10000;
    return p;
}

void waitUntilRunning(const TaperThread& t, int runs)
{
    while (t.runsStarted() < runs)
        std::this_thread::yield();
}

TEST(TaperThreadProtocol, FreshThreadIsIdle)
{
    TaperThread t;
    EXPECT_EQ(t.request_no.load(), 0);
    EXPECT_EQ(t.run_no.load(), 0);
    EXPECT_EQ(t.result_ready.load(), 0);
    EXPECT_EQ(TaperThread::t_ambient, 295.0);
    EXPECT_FALSE(t.isFinished());
    EXPECT_EQ(t.fiber().latest().serial, 0u);
}

TEST(TaperThreadProtocol, CompletedRunPublishesTheFinalProfile)
{
    TaperThread t;
    request(t, defaults());
    t.start();
    ASSERT_TRUE(t.wait(QDeadlineTimer(60000)));
    EXPECT_EQ(t.run_no.load(), 1);
    EXPECT_EQ(t.result_ready.load(), 2);
    const ProfileSnapshot& s = t.fiber().latest();
    ASSERT_EQ(s.segments, 1000u);
    const SimulationResult direct = runSimulation(defaults());
    EXPECT_EQ(s.peak_temp, direct.peak_temp_k);
    for (std::uint32_t i = 0; i < s.segments; ++i) {
        ASSERT_EQ(s.fiber[i].radius, direct.profile[i].radius) << i;
        ASSERT_EQ(s.fiber[i].length, direct.profile[i].length) << i;
    }

    // Two refreshes take the flag down; a start with nothing due changes nothing.
    t.result_ready.fetch_sub(1);
    t.result_ready.fetch_sub(1);
    const std::uint64_t serial = s.serial;
    t.start();
    ASSERT_TRUE(t.wait(QDeadlineTimer(60000)));
    EXPECT_EQ(t.result_ready.load(), 0);
    EXPECT_EQ(t.runsStarted(), 1);
    EXPECT_EQ(t.fiber().latest().serial, serial);
}

TEST(TaperThreadProtocol, ThreeRequestsDuringARunGiveOneFreshRunForTheLatest)
{
    TaperThread t(TaperSimulation::Engine::reference);  // slow passes: a wide window
    request(t, longRun());
    t.start();
    waitUntilRunning(t, 1);
    SimulationParameters last = defaults();
    last.segments = 200;
    SimulationParameters other = longRun();
    other.r0 = 80;
    request(t, other);
    request(t, other);
    request(t, last);
    ASSERT_TRUE(t.wait(QDeadlineTimer(120000)));
    EXPECT_EQ(t.runsStarted(), 2);
    EXPECT_EQ(t.run_no.load(), 4);
    EXPECT_EQ(t.fiber().latest().segments, 200u);
    EXPECT_EQ(t.result_ready.load(), 2);
}

TEST(TaperThreadProtocol, CountAboveCapacityPublishesNothing)
{
    TaperThread t;
    SimulationParameters p = defaults();
    p.segments = 66001;
    request(t, p);
    t.start();
    ASSERT_TRUE(t.wait(QDeadlineTimer(60000)));
    EXPECT_EQ(t.run_no.load(), 1);
    EXPECT_EQ(t.result_ready.load(), 0);
    EXPECT_EQ(t.runsStarted(), 0);
    EXPECT_EQ(t.fiber().latest().serial, 0u);

    // A later start has nothing due until a new request brings a valid count.
    t.start();
    ASSERT_TRUE(t.wait(QDeadlineTimer(60000)));
    EXPECT_EQ(t.runsStarted(), 0);
    p.segments = 66000;
    p.steps = 100;
    request(t, p);
    t.start();
    ASSERT_TRUE(t.wait(QDeadlineTimer(60000)));
    EXPECT_EQ(t.runsStarted(), 1);
    EXPECT_EQ(t.fiber().latest().segments, 66000u);
}

TEST(TaperThreadProtocol, StopEndsALongRunBeforeItsNextPass)
{
    TaperThread t;
    request(t, longRun());
    t.start();
    waitUntilRunning(t, 1);
    t.stop();  // waits for the pass in progress only
    EXPECT_TRUE(t.isFinished());
    const std::uint64_t serial = t.fiber().latest().serial;
    t.start();  // a stopped thread stays idle
    ASSERT_TRUE(t.wait(QDeadlineTimer(60000)));
    EXPECT_EQ(t.runsStarted(), 1);
    EXPECT_EQ(t.fiber().latest().serial, serial);
}

// The window's traffic at full speed: a writer changes parameters and
// restarts the thread a thousand times, a reader looks at the published
// profile and peak temperature, and the worker draws 65000 segments.
TEST(TaperThreadRace, ReaderWriterAndWorkerShareOnlyThroughTheProtocol)
{
    TaperThread t;
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> looks{0};
    double checksum = 0;
    std::thread reader([&] {
        while (!done.load()) {
            const ProfileSnapshot& s = t.fiber().latest();
            const std::uint32_t n = s.segments < 65000 ? s.segments : 65000;
            for (std::uint32_t i = 0; i < n; i += 97)
                checksum += s.fiber[i].radius + s.fiber[i].length;
            checksum += s.peak_temp;
            if (t.result_ready.load() != 0)
                t.result_ready.fetch_sub(1);
            looks.fetch_add(1);
        }
    });

    SimulationParameters p = longRun();
    for (int i = 0; i < 1000; ++i) {
        p.laserpower = 2 + 0.001 * i;
        request(t, p);
        if (t.isFinished() || i == 0)
            t.start();
        if (i % 100 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    SimulationParameters last = defaults();
    request(t, last);
    // A request can land just after the worker's last comparison; the GUI's
    // tick restarts a finished thread, so do the same until the run is ours.
    while (t.run_no.load() != t.request_no.load() || !t.isFinished()) {
        t.wait(QDeadlineTimer(100));
        if (t.isFinished())
            t.start();
    }
    ASSERT_TRUE(t.wait(QDeadlineTimer(60000)));
    done.store(true);
    reader.join();

    EXPECT_GT(looks.load(), 0u);
    EXPECT_FALSE(checksum == 0);  // keeps the reads from being optimised away
    const ProfileSnapshot& s = t.fiber().latest();
    ASSERT_EQ(s.segments, 1000u);
    EXPECT_EQ(s.peak_temp, runSimulation(last).peak_temp_k);
}

}  // namespace
