// The worker against the GUI's side: restart() starts or restarts a run for
// the latest parameters, every published snapshot carries the parameters,
// profile and figures of one state of the draw, a snapshot a reader holds
// stays as it was, and stop() ends a run before its next pass. The race
// test runs again under ThreadSanitizer.

#include "SimTestSupport.h"
#include "SnapshotHandOff.h"
#include "sim/SimulationRun.h"
#include "ui/TaperThread.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace taper;

namespace {

constexpr std::chrono::milliseconds runTimeout{120000};  // generous: sanitizer builds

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
    EXPECT_FALSE(t.isRunning());
    EXPECT_FALSE(t.isFinished());
    EXPECT_TRUE(t.idle());
    EXPECT_EQ(t.latest(), nullptr);
}

TEST(TaperThreadProtocol, CompletedRunPublishesItsParametersProfileAndFigures)
{
    TaperThread t;
    t.restart(defaults());
    EXPECT_EQ(t.request_no.load(), 1);
    EXPECT_TRUE(t.isRunning());
    const SnapshotPtr layout = t.latest();  // may still be null, or already later
    ASSERT_TRUE(t.waitForIdle(runTimeout));
    EXPECT_EQ(t.run_no.load(), 1);
    EXPECT_EQ(t.result_ready.load(), 2);

    const SnapshotPtr s = t.latest();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->complete);
    EXPECT_EQ(s->run_no, 1);
    EXPECT_EQ(t.finishedSnapshot(), s);
    EXPECT_EQ(s->parameters.segments, 1000u);
    EXPECT_EQ(s->parameters.r0, 63.0);
    EXPECT_EQ(s->parameters.laserpower, 3.0);
    const SimulationResult direct = runSimulation(defaults());
    EXPECT_EQ(s->peak_temp, direct.peak_temp_k);
    ASSERT_EQ(s->fiber.size(), 1000u);
    for (std::uint32_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(s->fiber[i].radius, direct.profile[i].radius) << i;
        ASSERT_EQ(s->fiber[i].length, direct.profile[i].length) << i;
    }
    EXPECT_EQ(s->figures.taper_length, direct.figures.taper_length);
    EXPECT_EQ(s->figures.waist_diameter, direct.figures.waist_diameter);
    EXPECT_EQ(s->figures.steepest_angle, direct.figures.steepest_angle);

    // A snapshot taken early is still what it was when it was published.
    if (layout && layout->serial == 1) {
        for (const Segment& seg : layout->fiber)
            ASSERT_EQ(seg.radius, 63.0);
        EXPECT_FALSE(layout->complete);
    }

    // The same parameters again are a fresh run all the same.
    t.restart(defaults());
    ASSERT_TRUE(t.waitForIdle(runTimeout));
    EXPECT_EQ(t.runsStarted(), 2);
    EXPECT_EQ(t.latest()->run_no, 2);
}

TEST(TaperThreadProtocol, ThreeRestartsDuringARunGiveOneFreshRunForTheLatest)
{
    TaperThread t(TaperSimulation::Engine::reference);  // slow passes: a wide window
    t.restart(longRun());
    waitUntilRunning(t, 1);
    SimulationParameters last = defaults();
    last.segments = 200;
    SimulationParameters other = longRun();
    other.r0 = 80;
    t.restart(other);
    t.restart(other);
    t.restart(last);
    EXPECT_EQ(t.parameters().segments, 200u);
    ASSERT_TRUE(t.waitForIdle(runTimeout));
    EXPECT_EQ(t.runsStarted(), 2);
    EXPECT_EQ(t.run_no.load(), 4);
    const SnapshotPtr s = t.latest();
    EXPECT_EQ(s->fiber.size(), 200u);
    EXPECT_EQ(s->parameters.r0, 63.0);
    EXPECT_EQ(s->run_no, 4);
    EXPECT_EQ(t.result_ready.load(), 2);
}

TEST(TaperThreadProtocol, EachPublicationIsTakenTwiceThenNothing)
{
    TaperThread t;
    EXPECT_EQ(t.takeNewSnapshot(), nullptr);  // nothing published yet
    EXPECT_EQ(t.result_ready.load(), 0);
    SimulationParameters p = defaults();
    p.steps = 100;
    t.restart(p);
    ASSERT_TRUE(t.waitForIdle(runTimeout));
    const SnapshotPtr final = t.latest();
    ASSERT_NE(final, nullptr);
    EXPECT_EQ(t.takeNewSnapshot(), final);
    EXPECT_EQ(t.result_ready.load(), 1);
    EXPECT_EQ(t.takeNewSnapshot(), final);
    EXPECT_EQ(t.result_ready.load(), 0);
    EXPECT_EQ(t.takeNewSnapshot(), nullptr);
    EXPECT_EQ(t.result_ready.load(), 0);
}

