// The window's background workers against the GUI thread, on small draws
// (these run again under ThreadSanitizer): the optics worker computes only
// the newest input and its figures are those of a direct computation; its
// destructor, and a new input, stop a comparison draw within a pass; the
// trace worker hands out the rows of its newest trace only, those of a
// direct trace, and a new input, stop() and its destructor end a long trace
// at once; a fit job reports progress, delivers its result after the join,
// and Cancel ends it early.

#include "fit/TargetProfile.h"
#include "sim/SimulationRun.h"
#include "ui/FitJob.h"
#include "ui/OpticsWorker.h"
#include "ui/TraceWorker.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace taper;

namespace {

SimulationParameters small(std::uint32_t segments, double steps, double x0_mm)
{
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = segments;
    v[parameterAt("steps")] = steps;
    v[parameterAt("x0")] = x0_mm;
    return toSimulation(v);
}

SnapshotPtr snapshotOf(const SimulationParameters& p)
{
    auto s = std::make_shared<ProfileSnapshot>();
    s->parameters = p;
    s->fiber = runSimulation(p).profile;
    s->complete = true;
    s->updateFigures();
    return s;
}

}  // namespace

class WindowWorkersTest : public QObject {
    Q_OBJECT

private slots:
    void opticsWorkerComputesTheNewestInput();
    void opticsWorkerStopsWithinAPass();
    void newInputEndsTheComparisonDraw();
    void traceWorkerHandsOutTheNewestTrace();
    void traceWorkerStopsATraceAtOnce();
    void fitJobReportsAndDelivers();
    void fitJobCancels();
};

void WindowWorkersTest::opticsWorkerComputesTheNewestInput()
{
    std::mutex lock;
    std::vector<std::shared_ptr<const OpticsFigures>> delivered;  // guarded by lock
    std::vector<SnapshotPtr> inputs;
    for (const double x0 : {8.0, 10.0, 12.0, 14.0})
        inputs.push_back(snapshotOf(small(150, 100, x0)));
    {
        OpticsWorker worker([&](std::shared_ptr<const OpticsFigures> f) {
            std::lock_guard guard(lock);
            delivered.push_back(std::move(f));
        });
        for (const SnapshotPtr& s : inputs)
            worker.submit({s, initialOptics(), ModeModel::scalar});
        QDeadlineTimer deadline(60000);
        while (worker.busy() && !deadline.hasExpired())
            QTest::qWait(10);
        QVERIFY(!worker.busy());
    }
    std::lock_guard guard(lock);
    QVERIFY(!delivered.empty() && delivered.size() <= inputs.size());
    const OpticsFigures& last = *delivered.back();
    QCOMPARE(last.input.snapshot, inputs.back());
    // The same as a computation on this thread.
    const OpticsFigures direct =
        computeOpticsFigures({inputs.back(), initialOptics(), ModeModel::scalar});
    QVERIFY(last.adiabaticity && last.transmission && last.compared);
    QCOMPARE(last.adiabaticity->summary.worstRatio, direct.adiabaticity->summary.worstRatio);
    QCOMPARE(last.transmission->fundamental, direct.transmission->fundamental);
    QCOMPARE(last.resolutionError, direct.resolutionError);
    QCOMPARE(last.comparedSegments, 300u);
    QCOMPARE(last.comparedSteps, 200.0);
}

void WindowWorkersTest::opticsWorkerStopsWithinAPass()
{
    // The comparison draw of a 32000-segment, 5000-step draw (doubled:
    // 64000 x 10000, near the table's limit) takes far longer than the wait
    // allowed here.
    SimulationParameters p = small(32000, 5000, 10);
    auto s = std::make_shared<ProfileSnapshot>();
    s->parameters = p;
    s->fiber = runSimulation(small(200, 100, 10)).profile;  // any profile will do
    s->complete = true;
    std::atomic<int> deliveries{0};
    QElapsedTimer clock;
    {
        OpticsWorker worker([&](std::shared_ptr<const OpticsFigures>) { deliveries.fetch_add(1); });
        worker.submit({s, initialOptics(), ModeModel::scalar});
        QTest::qWait(300);
        QVERIFY(worker.busy());
        clock.start();
    }
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(deliveries.load(), 0);  // a worker being destroyed delivers nothing
}

void WindowWorkersTest::newInputEndsTheComparisonDraw()
{
    // A finished draw whose comparison (64000 segments, 10000 steps) takes
    // tens of seconds; the restart's snapshot comes while it runs.
    SimulationParameters p = small(32000, 5000, 10);
    auto finished = std::make_shared<ProfileSnapshot>();
    finished->parameters = p;
    finished->fiber = runSimulation(small(200, 100, 10)).profile;  // any profile will do
    finished->complete = true;
    const SnapshotPtr restarted = snapshotOf(small(150, 100, 12));
    std::mutex lock;
    std::vector<std::shared_ptr<const OpticsFigures>> delivered;  // guarded by lock
    const auto count = [&] {
        std::lock_guard guard(lock);
        return delivered.size();
    };
    OpticsWorker worker([&](std::shared_ptr<const OpticsFigures> f) {
        std::lock_guard guard(lock);
        delivered.push_back(std::move(f));
    });
    worker.submit({finished, initialOptics(), ModeModel::scalar});
    // Long enough for the worker to take it (it wakes at once), far shorter
    // than its comparison.
    QTest::qWait(300);
    QCOMPARE(count(), std::size_t(0));
    worker.submit({restarted, initialOptics(), ModeModel::scalar});
    QTRY_COMPARE_WITH_TIMEOUT(count(), std::size_t(2), 60000);
    std::lock_guard guard(lock);
    // The old draw's figures without a resolution error, then the new ones
    // with theirs.
    QCOMPARE(delivered[0]->input.snapshot, SnapshotPtr(finished));
    QVERIFY(delivered[0]->transmission);
    QVERIFY(!delivered[0]->compared);
    QCOMPARE(delivered[1]->input.snapshot, restarted);
    QVERIFY(delivered[1]->compared);
}

