// The real window, shown offscreen, driven through many parameter changes
// while the worker draws: the view paints and the tick reads results while
// the worker publishes snapshots and restarts runs. Built again with
// ThreadSanitizer, which must find no race; here it checks that the last
// request always wins and that the window settles on the right figures; and
// with the optics dock open (and hidden and shown again), whose workers compute
// from the snapshots as they come and trace the pull beside it, that its trace
// is the last pull's whole trace, ending on its finished figure.

#include "ResultLabels.h"
#include "sim/SimulationRun.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/OpticsDock.h"
#include "ui/RenderArea.h"
#include "ui/TaperThread.h"
#include "ui/ViewMenu.h"
#include "ui/WindowSettings.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QtTest>

#include <random>

using namespace taper;

namespace {

constexpr int settleTimeoutMs = 300000;  // sanitizer builds run the draw many times slower

// A fixed sequence of choices, the same every run.
class Choices {
public:
    explicit Choices(unsigned seed) : random(seed) { }
    int operator()(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }

private:
    std::mt19937 random;
};

}  // namespace

class WindowConcurrencyTest : public QObject {
    Q_OBJECT

private slots:
    // The dock's state is remembered: each test starts without it.
    void init() { windowSettings().clear(); }
    void changesWhileDrawingSettleOnLastRequest();
    void opticsDockTracesTheLastPull();
};

void WindowConcurrencyTest::changesWhileDrawingSettleOnLastRequest()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MainWindowForm& f = *w.form;
    TaperThread& t = *w.thread;

    Choices pick(20240611);
    const int segmentChoices[] = {100, 700, 1000, 4000, 20000, 65000};
    const int stepChoices[] = {100, 300, 1000, 10000};
    const double powerChoices[] = {1.5, 2.0, 3.0, 4.5};
    const int radiusChoices[] = {30, 63, 125};

    for (int i = 0; i < 200; ++i) {  // some 4 s: several ticks
        const int before = t.request_no.load();
        switch (pick(4)) {
        case 0:
            f.segments->setValue(segmentChoices[pick(6)]);
            break;
        case 1:
            f.steps->setValue(stepChoices[pick(4)]);
            break;
        case 2:
            f.laserpower->setValue(powerChoices[pick(4)]);
            break;
        default:
            f.r0->setValue(radiusChoices[pick(3)]);
            break;
        }
        QVERIFY(t.request_no.load() - before <= 1);
        QCOMPARE(t.parameters().segments, std::uint32_t(f.segments->value()));
        // Paint at once, or let the worker and the window's own ticks run
        // for a moment. (Calling the tick directly would arm a second
        // timer chain each time, and bunched ticks with no paint between
        // them drain result_ready before the last profile's figures show.)
        if (pick(2) == 0)
            w.render_area->repaint();
        else
            QTest::qWait(pick(40));
    }

    // Back to the form's initial values: the last request must win and the
    // window must show the default run's figures.
    f.segments->setValue(1000);
    f.steps->setValue(1000);
    f.laserpower->setValue(3.0);
    f.r0->setValue(63);
    QTRY_VERIFY_WITH_TIMEOUT(t.idle() && t.run_no.load() == t.request_no.load(), settleTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(resultLabelTexts(w),
                              (QStringList{QStringLiteral("20034 [um]"), QStringLiteral("38.2 [um]"),
                                           QStringLiteral("7.59 [mrad]"), QStringLiteral("1754 [C]")}),
                              settleTimeoutMs);
}

void WindowConcurrencyTest::opticsDockTracesTheLastPull()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MainWindowForm& f = *w.form;
    TaperThread& t = *w.thread;
    f.segments->setValue(4000);
    f.steps->setValue(3000);
    w.view_menu->actionOptics->setChecked(true);
    OpticsDock& dock = *w.view_menu->opticsDock();

    // Restarts, optics changes and the dock hidden and shown while the pull
    // runs, the dock's worker computes from its snapshots (and stops its
    // comparison draws) and its trace draws the pull again (and is stopped
    // and started afresh).
    Choices pick(20251217);
    const double powerChoices[] = {2.5, 3.0, 3.5};
    const double outsideChoices[] = {1.0, 1.33};
    auto* outside = dock.findChild<QDoubleSpinBox*>(QStringLiteral("n-outside"));
    for (int i = 0; i < 16; ++i) {
        switch (pick(4)) {
        case 0:
            outside->setValue(outsideChoices[pick(2)]);
            break;
        case 1:
            dock.setVisible(!dock.isVisible());
            break;
        default:
            f.laserpower->setValue(powerChoices[pick(3)]);
            break;
        }
        QTest::qWait(100 + pick(600));
    }
    dock.setVisible(true);

    // The trace: the last run's with the last optics, every traced pass of
    // it, the last its finished profile's figure.
    const auto finished = [&] {
        const auto& figures = dock.figures();
        return figures && figures->input.snapshot->complete
               && figures->input.snapshot->run_no == t.request_no.load()
               && figures->input.fiber.nOutside == outside->value() && figures->transmission;
    };
    QTRY_VERIFY_WITH_TIMEOUT(finished(), settleTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(dock.traceEnded(), settleTimeoutMs);
    QCOMPARE(dock.traceError(), QString());
    const auto trace = dock.trace();
    const std::vector<std::uint64_t> passes = tracePasses(expectedPasses(t.parameters()), defaultTracePoints);
    QCOMPARE(trace.size(), passes.size());
    for (std::size_t i = 0; i < trace.size(); ++i)
        QCOMPARE(trace[i].pass, passes[i]);
    QCOMPARE(trace.back().transmission, dock.figures()->transmission->fundamental);
}

QTEST_MAIN(WindowConcurrencyTest)
#include "window_concurrency_test.moc"
