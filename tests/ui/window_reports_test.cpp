// What the window says beyond the form: the warnings of the draw in the
// status bar while they hold; Edit > Undo / Redo, one step per change of the
// parameters, and Reset to defaults; the optics dock opened at the window's
// first size and at full width cuts no text (the window grows for it, or it
// scrolls). Runs on an offscreen screen of 1920 x 1080 (the test's
// configuration file) so that the window has room to grow.

#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "ui/AppliedCheck.h"
#include "ui/EditMenu.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/ManualDialog.h"
#include "ui/OpticsDock.h"
#include "ui/TaperThread.h"
#include "ui/ViewMenu.h"
#include "ui/WindowSettings.h"

#include <QAction>
#include <QChartView>
#include <QDoubleSpinBox>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <memory>

using namespace taper;

namespace {

constexpr int runTimeoutMs = 120000;

FormValues smallValues()
{
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 200;
    v[parameterAt("steps")] = 200;
    return v;
}

// The draw of the values in the boxes has finished and a tick has shown it.
bool shownFinished(const MainWindow& w)
{
    const SnapshotPtr s = w.thread->latest();
    return s && s->complete && s->run_no == w.thread->request_no.load()
           && w.thread->result_ready.load() == 0;
}

// The scroll area the widget lies in, if any.
const QScrollArea* scrollAreaOf(const QWidget* w)
{
    for (const QObject* p = w->parent(); p; p = p->parent())
        if (const auto* area = qobject_cast<const QScrollArea*>(p))
            return area;
    return nullptr;
}

// Texts the window cuts short: a label narrower than its text, or a
// wrapped one too low for its lines; a label outside the window (or
// outside the dock's view while the dock cannot scroll to it); a chart's
// text Qt Charts ended in "..." for want of room.
QStringList cutTexts(const QMainWindow& window)
{
    QStringList cut;
    for (const QLabel* l : window.findChildren<QLabel*>()) {
        if (!l->isVisibleTo(&window) || l->text().isEmpty())
            continue;
        const QRect r = l->contentsRect();
        const bool short_ = l->wordWrap() ? l->heightForWidth(r.width()) > r.height()
                                          : l->sizeHint().width() > l->width();
        const QRect onWindow(l->mapTo(&window, QPoint(0, 0)), l->size());
        bool outside = !window.rect().contains(onWindow);
        if (const QScrollArea* area = scrollAreaOf(l)) {
            const QRect inView(l->mapTo(area->viewport(), QPoint(0, 0)), l->size());
            const bool scrolls = area->verticalScrollBar()->maximum() > 0;
            outside = !scrolls && !area->viewport()->rect().contains(inView);
        }
        if (short_ || outside)
            cut << QStringLiteral("%1 (%2)").arg(l->text(), l->objectName());
    }
    for (const QChartView* v : window.findChildren<QChartView*>()) {
        if (!v->isVisibleTo(&window) || !v->scene())
            continue;
        for (const QGraphicsItem* item : v->scene()->items()) {
            const auto* t = dynamic_cast<const QGraphicsTextItem*>(item);
            if (t && t->isVisible() && t->toPlainText().endsWith(QStringLiteral("...")))
                cut << t->toPlainText();
        }
    }
    return cut;
}

}  // namespace

class WindowReportsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void warningsShowWhileTheyHold();
    void undoRedoAndReset();
    void dockCutsNoText();
    void appliedCheckTriesRoundedNeighbours();
    void manualIsTheReadmesUserSections();

private:
    QTemporaryDir config;
    std::unique_ptr<MainWindow> window;
};

