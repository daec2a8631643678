// The controller: its state after construction, the result tick (labels,
// result_ready 2 -> 1 -> 0, countdown, restarts), the default run's figures
// on screen, the About window and the teardown under a running worker.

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
    return w.thread->isFinished() && w.thread->run_no.load() == w.thread->request_no.load();
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void stateAfterConstruction();
    void metaObjectListsSixPrivateSlots();
    void tickShowsResultsTwiceThenLeavesThemAlone();
    void changeAfterRunStartsThreadAtOnce();
    void visibleWindowShowsDefaultRun();
    void aboutShowsOneSplashWindow();
    void closingStopsRunningWorker();
};

void MainWindowTest::stateAfterConstruction()
{
    MainWindow w;
    QCOMPARE(w.thread->request_no.load(), 1);
    QVERIFY(w.thread->isRunning() || w.thread->isFinished());  // started
    QCOMPARE(w.splash_countdown, 5);
    QCOMPARE(w.render_area->segment_count, 1000u);
    QCOMPARE(w.render_area->profile, &w.thread->fiber());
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
    std::atomic<int> starts{0};
    connect(
        &t, &QThread::started, &t, [&starts] { ++starts; }, Qt::DirectConnection);

    // No events are processed between the ticks below, so the window's own
    // timer chain cannot interfere.
    t.result_ready.store(2);
    w.render_area->segment_count = 0;
    const int countdown = w.splash_countdown;
    tick(w);
    QCOMPARE(int(t.result_ready.load()), 1);
    QCOMPARE(w.render_area->segment_count, 1000u);  // profile handed to the view
    QCOMPARE(w.render_area->r0, 63.0);
    QCOMPARE(w.splash_countdown, std::max(countdown - 1, 0));

    tick(w);  // shows the figures of the profile the first tick handed over
    QCOMPARE(int(t.result_ready.load()), 0);
    QCOMPARE(resultLabelTexts(w),
             (QStringList{defaultLength, defaultRadius, defaultAngle, defaultTemperature}));
    QCOMPARE(w.splash_countdown, std::max(countdown - 2, 0));

    // Nothing new: labels and view stay, the countdown still runs, and a
    // finished thread is started again.
    const MainWindowForm& f = *w.form;
    for (QLabel* label : {f.result_length, f.result_diameter, f.result_angle, f.result_maxtemp})
        label->setText(QStringLiteral("kept"));
    w.render_area->segment_count = 7;
    QTRY_VERIFY(t.isFinished());
    const int startsBefore = starts.load();
    tick(w);
    QCOMPARE(int(t.result_ready.load()), 0);
    QCOMPARE(resultLabelTexts(w), QStringList(4, QStringLiteral("kept")));
    QCOMPARE(w.render_area->segment_count, 7u);
    QCOMPARE(w.splash_countdown, std::max(countdown - 3, 0));
    // Spin without processing events: only that tick can have started it.
    QDeadlineTimer deadline(runTimeoutMs);
    while (starts.load() == startsBefore && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(starts.load(), startsBefore + 1);
    // A start with no new request lays out no fiber.
    QCOMPARE(t.run_no.load(), t.request_no.load());
}

void MainWindowTest::changeAfterRunStartsThreadAtOnce()
{
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(runComplete(w), runTimeoutMs);
    const int runs = w.thread->runsStarted();
    w.form->laserpower->setValue(3.5);
    QVERIFY(!w.thread->isFinished());  // started by the change itself, not a later tick
    QTRY_COMPARE_WITH_TIMEOUT(w.thread->runsStarted(), runs + 1, runTimeoutMs);
    QCOMPARE(w.thread->parameters().laserpower, 3.5);
}

void MainWindowTest::visibleWindowShowsDefaultRun()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE_WITH_TIMEOUT(
        resultLabelTexts(w),
        (QStringList{defaultLength, defaultRadius, defaultAngle, defaultTemperature}), runTimeoutMs);
    // The figures behind the labels, from the view's own paint.
    QVERIFY2(std::abs(w.render_area->fiber_length - 16987) < 1,
             qPrintable(QString::number(w.render_area->fiber_length)));
    QVERIFY2(std::abs(w.render_area->waist_diameter - 76.50) < 0.01,
             qPrintable(QString::number(w.render_area->waist_diameter)));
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
