// The transmission trace's threads: rows that depend on their own profile
// only, mode tables over bands of radius built once whoever asks first, the
// bounded hand-over from the draw, which neither a stop nor a failure may
// leave a thread waiting on, and the rows reported as they become final.
#include "optics/BoundedQueue.h"
#include "optics/TransmissionRun.h"

#include "DrawnTapers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace taper;

namespace {

double transmissionFrom(const TaperPath& path, BandedModeTables& tables,
                        ModeModel model = TransmissionOptions{}.model)
{
    const auto range = std::minmax_element(path.radius_um.begin(), path.radius_um.end());
    TransmissionOptions o;
    o.model = model;
    return computeTransmission(path, *tables.source(*range.first, *range.second), o).fundamental;
}

}  // namespace

// Two traces of one draw give the same rows to the last bit, and every row
// is what its profile gives on its own, from tables nobody else has used,
// the thinnest profile first: a row depends on nothing the two threads did
// before it or beside it. The last row is the final figure.
TEST(TransmissionTraceThreads, RowsDependOnTheirOwnProfileOnly)
{
    const SimulationParameters p = steepDraw();
    const FiberOptics fiber = initialOptics();
    const TransmissionTrace a = transmissionTrace(p, fiber, {}, 24);
    const TransmissionTrace b = transmissionTrace(p, fiber, {}, 24);
    ASSERT_EQ(a.points.size(), 24u);
    ASSERT_EQ(b.points.size(), a.points.size());
    std::vector<std::uint64_t> passes;
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_EQ(a.points[i].transmission, b.points[i].transmission) << "row " << i;
        passes.push_back(a.points[i].pass);
    }
    const std::vector<std::vector<Segment>> profiles = profilesAfter(p, passes);
    ASSERT_EQ(profiles.size(), passes.size());
    BandedModeTables alone(ModeSolver(fiber, p.r0, TransmissionOptions{}.model), 5);
    for (std::size_t i = profiles.size() - 1; i-- > 0;)
        EXPECT_EQ(transmissionFrom(wholeTaper(profiles[i]), alone), a.points[i].transmission)
            << "row " << i;
    EXPECT_EQ(a.points.back().transmission,
              computeTransmission(profiles.back(), fiber, p.r0).fundamental);
    EXPECT_LT(a.points.back().transmission, 0.999);  // the rows differ from 1
}

// Bands of radius against one table over the whole range, on profiles
// along the draw: the transmissions agree within 1e-7, the tables' own
// promise (each meets the same tolerances, 1e-10 in the indices), and each
// band is built once when two threads ask for the same bands at the same
// time.
TEST(TransmissionTraceThreads, BandedTablesAgreeWithOneTableOverTheWholeRange)
{
    const SimulationParameters p = steepDraw();
    const FiberOptics fiber = initialOptics();
    const std::vector<std::vector<Segment>> profiles = profilesAfter(p, {40, 160, 280, 400});
    std::vector<TaperPath> paths;
    double lo = p.r0;
    for (const auto& profile : profiles) {
        paths.push_back(wholeTaper(profile));
        lo = std::min(lo,
                      *std::min_element(paths.back().radius_um.begin(), paths.back().radius_um.end()));
    }
    // The scalar model's tables: the interface values compared below are
    // theirs (the bands are cut alike for either model).
    constexpr ModeModel model = ModeModel::scalar;
    const CoupledModeTable whole = transmissionTable(fiber, p.r0, 5, lo, p.r0, nullptr, model);
    TransmissionOptions o;
    o.model = model;

    BandedModeTables bands(ModeSolver(fiber, p.r0, model), 5);
    std::vector<double> first(paths.size()), second(paths.size());
    auto walkAll = [&](std::vector<double>& out) {
        for (std::size_t i = 0; i < paths.size(); ++i)
            out[i] = transmissionFrom(paths[i], bands, model);
    };
    std::thread helper(walkAll, std::ref(second));
    walkAll(first);
    helper.join();
    const int expectedBands =
        static_cast<int>(std::ceil(std::log(p.r0 / lo) / BandedModeTables::defaultBandWidth));
    EXPECT_EQ(bands.bandsBuilt(), expectedBands);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(first[i], second[i]) << "profile " << i;
        EXPECT_NEAR(first[i], computeTransmission(paths[i], whole, o).fundamental, 1e-7) << "profile " << i;
    }
    EXPECT_LT(first.back(), 0.999);

    // The modes themselves, across band edges.
    const std::unique_ptr<ModeSource> banded = bands.source(lo, p.r0);
    std::size_t hintA = 0, hintB = 0;
    ModeValues a, b;
    for (double r = lo; r <= p.r0; r *= 1.0137) {
        banded->at(r, a, hintA);
        whole.at(r, b, hintB);
        for (int m = 0; m < 5; ++m) {
            EXPECT_NEAR(a.nEff[m], b.nEff[m], 2e-10) << r << " um, mode " << m;
            EXPECT_NEAR(a.field[1][m], b.field[1][m],
                        2e-6 * std::max(std::fabs(b.field[0][m]), b.field[1][m]))
                << r << " um, mode " << m;
        }
    }
}

