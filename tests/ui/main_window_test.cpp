// The controller: its state after construction, the result tick (labels,
// result_ready 2 -> 1 -> 0, countdown), restarts on every change, the
// figures of a snapshot shown with its own parameters, the default run's
// figures on screen, the About window and the teardown under a running
// worker.

#include "ResultLabels.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/RenderArea.h"
#include "ui/TaperThread.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QSplashScreen>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <memory>

using namespace taper;

namespace {

// Default run, once complete: the figures the labels must show.
const QString defaultLength = QStringLiteral("20034 [um]");
const QString defaultRadius = QStringLiteral("38.2 [um]");
const QString defaultAngle = QStringLiteral("7.59 [mrad]");
const QString defaultTemperature = QStringLiteral("1754 [C]");

constexpr int runTimeoutMs = 60000;  // generous: debug and sanitizer builds

void tick(MainWindow& w)
{
    QVERIFY(QMetaObject::invokeMethod(&w, "anim", Qt::DirectConnection));
}

bool runComplete(MainWindow& w)
{
    return w.thread->idle() && w.thread->run_no.load() == w.thread->request_no.load();
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void stateAfterConstruction();
    void metaObjectListsSixPrivateSlots();
    void tickShowsResultsTwiceThenLeavesThemAlone();
    void changeAfterRunStartsThreadAtOnce();
    void figuresComeWithTheirSnapshotsParameters();
    void visibleWindowShowsDefaultRun();
    void aboutShowsOneSplashWindow();
    void closingStopsRunningWorker();
};

void MainWindowTest::stateAfterConstruction()
{
    MainWindow w;
    QCOMPARE(w.thread->request_no.load(), 1);
    QVERIFY(w.thread->isRunning());  // started
    QCOMPARE(w.splash_countdown, 5);
    QCOMPARE(w.thread->parameters().segments, 1000u);
    QVERIFY(!w.render_area->snapshot());  // handed over by the first tick
    QCOMPARE(resultLabelTexts(w), QStringList(4, QStringLiteral("N/A")));
    QVERIFY(!w.isVisible());
    QVERIFY(!w.about_splash);
}

void MainWindowTest::metaObjectListsSixPrivateSlots()
{
    const QMetaObject& mo = MainWindow::staticMetaObject;
    QCOMPARE(QByteArray(mo.className()), QByteArray("taper::MainWindow"));
    QStringList slotNames;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        QCOMPARE(m.methodType(), QMetaMethod::Slot);
        QCOMPARE(m.access(), QMetaMethod::Private);
        QCOMPARE(m.parameterCount(), 0);
        slotNames << QString::fromLatin1(m.methodSignature());
    }
    QCOMPARE(slotNames,
             (QStringList{"on_actionQuit_triggered()", "on_actionAbout_Quorvane_triggered()",
                          "redraw_slot()", "anim()", "params_updated()", "splash_destroyed()"}));
    QCOMPARE(mo.propertyCount(), mo.propertyOffset());
    QCOMPARE(mo.enumeratorCount(), mo.enumeratorOffset());
}

void MainWindowTest::tickShowsResultsTwiceThenLeavesThemAlone()
{
    MainWindow w;  // hidden, as during the start-up splash
    QTRY_VERIFY_WITH_TIMEOUT(runComplete(w), runTimeoutMs);
    TaperThread& t = *w.thread;
    const SnapshotPtr final = t.latest();
    QVERIFY(final && final->complete);

    // No events are processed between the ticks below, so the window's own
    // timer chain cannot interfere.
    t.result_ready.store(2);
    const int countdown = w.splash_countdown;
    tick(w);
    QCOMPARE(int(t.result_ready.load()), 1);
    QCOMPARE(resultLabelTexts(w),
             (QStringList{defaultLength, defaultRadius, defaultAngle, defaultTemperature}));
    QCOMPARE(w.render_area->snapshot(), final);  // profile handed to the view
    QCOMPARE(w.splash_countdown, std::max(countdown - 1, 0));

    tick(w);
    QCOMPARE(int(t.result_ready.load()), 0);
    QCOMPARE(resultLabelTexts(w),
             (QStringList{defaultLength, defaultRadius, defaultAngle, defaultTemperature}));
    QCOMPARE(w.splash_countdown, std::max(countdown - 2, 0));

    // Nothing new: labels and view stay, the countdown still runs, and no
    // run starts.
    const MainWindowForm& f = *w.form;
    for (QLabel* label : {f.result_length, f.result_diameter, f.result_angle, f.result_maxtemp})
        label->setText(QStringLiteral("kept"));
    w.render_area->setSnapshot(nullptr);
    const int runs = t.runsStarted();
    tick(w);
    QCOMPARE(int(t.result_ready.load()), 0);
    QCOMPARE(resultLabelTexts(w), QStringList(4, QStringLiteral("kept")));
    QVERIFY(!w.render_area->snapshot());
    QCOMPARE(w.splash_countdown, std::max(countdown - 3, 0));
    QCOMPARE(t.runsStarted(), runs);
    QCOMPARE(t.run_no.load(), t.request_no.load());
}

