// The snapshot exchange between the worker and its readers: a snapshot a
// reader holds is never rewritten, readers that hold every buffer make the
// writer skip (or grow when it must publish), snapshots outlive the
// exchange, and threads hand snapshots around without a race (run again
// under ThreadSanitizer). And what a snapshot records of a simulation.

#include "SimTestSupport.h"
#include "SnapshotHandOff.h"
#include "sim/ProfileExchange.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Fills every segment with the publication's number, so a reader can tell
// a torn or rewritten snapshot from an intact one.
void publishNumbered(ProfileExchange& exchange, std::uint32_t n, bool grow = false)
{
    ProfileSnapshot* s = exchange.writeBuffer(grow);
    ASSERT_NE(s, nullptr);
    const double mark = static_cast<double>(s->serial + 1000);  // differs from the buffer's last use
    s->fiber.assign(n, Segment{mark, mark, mark});
    s->peak_temp = mark;
    exchange.publish();
}

bool intact(const ProfileSnapshot& s)
{
    for (const Segment& seg : s.fiber)
        if (seg.radius != s.peak_temp || seg.length != s.peak_temp || seg.temperature != s.peak_temp)
            return false;
    return true;
}

TEST(ProfileExchange, HeldSnapshotsAreNeverRewritten)
{
    ProfileExchange exchange(100);
    EXPECT_EQ(exchange.latest(), nullptr);
    publishNumbered(exchange, 100);
    const SnapshotPtr first = exchange.latest();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->serial, 1u);
    const double mark = first->peak_temp;

    for (int i = 0; i < 20; ++i)
        publishNumbered(exchange, 50);
    EXPECT_EQ(exchange.latest()->serial, 21u);
    EXPECT_EQ(first->serial, 1u);
    EXPECT_EQ(first->fiber.size(), 100u);
    EXPECT_EQ(first->peak_temp, mark);
    EXPECT_TRUE(intact(*first));
}

TEST(ProfileExchange, ReadersHoldingEveryBufferMakeTheWriterSkipOrGrow)
{
    ProfileExchange exchange(10);
    std::vector<SnapshotPtr> held;
    for (int i = 0; i < ProfileExchange::initialBuffers; ++i) {
        publishNumbered(exchange, 10);
        held.push_back(exchange.latest());
    }
    // Every buffer is with a reader: an ordinary publication is skipped...
    EXPECT_EQ(exchange.writeBuffer(false), nullptr);
    // ...one that must not be makes a new buffer.
    publishNumbered(exchange, 10, true);
    EXPECT_EQ(exchange.latest()->serial, std::uint64_t(ProfileExchange::initialBuffers + 1));
    for (const SnapshotPtr& s : held)
        EXPECT_TRUE(intact(*s));

    // Let go of them: the writer has spares again.
    held.clear();
    EXPECT_NE(exchange.writeBuffer(false), nullptr);
}

TEST(ProfileExchange, SnapshotOutlivesTheExchange)
{
    SnapshotPtr kept;
    {
        ProfileExchange exchange(10);
        publishNumbered(exchange, 10);
        publishNumbered(exchange, 10);
        kept = exchange.latest();
    }
    // The sanitizer builds catch a snapshot freed with its exchange.
    EXPECT_EQ(kept->serial, 2u);
    EXPECT_TRUE(intact(*kept));
}

TEST(ProfileSnapshot, RecordsParametersProfileFiguresAndPeakTemperature)
{
    SimulationParameters p = defaults();
    p.segments = 300;
    p.steps = 100;
    TaperSimulation sim;
    sim.params = p;
    ASSERT_TRUE(sim.init_fiber());
    sim.draw_fiber();

    ProfileSnapshot s;
    s.record(sim, 7, true);
    EXPECT_EQ(s.parameters.segments, 300u);
    EXPECT_EQ(s.parameters.r0, p.r0);
    EXPECT_EQ(s.parameters.laserpower, p.laserpower);
    EXPECT_EQ(s.run_no, 7);
    EXPECT_TRUE(s.complete);
    EXPECT_EQ(s.peak_temp, sim.peak_temp);
    ASSERT_EQ(s.fiber.size(), 300u);
    for (std::uint32_t i = 0; i < 300; ++i) {
        ASSERT_EQ(s.fiber[i].radius, sim.radius()[i]) << i;
        ASSERT_EQ(s.fiber[i].length, sim.length()[i]) << i;
    }
    ProfileFigures expected;
    computeProfileFigures(s.fiber.data(), 300, p.r0, expected);
    EXPECT_EQ(s.figures.taper_length, expected.taper_length);
    EXPECT_EQ(s.figures.waist_diameter, expected.waist_diameter);
    EXPECT_EQ(s.figures.steepest_angle, expected.steepest_angle);
    EXPECT_EQ(s.figures.fiber_length, expected.fiber_length);

    // The figures of the snapshot's own r0: every segment is thinner than
    // half the radius twice as large, so all of the half fiber counts.
    s.parameters.r0 = 2 * p.r0;
    s.updateFigures();
    EXPECT_EQ(s.figures.taper_length, 2 * expected.fiber_length);

    // No segments: the figures are unknown, not zero.
    s.fiber.clear();
    s.updateFigures();
    EXPECT_TRUE(std::isnan(s.figures.taper_length));
    EXPECT_TRUE(std::isnan(s.figures.waist_diameter));
}

// One writer publishing as fast as it can; two readers take snapshots,
// check them, keep some for a while and hand them to a third thread, which
// drops them last: buffers return to the spares from every thread.
TEST(ProfileExchangeRace, WriterReadersAndHandOffShareOnlyThroughSnapshots)
{
    ProfileExchange exchange(1000);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    SnapshotHandOff handOff([&](const ProfileSnapshot& s) {
        if (!intact(s))
            torn.fetch_add(1);
    });

    auto reader = [&] {
        std::vector<SnapshotPtr> kept;
        while (!done.load()) {
            SnapshotPtr s = exchange.latest();
            if (!s)
                continue;
            if (!intact(*s))
                torn.fetch_add(1);
            kept.push_back(std::move(s));
            if (kept.size() == 3) {
                handOff.give(std::move(kept.front()));
                kept.erase(kept.begin());
            }
        }
    };
    std::thread r1(reader), r2(reader);

    for (int i = 0; i < 20000; ++i) {
        ProfileSnapshot* s = exchange.writeBuffer(i % 100 == 0);
        if (!s)
            continue;  // every buffer held: skipped, as the worker does
        const double mark = static_cast<double>(i);
        s->fiber.assign(1 + i % 1000, Segment{mark, mark, mark});
        s->peak_temp = mark;
        exchange.publish();
    }
    done.store(true);
    r1.join();
    r2.join();
    handOff.stop();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(exchange.latest()->serial, 0u);
}

}  // namespace