// The producer never gets more than the capacity ahead of the consumer,
// and the items arrive in order.
TEST(TransmissionTraceThreads, QueueHoldsAtMostItsCapacity)
{
    BoundedQueue<int> queue(2);
    std::atomic<int> pushed{0};
    std::thread producer([&] {
        for (int i = 0; i < 10; ++i) {
            queue.push(i);
            ++pushed;
        }
        queue.close();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it run ahead if it can
    EXPECT_LE(pushed.load(), 2);
    std::vector<int> taken;
    while (const std::optional<int> item = queue.pop())
        taken.push_back(*item);
    producer.join();
    std::vector<int> expected(10);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(taken, expected);
}

// Closing lets the consumers take what is queued; abandoning drops it; both
// wake a producer waiting on a full queue and a consumer on an empty one.
TEST(TransmissionTraceThreads, EndingTheQueueWakesEveryWaiter)
{
    BoundedQueue<int> full(1);
    ASSERT_TRUE(full.push(1));
    std::thread producer([&] { EXPECT_FALSE(full.push(2)); });
    BoundedQueue<int> empty(1);
    std::thread consumer([&] { EXPECT_FALSE(empty.pop().has_value()); });
    full.abandon();
    empty.close();
    producer.join();
    consumer.join();
    EXPECT_FALSE(full.pop().has_value());

    BoundedQueue<int> closed(3);
    closed.push(1);
    closed.push(2);
    closed.close();
    EXPECT_FALSE(closed.push(3));
    EXPECT_EQ(closed.pop(), 1);
    EXPECT_EQ(closed.pop(), 2);
    EXPECT_FALSE(closed.pop().has_value());
}

// With far more traced passes than the hand-over holds: a stop during the
// draw ends the rows at the last pass drawn, and a transmission that fails
// ends the trace with its error; neither leaves the draw or a thread
// waiting.
TEST(TransmissionTraceThreads, StopAndFailureEndTheTrace)
{
    const SimulationParameters p = steepDraw();
    const FiberOptics fiber = initialOptics();
    std::atomic<bool> stop{false};
    RunOptions run;
    run.stop = &stop;
    run.onPass = [&](std::uint64_t done) {
        if (done == 150)
            stop = true;
    };
    const TransmissionTrace stopped = transmissionTrace(p, fiber, {}, 400, run);
    EXPECT_FALSE(stopped.draw.completed);
    ASSERT_FALSE(stopped.points.empty());
    EXPECT_EQ(stopped.points.back().pass, 150u);
    for (const TransmissionTracePoint& row : stopped.points)
        EXPECT_TRUE(row.transmission > 0.9 && row.transmission <= 1) << "pass " << row.pass;

    TransmissionOptions bad;
    bad.flatRunBudget = -1;  // every walk throws
    try {
        transmissionTrace(p, fiber, bad, 400);
        ADD_FAILURE() << "a failing transmission must end the trace";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("flat-run budget"), std::string::npos) << e.what();
    }
}

namespace {

bool sameRow(const TransmissionTracePoint& a, const TransmissionTracePoint& b)
{
    return a.pass == b.pass && a.extrusion_um == b.extrusion_um && a.elongation_um == b.elongation_um
           && a.waist_radius_um == b.waist_radius_um && a.transmission == b.transmission
           && a.loss_db == b.loss_db;
}

// The rows a trace reports, and the threads it reported them on.
struct Reported {
    std::mutex lock;
    std::vector<TransmissionTracePoint> rows;  // guarded by lock
    bool onCaller = false;                     // guarded by lock
    std::thread::id caller = std::this_thread::get_id();

    TraceRowReport report()
    {
        return [this](const TransmissionTracePoint& row) {
            std::lock_guard guard(lock);
            rows.push_back(row);
            onCaller = onCaller || std::this_thread::get_id() == caller;
        };
    }
};

}  // namespace

// Each row is reported once, in pass order, as the returned row, from the
// trace's own threads: for a whole draw (far more rows than the hand-over
// holds, so the two threads finish them out of order) and for one stopped
// half-way. A report that throws ends the trace with its exception and no
// row is reported after it.
TEST(TransmissionTraceThreads, RowsAreReportedInOrderOnceFinal)
{
    const SimulationParameters p = steepDraw();
    const FiberOptics fiber = initialOptics();
    for (const std::uint64_t stopAt : {std::uint64_t(0), std::uint64_t(150)}) {
        SCOPED_TRACE(stopAt);
        std::atomic<bool> stop{false};
        RunOptions run;
        run.stop = &stop;
        run.onPass = [&](std::uint64_t done) {
            if (done == stopAt)
                stop = true;
        };
        Reported reported;
        const TransmissionTrace trace = transmissionTrace(p, fiber, {}, 400, run, reported.report());
        std::lock_guard guard(reported.lock);
        EXPECT_FALSE(reported.onCaller);
        ASSERT_FALSE(trace.points.empty());
        if (stopAt)
            EXPECT_EQ(trace.points.back().pass, stopAt);
        else
            EXPECT_EQ(trace.points.size(), 400u);
        ASSERT_EQ(reported.rows.size(), trace.points.size());
        for (std::size_t i = 0; i < trace.points.size(); ++i)
            EXPECT_TRUE(sameRow(reported.rows[i], trace.points[i])) << "row " << i;
    }

    std::atomic<int> calls{0};
    const TraceRowReport failing = [&](const TransmissionTracePoint&) {
        if (calls.fetch_add(1) == 9)
            throw std::invalid_argument("the tenth row is refused");
    };
    try {
        transmissionTrace(p, fiber, {}, 400, {}, failing);
        ADD_FAILURE() << "a report that throws must end the trace";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "the tenth row is refused");
    }
    EXPECT_EQ(calls.load(), 10);
}
