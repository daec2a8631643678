// Quit ends the program with status 0: in the middle of the longest run the
// form allows, from the menu action or by Ctrl+Q, the event loop returns
// with 0 and the worker has stopped by then; and during start-up's splash
// wait, before the event loop runs, the program returns 0 at once without
// showing its window. Each case runs in a child process (this executable
// with --quit-child), since Quit ends the program it runs in.

#include "WindowTestSupport.h"
#include "app/StartUp.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/TaperThread.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <cstdio>

using namespace taper;

namespace {

constexpr int childTimeoutMs = 120000;
constexpr int watchdogMs = 60000;
// The child's own failures; Quit itself must give 0.
constexpr int workerStillRunning = 4;
constexpr int quitIgnored = 5;
constexpr int windowShown = 6;

// Quit in the middle of a run, with the event loop running.
int quitDuringRun(int argc, char* argv[], const QByteArray& how)
{
    QApplication app(argc, argv);
    MainWindow w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 10;
    w.form->segments->setValue(65000);
    w.form->steps->setValue(10000);
    TaperThread& t = *w.thread;
    QDeadlineTimer underWay(childTimeoutMs);
    while (!(t.run_no.load() == t.request_no.load() && !t.idle() && t.runsStarted() >= 2)
           && !underWay.hasExpired())
        QTest::qWait(5);
    QTest::qWait(300);  // a few passes into the run, with ticks and paints
    if (t.idle())
        return 11;
    if (how == "shortcut") {
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            return 12;
        QTimer::singleShot(0, &w, [&w] { QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier); });
    } else {
        QTimer::singleShot(0, w.form->actionQuit, &QAction::trigger);
    }
    QTimer::singleShot(watchdogMs, &app, [] { QCoreApplication::exit(quitIgnored); });
    const int status = app.exec();
    if (t.isRunning()) {
        std::fputs("quit_test child: worker still running after the event loop\n", stderr);
        return workerStillRunning;
    }
    return status;
}

// Quit while start-up waits for the splash (the window is still hidden).
bool quitDuringSplash = false;
bool mainWindowShown = false;

class ShowProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<MainWindow*>(watched))
            mainWindowShown = true;
        return false;
    }
};

void armSplashQuit()
{
    if (!quitDuringSplash)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new ShowProbe(app));
    // The first tick comes after 1 s, the window after about 3 s.
    QTimer::singleShot(1500, app, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<MainWindow*>(top))
                w->form->actionQuit->trigger();
    });
    QTimer::singleShot(watchdogMs, app, [] { QCoreApplication::exit(quitIgnored); });
}

int quitDuringStartUp(int argc, char* argv[])
{
    quitDuringSplash = true;
    const int status = runDesktopProgram(argc, argv);
    if (mainWindowShown) {
        std::fputs("quit_test child: the window showed after Quit\n", stderr);
        return windowShown;
    }
    return status;
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(armSplashQuit)

class QuitTest : public QObject {
    Q_OBJECT

private slots:
    void quitExitsZero_data();
    void quitExitsZero();
};

void QuitTest::quitExitsZero_data()
{
    QTest::addColumn<QString>("how");
    // Repeated: the stop has to win against a pass in progress every time.
    for (int i = 1; i <= 3; ++i)
        QTest::addRow("menu action during a run %d", i) << QStringLiteral("action");
    for (int i = 1; i <= 2; ++i)
        QTest::addRow("Ctrl+Q during a run %d", i) << QStringLiteral("shortcut");
    QTest::addRow("menu action during the splash") << QStringLiteral("splash");
}

void QuitTest::quitExitsZero()
{
    QFETCH(QString, how);
    const QString fault = childFault(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("--quit-child"), how}, childTimeoutMs);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--quit-child") == 0) {
        const QByteArray how = argv[2];
        int count = 1;  // Qt sees only the program's name
        return how == "splash" ? quitDuringStartUp(count, argv) : quitDuringRun(count, argv, how);
    }
    QCoreApplication app(argc, argv);
    QuitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "quit_test.moc"
