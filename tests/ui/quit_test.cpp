// Quit in the middle of the longest run the form allows ends the process
// with status 0, and the worker has stopped by the time exit() runs the
// process's exit handlers and static destructors. Each case runs the window
// in a child process (this executable with --quit-child), since Quit ends
// the process it runs in.

#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/TaperThread.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSpinBox>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

using namespace taper;

namespace {

constexpr int childTimeoutMs = 120000;
constexpr int workerStillRunning = 4;
constexpr int quitReturned = 3;

MainWindow* childWindow = nullptr;

// Registered after the window exists, so exit() runs it before any static
// destructor: a worker still running here would run on into them.
void checkWorkerStopped()
{
    if (childWindow && childWindow->thread && childWindow->thread->isRunning()) {
        std::fputs("quit_test child: worker still running at exit\n", stderr);
        std::_Exit(workerStillRunning);
    }
}

int runChild(int argc, char* argv[], const QByteArray& how)
{
    QApplication app(argc, argv);
    MainWindow w;
    childWindow = &w;
    std::atexit(checkWorkerStopped);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 10;
    w.form->segments->setValue(65000);
    w.form->steps->setValue(10000);
    TaperThread& t = *w.thread;
    QDeadlineTimer underWay(childTimeoutMs);
    while (!(t.run_no.load() == t.request_no.load() && t.isRunning() && t.runsStarted() >= 2)
           && !underWay.hasExpired())
        QTest::qWait(5);
    QTest::qWait(300);  // a few passes into the run, with ticks and paints
    if (!t.isRunning())
        return 11;

    if (how == "action") {
        w.form->actionQuit->trigger();
    } else {
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            return 12;
        QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    }
    std::fputs("quit_test child: Quit returned\n", stderr);
    return quitReturned;
}

}  // namespace

class QuitTest : public QObject {
    Q_OBJECT

private slots:
    void quitDuringLongRunExitsZero_data();
    void quitDuringLongRunExitsZero();
};

void QuitTest::quitDuringLongRunExitsZero_data()
{
    QTest::addColumn<QString>("how");
    // Repeated: the stop has to win against a pass in progress every time.
    for (int i = 1; i <= 3; ++i)
        QTest::addRow("menu action %d", i) << QStringLiteral("action");
    for (int i = 1; i <= 2; ++i)
        QTest::addRow("Ctrl+Q %d", i) << QStringLiteral("shortcut");
}

void QuitTest::quitDuringLongRunExitsZero()
{
    QFETCH(QString, how);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--quit-child"), how});
    QVERIFY(child.waitForStarted());
    const bool done = child.waitForFinished(childTimeoutMs);
    if (!done)
        child.kill();
    QVERIFY2(done, "the child did not end");
    const QByteArray output = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, output.constData());
    QVERIFY2(child.exitCode() == 0, qPrintable(QStringLiteral("exit code %1: %2")
                                                   .arg(child.exitCode())
                                                   .arg(QString::fromLocal8Bit(output))));
}

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--quit-child") == 0)
        return runChild(argc, argv, argv[2]);
    QCoreApplication app(argc, argv);
    QuitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "quit_test.moc"