void WindowWorkersTest::traceWorkerHandsOutTheNewestTrace()
{
    // A trace of a long pull (seconds), replaced while it runs by a small
    // one: only the small one's rows come out, as a direct trace gives them.
    const SimulationParameters big = small(20000, 10000, 10);
    const SimulationParameters p = small(300, 900, 10);
    TraceWorker worker;
    worker.start({big, initialOptics(), {}});
    QTest::qWait(300);
    QVERIFY(worker.busy());
    worker.start({p, initialOptics(), {}});
    std::vector<TransmissionTracePoint> rows;
    TraceWorker::Progress taken;
    QDeadlineTimer deadline(60000);
    while (!taken.ended && !deadline.hasExpired()) {
        QTest::qWait(5);
        taken = worker.take();
        rows.insert(rows.end(), taken.rows.begin(), taken.rows.end());
    }
    QVERIFY(taken.ended);
    QCOMPARE(QString::fromStdString(taken.error), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!worker.busy(), 10000);

    TransmissionOptions options;
    const TransmissionTrace direct = transmissionTrace(p, initialOptics(), options, defaultTracePoints);
    QCOMPARE(rows.size(), direct.points.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].pass, direct.points[i].pass);
        QCOMPARE(rows[i].elongation_um, direct.points[i].elongation_um);
        QCOMPARE(rows[i].transmission, direct.points[i].transmission);
    }
    QVERIFY(worker.take().rows.empty());  // each row handed out once
}

void WindowWorkersTest::traceWorkerStopsATraceAtOnce()
{
    // A trace of the longest pull the form allows; the waits allowed here
    // are far shorter than it.
    const SimulationParameters big = small(65000, 10000, 10);
    {
        TraceWorker worker;
        worker.start({big, initialOptics(), {}});
        QTest::qWait(300);
        QVERIFY(worker.busy());
        worker.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!worker.busy(), 5000);
        const TraceWorker::Progress dropped = worker.take();
        QVERIFY(dropped.rows.empty() && !dropped.ended);
    }
    QElapsedTimer clock;
    {
        TraceWorker worker;
        worker.start({big, initialOptics(), {}});
        QTest::qWait(300);
        QVERIFY(worker.busy());
        clock.start();
    }
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

void WindowWorkersTest::fitJobReportsAndDelivers()
{
    const FormValues truth = [] {
        FormValues v = initialFormValues();
        v[parameterAt("segments")] = 120;
        v[parameterAt("steps")] = 100;
        return v;
    }();
    const SimulationResult drawn = runSimulation(toSimulation(truth));
    TargetProfile target;
    double z = halfLength(drawn.profile.data(), std::uint32_t(drawn.profile.size()));
    for (const Segment& seg : drawn.profile) {
        z -= seg.length;
        target.z_um.insert(target.z_um.begin(), std::max(z, 0.0));
        target.radius_um.insert(target.radius_um.begin(), seg.radius);
    }
    FormValues start = truth;
    start[parameterAt("L0")] = 9;

    FitJob job;
    QSignalSpy progress(&job, &FitJob::progress);
    QSignalSpy finished(&job, &FitJob::finished);
    std::optional<FitResult> result;  // written on the job's thread, read after finished
    job.start([&](const FitOptions& o) {
        FitOptions fewer = o;
        fewer.starts = 2;
        result = fitProfile(target, start, {{"L0"}}, fewer);
    });
    QVERIFY(job.running());
    QVERIFY(finished.wait(120000));
    QVERIFY(!job.running());
    QVERIFY(!progress.isEmpty());
    QVERIFY(progress.back().at(0).toULongLong() > 0);
    QVERIFY(result);
    QVERIFY(!job.cancelled());
    // Towards the L0 that drew the target (its z are the segments' starts,
    // not the fit's midpoints, so not exactly there).
    QVERIFY2(std::abs(result->values[parameterAt("L0")] - 10) < 0.2,
             qPrintable(QString::number(result->values[parameterAt("L0")])));
}

void WindowWorkersTest::fitJobCancels()
{
    FitJob job;
    QSignalSpy finished(&job, &FitJob::finished);
    std::atomic<bool> sawStop{false};
    job.start([&](const FitOptions& o) {
        // Stands for a fit: runs until the stop flag says otherwise.
        while (!o.stop->load(std::memory_order_relaxed))
            QThread::msleep(1);
        sawStop.store(true);
    });
    QTest::qWait(200);
    QVERIFY(job.running());
    job.cancel();
    QVERIFY(finished.wait(10000));
    QVERIFY(job.cancelled());
    QVERIFY(sawStop.load());

    // Cancelled before its thread took it up, a fit may never run: it ends
    // all the same, and the job takes the next one.
    job.start([](const FitOptions&) { });
    job.cancel();
    QVERIFY(finished.wait(10000));
    QVERIFY(!job.running());
    std::atomic<bool> ran{false};
    job.start([&](const FitOptions& o) { ran.store(!o.stop->load()); });
    QVERIFY(!job.cancelled());
    QVERIFY(finished.wait(10000));
    QVERIFY(ran.load());
}

QTEST_GUILESS_MAIN(WindowWorkersTest)
#include "window_workers_test.moc"