TEST(TaperThreadProtocol, CountAboveCapacityPublishesNothing)
{
    TaperThread t;
    SimulationParameters p = defaults();
    p.segments = 66001;
    t.restart(p);
    ASSERT_TRUE(t.waitForIdle(runTimeout));
    EXPECT_EQ(t.run_no.load(), 1);
    EXPECT_EQ(t.result_ready.load(), 0);
    EXPECT_EQ(t.runsStarted(), 0);
    EXPECT_EQ(t.latest(), nullptr);

    // The worker waits for the next request, which brings a valid count.
    p.segments = 66000;
    p.steps = 100;
    t.restart(p);
    ASSERT_TRUE(t.waitForIdle(runTimeout));
    EXPECT_EQ(t.runsStarted(), 1);
    EXPECT_EQ(t.latest()->fiber.size(), 66000u);
}

TEST(TaperThreadProtocol, StopEndsALongRunBeforeItsNextPass)
{
    TaperThread t(TaperSimulation::Engine::reference);  // some 20 s for the whole run
    t.restart(longRun());
    waitUntilRunning(t, 1);
    t.stop();  // waits for the pass in progress only
    EXPECT_TRUE(t.isFinished());
    EXPECT_TRUE(t.idle());
    ASSERT_NE(t.latest(), nullptr);
    EXPECT_FALSE(t.latest()->complete);
    EXPECT_EQ(t.finishedSnapshot(), nullptr);  // the draw did not end

    // A stopped worker stays stopped.
    const std::uint64_t serial = t.latest()->serial;
    t.restart(defaults());
    EXPECT_EQ(t.request_no.load(), 1);
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(t.runsStarted(), 1);
    EXPECT_EQ(t.latest()->serial, serial);
}

TEST(TaperThreadProtocol, SnapshotOutlivesTheThread)
{
    SnapshotPtr kept;
    {
        TaperThread t;
        SimulationParameters p = defaults();
        p.steps = 100;
        t.restart(p);
        ASSERT_TRUE(t.waitForIdle(runTimeout));
        kept = t.latest();
    }
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->complete);
    EXPECT_EQ(kept->fiber.size(), 1000u);
}

// The window's traffic at full speed: the GUI restarts the worker a thousand
// times with changing parameters while it draws 65000 segments; a reader
// takes snapshots, checks that each one's figures belong to its profile and
// r0, takes new ones as the tick does, and hands some snapshots to a third thread
// (as the optics will), which drops them last.
TEST(TaperThreadRace, RestartsReadersAndHandOffShareOnlyThroughTheProtocol)
{
    TaperThread t;
    std::atomic<bool> done{false};
    std::atomic<int> mismatched{0};
    std::atomic<std::uint64_t> looks{0};

    auto check = [&](const ProfileSnapshot& s) {
        ProfileSnapshot copy = s;
        copy.updateFigures();
        if (s.fiber.size() != s.parameters.segments
            || !(copy.figures.taper_length == s.figures.taper_length
                 || (std::isnan(copy.figures.taper_length) && std::isnan(s.figures.taper_length))))
            mismatched.fetch_add(1);
    };
    SnapshotHandOff handOff(check);
    std::thread reader([&] {
        while (!done.load()) {
            if (SnapshotPtr s = t.latest()) {
                check(*s);
                if (looks.load() % 16 == 0)
                    handOff.give(std::move(s));
            }
            if (SnapshotPtr taken = t.takeNewSnapshot())  // the window's tick
                check(*taken);
            looks.fetch_add(1);
        }
    });

    SimulationParameters p = longRun();
    for (int i = 0; i < 1000; ++i) {
        p.laserpower = 2 + 0.001 * i;
        p.r0 = 40 + i % 50;
        t.restart(p);
        if (i % 100 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const SimulationParameters last = defaults();
    t.restart(last);
    ASSERT_TRUE(t.waitForIdle(runTimeout));
    done.store(true);
    reader.join();
    handOff.stop();

    EXPECT_GT(looks.load(), 0u);
    EXPECT_EQ(mismatched.load(), 0);
    EXPECT_EQ(t.run_no.load(), t.request_no.load());
    const SnapshotPtr s = t.latest();
    ASSERT_EQ(s->fiber.size(), 1000u);
    EXPECT_EQ(s->peak_temp, runSimulation(last).peak_temp_k);
}

}  // namespace