void WindowReportsTest::initTestCase()
{
    QVERIFY(config.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
}

void WindowReportsTest::init()
{
    windowSettings().clear();
    window = std::make_unique<MainWindow>();
}

void WindowReportsTest::cleanup()
{
    window.reset();
}

void WindowReportsTest::warningsShowWhileTheyHold()
{
    QStatusBar& bar = *window->form->statusBar;
    window->applyValues(smallValues());
    QTRY_VERIFY_WITH_TIMEOUT(shownFinished(*window), runTimeoutMs);
    QVERIFY(window->warnings().isEmpty());
    QVERIFY(bar.currentMessage().isEmpty());

    // 2 W leave the glass too stiff to draw.
    window->form->laserpower->setValue(2.0);
    QTRY_VERIFY_WITH_TIMEOUT(shownFinished(*window), runTimeoutMs);
    QTRY_VERIFY(bar.currentMessage().startsWith(QStringLiteral("Warning: the glass never softens")));
    QCOMPARE(window->warnings().size(), 1);
    // A menu's status tip clears the message; the next tick says it again.
    bar.clearMessage();
    QTRY_VERIFY(!bar.currentMessage().isEmpty());

    window->form->laserpower->setValue(3.0);  // no longer holds
    QTRY_VERIFY_WITH_TIMEOUT(shownFinished(*window), runTimeoutMs);
    QTRY_VERIFY(bar.currentMessage().isEmpty());
    QVERIFY(window->warnings().isEmpty());
}

void WindowReportsTest::undoRedoAndReset()
{
    EditMenu& edit = *window->edit_menu;
    QCOMPARE(edit.actionUndo->shortcut(), QKeySequence(QKeySequence::Undo));
    QCOMPARE(edit.actionRedo->shortcut(), QKeySequence(QKeySequence::Redo));
    QVERIFY(!edit.actionUndo->isEnabled());
    const FormValues initial = initialFormValues();

    // Keystrokes of one typed value are one step.
    window->show();
    QSpinBox& r0 = *window->form->r0;
    r0.setFocus();
    r0.selectAll();
    QTest::keyClicks(&r0, QStringLiteral("50"));
    QCOMPARE(r0.value(), 50);
    QCOMPARE(edit.history->count(), 1);
    // Apply (here: the values of a parameters file) is one step.
    FormValues applied = initial;
    applied[parameterAt("r0")] = 50;
    applied[parameterAt("x0")] = 12.5;
    applied[parameterAt("L1")] = 0.25;
    window->applyValues(applied);
    QCOMPARE(edit.history->count(), 2);

    const int requests = window->thread->request_no.load();
    edit.actionUndo->trigger();
    QCOMPARE(window->form->values()[parameterAt("x0")], initial[parameterAt("x0")]);
    QCOMPARE(r0.value(), 50);
    QCOMPARE(window->thread->request_no.load(), requests + 1);  // one restart
    edit.actionUndo->trigger();
    QCOMPARE(window->form->values(), initial);
    QVERIFY(!edit.actionUndo->isEnabled());
    edit.actionRedo->trigger();
    edit.actionRedo->trigger();
    QCOMPARE(window->form->values(), applied);
    QCOMPARE(window->thread->parameters().x0, 12500.0);

    // Reset is a step of its own, undone like any other.
    edit.actionReset->trigger();
    QCOMPARE(window->form->values(), initial);
    QCOMPARE(edit.history->count(), 3);
    edit.actionUndo->trigger();
    QCOMPARE(window->form->values(), applied);
    // A change after an undo drops the steps that were undone.
    window->form->laserpower->setValue(4.0);
    QVERIFY(!edit.actionRedo->isEnabled());
}

void WindowReportsTest::dockCutsNoText()
{
    // Where the window cuts nothing by itself, the dock must not make it.
    QVERIFY2(window->screen()->availableGeometry().width() >= 1600,
             "run with the test's offscreen screen configuration");
    window->applyValues(smallValues());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(shownFinished(*window), runTimeoutMs);
    const QSize first = window->size();
    window->view_menu->actionOptics->trigger();
    OpticsDock& dock = *window->view_menu->opticsDock();
    QSignalSpy figures(&dock, &OpticsDock::figuresShown);
    QVERIFY(figures.wait(runTimeoutMs));
    QTRY_VERIFY(window->width() > first.width());  // grown for the dock
    QTest::qWait(2 * OpticsDock::refreshMs);
    QVERIFY2(cutTexts(*window).isEmpty(), qPrintable(cutTexts(*window).join(QStringLiteral("; "))));
    // The screen has room: the figures' lines and the buttons below them
    // show without scrolling.
    QTRY_COMPARE(dock.scrolledHeight(), 0);

    window->resize(window->screen()->availableGeometry().size());
    QTest::qWait(2 * OpticsDock::refreshMs);
    QVERIFY2(cutTexts(*window).isEmpty(), qPrintable(cutTexts(*window).join(QStringLiteral("; "))));
}

void WindowReportsTest::appliedCheckTriesRoundedNeighbours()
{
    AppliedCheckRequest request;
    request.rounded = smallValues();
    request.fitted = {parameterAt("x0")};
    request.fiber = toOptics(initialOpticsValues());
    const auto check = [&request](std::optional<double> target) {
        request.target = target;
        return checkApplied(request, nullptr, [](int) {});
    };
    const auto transmission = [](const AppliedCheck& c) { return c.optics.transmission->fundamental; };
    // The figures are those of the values, drawn as the window draws them.
    const AppliedCheck rounded = check(std::nullopt);
    QVERIFY(rounded.optics.transmission && rounded.optics.compared);
    QCOMPARE(rounded.values, request.rounded);
    QCOMPARE(rounded.optics.input.snapshot->figures.taper_length,
             runSimulation(toSimulation(request.rounded)).figures.taper_length);

    // Reached by the rounded values: no neighbour is drawn.
    const AppliedCheck easy = check(transmission(rounded) - 0.01);
    QVERIFY(easy.meetsTarget);
    QCOMPARE(easy.neighboursTried, 0);

    // Between the rounded values' figure and a better neighbour's: that
    // neighbour, x0 one last digit up (tried first) or down.
    const FormValues base = request.rounded;
    std::optional<double> best;
    FormValues bestValues{};
    int tries = 0;
    for (const double step : {0.01, -0.01}) {
        ++tries;
        request.rounded = base;
        request.rounded[parameterAt("x0")] += step;
        const double t = transmission(check(std::nullopt));
        if (t > transmission(rounded)) {
            best = (t + transmission(rounded)) / 2;
            bestValues = request.rounded;
            break;
        }
    }
    request.rounded = base;
    QVERIFY2(best, "neither neighbour has a better figure");
    const AppliedCheck near = check(best);
    QVERIFY(near.meetsTarget);
    QCOMPARE(near.values, bestValues);
    QCOMPARE(near.neighboursTried, tries);
    QVERIFY(appliedCheckText(near).contains(QStringLiteral("a neighbour in the boxes' last digits")));

    // Out of reach: said plainly, and Apply keeps the rounded values.
    const AppliedCheck none = check(0.99999999);
    QVERIFY(!none.meetsTarget);
    QCOMPARE(none.neighboursTried, 2);
    QCOMPARE(none.values, base);
    QVERIFY(appliedCheckText(none).contains(QStringLiteral("The boxes cannot hold a design that reaches the target")));
}

void WindowReportsTest::manualIsTheReadmesUserSections()
{
    const QString manual = manualMarkdown();
    QVERIFY(manual.startsWith(QStringLiteral("# Taper calculator\n\nVersion 1.0\n")));
    for (const char* kept : {"## The desktop program", "## taper-sim", "## Design", "## Transmission", "## Python"})
        QVERIFY2(manual.contains(QLatin1String(kept)), kept);
    for (const char* left : {"## Install", "## Speed", "## Layout", "![", "### One table for every parameter"})
        QVERIFY2(!manual.contains(QLatin1String(left)), left);
    // A "#" line inside a code block is not a heading that ends a section.
    QVERIFY(manual.contains(QStringLiteral("# A parameter study: every combination")));
    QVERIFY(manual.contains(QStringLiteral("*(picture: The window after the default run)*")));

    window->show();
    QAction* entry = window->view_menu->actionManual;
    QCOMPARE(entry->shortcut(), QKeySequence(QKeySequence::HelpContents));
    entry->trigger();
    ManualDialog* shown = window->view_menu->manualDialog();
    QVERIFY(shown->isVisible());
    QVERIFY(shown->browser->toPlainText().contains(QStringLiteral("Version 1.0")));
    // The form's Help menu keeps its one entry.
    QCOMPARE(window->form->menuHelp->actions(), QList<QAction*>{window->form->actionAbout_Quorvane});
}

QTEST_MAIN(WindowReportsTest)
#include "window_reports_test.moc"