void MainWindowTest::changeAfterRunStartsThreadAtOnce()
{
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(runComplete(w), runTimeoutMs);
    const int runs = w.thread->runsStarted();
    w.form->laserpower->setValue(3.5);
    QCOMPARE(resultLabelTexts(w), QStringList(4, QStringLiteral("N/A")));
    // Spin without processing events: the change itself started the run,
    // not a later tick.
    QDeadlineTimer deadline(runTimeoutMs);
    while (w.thread->runsStarted() == runs && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(w.thread->runsStarted(), runs + 1);
    QCOMPARE(w.thread->parameters().laserpower, 3.5);
    QTRY_VERIFY_WITH_TIMEOUT(runComplete(w), runTimeoutMs);
    QCOMPARE(w.thread->latest()->parameters.laserpower, 3.5);
}

void MainWindowTest::figuresComeWithTheirSnapshotsParameters()
{
    // The newest snapshot is of r0 = 63 while the form already says 125 (the
    // worker is stopped, so the change starts no run): the tick must show
    // that snapshot's figures for its own r0. Taken with r0 = 125, every
    // segment would count as thinned, and the length would read twice the
    // half fiber, about 33974 um.
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(runComplete(w), runTimeoutMs);
    w.thread->stop();
    w.form->r0->setValue(125);
    QCOMPARE(w.form->result_length->text(), QStringLiteral("N/A"));
    w.thread->result_ready.store(2);
    for (int i = 0; i < 2; ++i) {
        tick(w);
        QCOMPARE(resultLabelTexts(w),
                 (QStringList{defaultLength, defaultRadius, defaultAngle, defaultTemperature}));
        QCOMPARE(w.render_area->snapshot()->parameters.r0, 63.0);
    }
}

void MainWindowTest::visibleWindowShowsDefaultRun()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE_WITH_TIMEOUT(
        resultLabelTexts(w),
        (QStringList{defaultLength, defaultRadius, defaultAngle, defaultTemperature}), runTimeoutMs);
    // The figures behind the labels, from the snapshot the view paints.
    const SnapshotPtr s = w.render_area->snapshot();
    QVERIFY(s);
    QVERIFY2(std::abs(s->figures.fiber_length - 16987) < 1,
             qPrintable(QString::number(s->figures.fiber_length)));
    QVERIFY2(std::abs(s->figures.waist_diameter - 76.50) < 0.01,
             qPrintable(QString::number(s->figures.waist_diameter)));
}

void MainWindowTest::aboutShowsOneSplashWindow()
{
    MainWindow w;
    auto splashes = [] {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            count += qobject_cast<QSplashScreen*>(top) != nullptr;
        return count;
    };
    const int before = splashes();
    w.form->actionAbout_Quorvane->trigger();
    QPointer<QSplashScreen> splash = w.about_splash;
    QVERIFY(splash);
    QVERIFY(splash->isVisible());
    QCOMPARE(splash->pixmap().size(), QSize(750, 562));
    QVERIFY(!splash->parentWidget());

    splash->hide();  // as a click on it would
    w.form->actionAbout_Quorvane->trigger();
    QCOMPARE(w.about_splash, splash.data());
    QVERIFY(splash->isVisible());
    QCOMPARE(splashes(), before + 1);

    QVERIFY(QMetaObject::invokeMethod(&w, "splash_destroyed", Qt::DirectConnection));
    QVERIFY(!w.about_splash);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!splash);
    // Nothing left to hand over: a second call does nothing.
    QVERIFY(QMetaObject::invokeMethod(&w, "splash_destroyed", Qt::DirectConnection));
}

void MainWindowTest::closingStopsRunningWorker()
{
    auto w = std::make_unique<MainWindow>();
    std::atomic<bool> finished{false};
    connect(
        w->thread.get(), &QThread::finished, w->thread.get(), [&finished] { finished = true; },
        Qt::DirectConnection);
    // The longest run the form allows.
    w->form->segments->setValue(65000);
    w->form->steps->setValue(10000);
    QTRY_VERIFY_WITH_TIMEOUT(w->thread->run_no.load() == w->thread->request_no.load()
                                 && w->thread->isRunning(),
                             runTimeoutMs);
    finished = false;
    w.reset();  // must stop the worker first, not tear down under it
    QVERIFY(finished);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
