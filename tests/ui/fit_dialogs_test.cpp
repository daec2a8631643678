// Tools > Calibrate... and Design...: the values Apply puts into the boxes
// are taper-sim's --fit and --design rounded values for the same start (with
// a transmission target also the segments and steps its figure was decided
// at), and the simulation restarts once; Save recipe... writes --recipe's
// bytes; the design's refusals are taper-sim's; Cancel
// ends a running fit within moments and changes nothing; Quit (Ctrl+Q in
// the dialog) during a fit ends the program with status 0 at once (in a
// child process, as Quit ends the program it runs in).

#include "WindowTestSupport.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "text/ParameterFile.h"
#include "ui/CalibrateDialog.h"
#include "ui/DesignDialog.h"
#include "ui/EditMenu.h"
#include "ui/FileActions.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/OpticsDock.h"
#include "ui/TaperThread.h"
#include "ui/ToolsMenu.h"
#include "ui/ViewMenu.h"
#include "text/ResultText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <cstdio>
#include <memory>

using namespace taper;

namespace {

constexpr int fitTimeoutMs = 300000;
const QString measured = QStringLiteral(TAPER_SOURCE_DIR "/docs/measured-profile.csv");

// The line of taper-sim's output that starts with caption, without its newline.
QString lineOf(const QByteArray& out, const QString& caption)
{
    for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n')))
        if (line.startsWith(caption))
            return line;
    return {};
}

// The options of one of taper-sim's fit lines ("Fitted values: --L0 7.92...
// --x0 11.96", "Rounded to the window's decimals: ... (RMS ...)") as name ->
// value; the numbers are shortest round-trip text, so they read back exactly.
QMap<QString, double> lineValues(const QByteArray& out, const QString& caption)
{
    QMap<QString, double> values;
    const QString text = QString::fromUtf8(out);
    const QRegularExpressionMatch line =
        QRegularExpression(QRegularExpression::escape(caption) + QStringLiteral(": ([^(\n]*)"))
            .match(text);
    const QRegularExpression option(QStringLiteral("--(\\S+) (\\S+)"));
    for (auto it = option.globalMatch(line.captured(1)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        values[m.captured(1)] = m.captured(2).toDouble();
    }
    return values;
}

// Checks the fit's full values and the boxes after Apply against taper-sim's
// two lines.
void compareWithTaperSim(const FitResult& fit, const FormValues& boxes, FormValues start,
                         const QByteArray& out)
{
    const QMap<QString, double> fitted = lineValues(out, QStringLiteral("Fitted values"));
    const QMap<QString, double> rounded =
        lineValues(out, QStringLiteral("Rounded to the window's decimals"));
    QCOMPARE(fitted.keys(), rounded.keys());
    QCOMPARE(qsizetype(fit.bounds.size()), fitted.size());
    for (auto it = rounded.begin(); it != rounded.end(); ++it) {
        const int i = parameterIndex(it.key().toStdString());
        QCOMPARE(fit.values[i], fitted[it.key()]);
        start[i] = it.value();
    }
    QCOMPARE(boxes, start);
}

FormValues smallValues()
{
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 200;
    v[parameterAt("steps")] = 200;
    return v;
}

constexpr int childTimeoutMs = 120000;
constexpr int fitNotRunning = 4;
constexpr int quitIgnored = 5;
constexpr int slowTeardown = 6;

// The child: Quit by Ctrl+Q in the calibration dialog while its fit runs.
int quitDuringFit(int argc, char* argv[])
{
    QApplication app(argc, argv);
    auto* w = new MainWindow;
    w->show();
    CalibrateDialog* d = w->tools_menu->calibrateDialog();
    d->show();
    d->measuredFile->setText(measured);
    QString error;
    if (!d->startFit(error))
        return 10;
    QTest::qWait(500);
    if (!d->fitRunning())
        return fitNotRunning;
    d->activateWindow();
    if (!QTest::qWaitForWindowActive(d))
        return 11;
    QTimer::singleShot(0, d, [d] { QTest::keyClick(d, Qt::Key_Q, Qt::ControlModifier); });
    QTimer::singleShot(childTimeoutMs / 2, &app, [] { QCoreApplication::exit(quitIgnored); });
    const int status = app.exec();
    QElapsedTimer teardown;
    teardown.start();
    delete w;  // the dialog's fit stops within a pass
    if (teardown.elapsed() > 10000) {
        std::fputs("fit_dialogs_test child: the fit held the window for more than 10 s\n", stderr);
        return slowTeardown;
    }
    return status;
}

}  // namespace

class FitDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void toolsMenu();
    void calibrationAppliesTaperSimsRoundedValues();
    void designAppliesTaperSimsRoundedValues_data();
    void designAppliesTaperSimsRoundedValues();
    void cancelEndsARunningFit_data();
    void cancelEndsARunningFit();
    void badFieldsAreRefused();
    void designRefusalsAreTaperSims_data();
    void designRefusalsAreTaperSims();
    void designedTableHeatsTheDraw();
    void calibrationToTheMeasuredTrace();
    void quitDuringAFitExitsZero();

private:
    bool waitForFit(FitDialog& d);
    // After Apply: the boxes hold the values the dialog drew, the window's
    // results and the dock's figures are those it reported, and its exact
    // parameters make taper-sim draw the unrounded fit.
    // exactByTaperSim: Save exact parameters... is checked against
    // taper-sim --params, which draws by the polynomial.
    void appliedIsReported(FitDialog& d, bool exactByTaperSim = true);
    // The small values put into the boxes and saved as a parameters file
    // for taper-sim (named name, in dir); empty after a failure.
    QString smallStart(const QString& name);

    QTemporaryDir dir;
    QTemporaryDir config;
    std::unique_ptr<MainWindow> window;
};

void FitDialogsTest::initTestCase()
{
    QVERIFY(dir.isValid() && config.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
}

void FitDialogsTest::init()
{
    window = std::make_unique<MainWindow>();
}

void FitDialogsTest::cleanup()
{
    window.reset();
}

bool FitDialogsTest::waitForFit(FitDialog& d)
{
    QSignalSpy ended(&d, &FitDialog::fitEnded);
    return ended.wait(fitTimeoutMs) || !ended.isEmpty();
}

QString FitDialogsTest::smallStart(const QString& name)
{
    window->applyValues(smallValues());
    const QString params = dir.filePath(name);
    QString error;
    if (!window->file_actions->saveParameters(params, error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    return params;
}

void FitDialogsTest::appliedIsReported(FitDialog& d, bool exactByTaperSim)
{
    QVERIFY(d.appliedCheck());
    const AppliedCheck& check = *d.appliedCheck();
    QCOMPARE(window->form->values(), check.values);
    const TaperThread& t = *window->thread;
    QTRY_VERIFY_WITH_TIMEOUT(t.latest() && t.latest()->complete && t.latest()->run_no == t.request_no.load()
                                 && t.result_ready.load() == 0,
                             fitTimeoutMs);
    const MainWindowForm& f = *window->form;
    const QString shows = QStringLiteral("After Apply the window shows: Total length %1, Minimum radius %2, "
                                         "Steepest (half) angle %3, Peak temperature %4\n")
                              .arg(f.result_length->text(), f.result_diameter->text(),
                                   f.result_angle->text(), f.result_maxtemp->text());
    QVERIFY2(d.report->toPlainText().contains(shows), qPrintable(shows + d.report->toPlainText()));

    window->show();
    window->view_menu->actionOptics->trigger();
    const OpticsDock& dock = *window->view_menu->opticsDock();
    const auto finished = [&] {
        const auto& fig = dock.figures();
        return fig && fig->input.snapshot->run_no == t.request_no.load() && fig->compared;
    };
    QTRY_VERIFY_WITH_TIMEOUT(finished(), fitTimeoutMs);
    QVERIFY(dock.figures()->transmission && check.optics.transmission);
    QCOMPARE(dock.figures()->transmission->fundamental, check.optics.transmission->fundamental);
    QCOMPARE(dock.figures()->resolutionError, check.optics.resolutionError);
    QCOMPARE(dock.figures()->adiabaticity->summary.worstRatio, check.optics.adiabaticity->summary.worstRatio);
    if (!exactByTaperSim)
        return;

    const QString exact = dir.filePath(QStringLiteral("exact.json"));
    QString error;
    QVERIFY2(d.saveExactParameters(exact, error), qPrintable(error));
    QByteArray out;
    QCOMPARE(taperSim({"--params", exact}, &out), 0);
    // The unrounded values, with the rest as Apply sets them.
    FormValues unrounded = check.values;
    for (const FitBounds& b : d.fitResult()->bounds)
        unrounded[b.index] = d.fitResult()->values[b.index];
    const SimulationResult best = runSimulation(toSimulation(unrounded));
    QCOMPARE(lineOf(out, QStringLiteral("Total length: ")),
             QStringLiteral("Total length: ") + QString::fromStdString(resulttext::taperLength(best.figures.taper_length)));
    QCOMPARE(lineOf(out, QStringLiteral("Minimum radius: ")),
             QStringLiteral("Minimum radius: ")
                 + QString::fromStdString(resulttext::minimumRadius(best.figures.waist_diameter)));
}

void FitDialogsTest::toolsMenu()
{
    const QList<QAction*> menus = window->form->menuBar->actions();
    QCOMPARE(menus.indexOf(window->tools_menu->menuTools->menuAction()),
             menus.size() - 2);  // before Help
    QCOMPARE(window->tools_menu->menuTools->actions(),
             (QList<QAction*>{window->tools_menu->actionCalibrate, window->tools_menu->actionDesign}));
    window->tools_menu->actionCalibrate->trigger();
    QVERIFY(window->tools_menu->calibrateDialog()->isVisible());
    QVERIFY(!window->tools_menu->calibrateDialog()->isModal());
    // Tooltips with unit and range from the parameter table.
    QCOMPARE(window->tools_menu->calibrateDialog()->fitted[parameterAt("x0")]->toolTip(),
             QStringLiteral("total taper extrusion [mm]; the window's range 0.01 to 1000 [mm]"));
    QVERIFY(!window->tools_menu->calibrateDialog()->fitted[parameterAt("segments")]);
}

void FitDialogsTest::calibrationAppliesTaperSimsRoundedValues()
{
    const QString params = smallStart(QStringLiteral("start.json"));
    QVERIFY(!params.isEmpty());
    QString error;

    CalibrateDialog& d = *window->tools_menu->calibrateDialog();
    d.measuredFile->setText(measured);
    QVERIFY2(d.startFit(error), qPrintable(error));
    QVERIFY(d.fitRunning());
    QVERIFY(waitForFit(d));
    QVERIFY(d.fitResult());
    QVERIFY(d.applyButton->isEnabled());

    const int requests = window->thread->request_no.load();
    QVERIFY2(d.apply(error), qPrintable(error));
    QCOMPARE(window->thread->request_no.load(), requests + 1);

    // The dialog lists the parameters in the table's order; the fit's path
    // depends on the order, so taper-sim is given the same.
    QByteArray out;
    QCOMPARE(taperSim({"--params", params, "--fit", "x0,L0,L1", "--to", measured}, &out), 0);
    compareWithTaperSim(*d.fitResult(), window->form->values(), smallValues(), out);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(window->thread->parameters().L0, 1000 * window->form->values()[parameterAt("L0")]);
    QVERIFY2(d.report->toPlainText().contains(QStringLiteral("Rounded to the window's decimals")),
             qPrintable(d.report->toPlainText()));
    appliedIsReported(d);
}

void FitDialogsTest::designAppliesTaperSimsRoundedValues_data()
{
    QTest::addColumn<int>("transition");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("spec");
    QTest::newRow("linear") << 0 << 5.0 << QStringLiteral("waist=20,length=10,angle=5");
    // Small enough to be fast: the factor 1 passes, decided at 1600 segments
    // and steps, and the rounded values reach the target too (at 0.8 they
    // miss it on the vector modes, and Apply sets a neighbour instead).
    QTest::newRow("transmission target")
        << 2 << 0.5 << QStringLiteral("waist=20,length=10,transmission=0.5");
}

void FitDialogsTest::designAppliesTaperSimsRoundedValues()
{
    QFETCH(int, transition);
    QFETCH(double, value);
    QFETCH(QString, spec);
    const QString params = smallStart(QStringLiteral("design.json"));
    QVERIFY(!params.isEmpty());
    QString error;

    DesignDialog& d = *window->tools_menu->designDialog();
    d.waist->setValue(20);
    d.length->setValue(10);
    d.transition->setCurrentIndex(transition);
    QDoubleSpinBox* field = transition == 0 ? d.angle : d.target;
    QVERIFY(field->isEnabled() && !d.factor->isEnabled());
    field->setValue(value);
    QCOMPARE(d.specText(), spec);
    QVERIFY2(d.startFit(error), qPrintable(error));
    QVERIFY(waitForFit(d));
    QVERIFY2(d.design(), qPrintable(d.report->toPlainText()));
    QCOMPARE(d.transmissionDesign() != nullptr, transition == 2);
    const QString recipe = dir.filePath(QStringLiteral("recipe.csv"));
    QCOMPARE(d.saveRecipe(recipe), QString());
    const int requests = window->thread->request_no.load();
    QVERIFY2(d.apply(error), qPrintable(error));
    QCOMPARE(window->thread->request_no.load(), requests + 1);

    const QString simRecipe = dir.filePath(QStringLiteral("sim-recipe.csv"));
    QByteArray out;
    QCOMPARE(taperSim({"--params", params, "--design", spec, "--recipe", simRecipe}, &out), 0);
    FormValues start = smallValues();
    if (transition == 2) {
        // taper-sim's report line, and the resolution its figure was decided
        // at, which Apply puts into the boxes too.
        const QString line = lineOf(out, QStringLiteral("Design for transmission: "));
        const QRegularExpressionMatch counts =
            QRegularExpression(QStringLiteral("\\((\\d+) segments, (\\d+) steps;")).match(line);
        QVERIFY2(counts.hasMatch(), qPrintable(line));
        QVERIFY2(d.report->toPlainText().contains(line + QLatin1Char('\n')),
                 qPrintable(d.report->toPlainText()));
        QVERIFY(d.report->toPlainText().contains(QStringLiteral("Apply also sets %1 segments and %2 steps")
                                                     .arg(counts.captured(1), counts.captured(2))));
        start[parameterAt("segments")] = counts.captured(1).toDouble();
        start[parameterAt("steps")] = counts.captured(2).toDouble();
    }
    compareWithTaperSim(*d.fitResult(), window->form->values(), start, out);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(window->thread->parameters().segments, std::uint32_t(start[parameterAt("segments")]));
    QCOMPARE(d.fitResult()->bounds.size(), std::size_t(7));
    QCOMPARE(readAll(recipe), readAll(simRecipe));
    QVERIFY(d.report->toPlainText().contains(QStringLiteral("Design waist diameter: ")));
    appliedIsReported(d);
}

void FitDialogsTest::cancelEndsARunningFit_data()
{
    QTest::addColumn<int>("transition");
    QTest::addColumn<bool>("small");
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("waitMs");
    // The default resolution: the fit would take minutes.
    QTest::newRow("adiabatic factor, in the fit") << 1 << false << 0.0 << 300;
    QTest::newRow("transmission target, in the fit") << 2 << false << 0.99 << 300;
    // The small draw's fit takes about a second; the factor 1 reaches about
    // 99.88 %, so a target that close is decided only at fine grids, whose
    // draws take minutes: the cancel most likely lands in a transmission's
    // draw.
    QTest::newRow("transmission target, in its figure") << 2 << true << 0.9988 << 4000;
}

void FitDialogsTest::cancelEndsARunningFit()
{
    QFETCH(int, transition);
    QFETCH(bool, small);
    QFETCH(double, target);
    QFETCH(int, waitMs);
    const FormValues start = small ? smallValues() : initialFormValues();
    window->applyValues(start);
    DesignDialog& d = *window->tools_menu->designDialog();
    d.transition->setCurrentIndex(transition);
    d.target->setValue(target);
    QString error;
    QVERIFY2(d.startFit(error), qPrintable(error));
    QVERIFY(d.cancelButton->isEnabled());
    QTest::qWait(waitMs);
    QVERIFY(d.fitRunning());
    QElapsedTimer clock;
    clock.start();
    d.cancelButton->click();
    QVERIFY(waitForFit(d));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!d.fitRunning());
    QVERIFY(!d.fitResult());
    QVERIFY(!d.applyButton->isEnabled());
    QVERIFY(d.fitButton->isEnabled());
    QVERIFY(d.report->toPlainText().startsWith(QStringLiteral("Cancelled")));
    QCOMPARE(window->form->values(), start);
    QVERIFY(d.progressBar->maximum() > 0);  // the bar no longer says work goes on
}

void FitDialogsTest::badFieldsAreRefused()
{
    CalibrateDialog& d = *window->tools_menu->calibrateDialog();
    QString error;
    d.measuredFile->setText(QString());
    QVERIFY(!d.startFit(error));
    QCOMPARE(error, QStringLiteral("Choose the measured profile first."));
    const QString bad = dir.filePath(QStringLiteral("diameters.csv"));
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("z_um,radius_um\n0,30\n100,126\n200,31\n");
    f.close();
    d.measuredFile->setText(bad);
    QVERIFY(!d.startFit(error));
    QVERIFY2(error.startsWith(bad + QStringLiteral(":3: ")), qPrintable(error));
    d.measuredFile->setText(measured);
    for (QCheckBox* box : d.fitted)
        if (box)
            box->setChecked(false);
    QVERIFY(!d.startFit(error));
    QCOMPARE(error, QStringLiteral("Choose at least one parameter to fit."));
    QVERIFY(!d.fitRunning());
    QVERIFY(!d.apply(error));
}

void FitDialogsTest::designRefusalsAreTaperSims_data()
{
    QTest::addColumn<int>("transition");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("spec");
    QTest::newRow("transmission 1") << 2 << 1.0 << QStringLiteral("waist=20,length=10,transmission=1");
    QTest::newRow("transmission 0") << 2 << 0.0 << QStringLiteral("waist=20,length=10,transmission=0");
}

// The dialog reads its fields as --design's text, so it refuses what
// taper-sim refuses, in the same words.
void FitDialogsTest::designRefusalsAreTaperSims()
{
    QFETCH(int, transition);
    QFETCH(double, value);
    QFETCH(QString, spec);
    DesignDialog& d = *window->tools_menu->designDialog();
    d.transition->setCurrentIndex(transition);
    d.target->setValue(value);
    QCOMPARE(d.specText(), spec);
    QString error;
    QVERIFY(!d.startFit(error));
    QVERIFY(!d.fitRunning());
    QByteArray err;
    QCOMPARE(taperSim({"--design", spec}, nullptr, &err), 2);
    QCOMPARE(QStringLiteral("taper-sim: --") + error + QLatin1Char('\n'), QString::fromUtf8(err));
}

// A design with program=table: Apply heats the draw by the solved table,
// which disables L0 .. L5; the window then draws what the core draws with
// that table, and the dialog's recipe is taper-sim's.
void FitDialogsTest::designedTableHeatsTheDraw()
{
    const QString params = smallStart(QStringLiteral("table.json"));
    QVERIFY(!params.isEmpty());
    DesignDialog& d = *window->tools_menu->designDialog();
    d.waist->setValue(20);
    d.length->setValue(10);
    d.transition->setCurrentIndex(0);
    d.angle->setValue(5);
    d.table->setChecked(true);
    QCOMPARE(d.specText(), QStringLiteral("waist=20,length=10,angle=5,program=table"));
    QString error;
    QVERIFY2(d.startFit(error), qPrintable(error));
    QVERIFY(waitForFit(d));
    QVERIFY2(d.design(), qPrintable(d.report->toPlainText()));
    const QString recipe = dir.filePath(QStringLiteral("table-recipe.csv"));
    const QString simRecipe = dir.filePath(QStringLiteral("table-sim-recipe.csv"));
    QCOMPARE(d.saveRecipe(recipe), QString());
    QCOMPARE(taperSim({"--params", params, "--design", d.specText(), "--recipe", simRecipe}), 0);
    QCOMPARE(readAll(recipe), readAll(simRecipe));
    // The exact parameters of a table design carry its table.
    const QString exact = dir.filePath(QStringLiteral("table-exact.json"));
    QVERIFY2(d.saveExactParameters(exact, error), qPrintable(error));
    FormValues exactValues = initialFormValues();
    OpticsValues exactOptics = initialOpticsValues();
    std::optional<HotZoneProgram> exactTable;
    readParameterFile(QFile::encodeName(exact).toStdString(), exactValues, exactOptics, {}, &exactTable);
    QVERIFY(exactTable && d.appliedHeat().table());
    QCOMPARE(exactTable->x_um, d.appliedHeat().table()->x_um);
    QCOMPARE(exactTable->hot_zone_um, d.appliedHeat().table()->hot_zone_um);

    QVERIFY2(d.apply(error), qPrintable(error));
    QVERIFY(window->heatProgram().replacesPolynomial());
    QCOMPARE(window->heatProgram().table(), d.appliedHeat().table());
    QVERIFY(!window->form->L0->isEnabled() && !window->form->L5->isEnabled());
    appliedIsReported(d, false);
    if (QTest::currentTestFailed())
        return;
    const SimulationResult core =
        runSimulation(DrawSpec(toSimulation(window->form->values()), window->heatProgram()));
    QCOMPARE(window->form->result_length->text(),
             QString::fromStdString(resulttext::taperLength(core.figures.taper_length)));
    // Undo puts the polynomial back in one step.
    window->edit_menu->history->undo();
    QVERIFY(!window->heatProgram().replacesPolynomial());
    QVERIFY(window->form->L0->isEnabled());
    QCOMPARE(window->form->values(), smallValues());
}

// Tools > Calibrate... offers the measured trace of the optics dock as the
// target: x0 of a pull is found again from its trace alone (as taper-sim
// --fit x0 --to-trace finds it), the misfit in cycles of the beats, with
// the waist the trace allows.
void FitDialogsTest::calibrationToTheMeasuredTrace()
{
    // Each draw of a trace fit is a whole pull's transmission: half the small
    // draw's segments and steps still give about 40 windows of its beats.
    FormValues truth = smallValues();
    truth[parameterAt("segments")] = 100;
    truth[parameterAt("steps")] = 100;
    truth[parameterAt("x0")] = 12;
    window->applyValues(truth);
    const QString params = dir.filePath(QStringLiteral("truth.json"));
    QString error;
    QVERIFY2(window->file_actions->saveParameters(params, error), qPrintable(error));
    QByteArray rows;
    QCOMPARE(taperSim({"--params", params, "--transmission-trace", "-"}, &rows), 0);
    // The photodiode's columns only: elongation and transmission.
    QByteArray measuredText = "elongation_um,transmission\n";
    const QList<QByteArray> lines = rows.trimmed().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].split(',');
        measuredText += cells[2] + ',' + cells[4] + '\n';
    }
    const QString trace = dir.filePath(QStringLiteral("pull-trace.csv"));
    QFile f(trace);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(measuredText) == measuredText.size());
    f.close();

    FormValues start = truth;
    start[parameterAt("x0")] = 11.5;
    window->applyValues(start);
    CalibrateDialog& d = *window->tools_menu->calibrateDialog();
    d.measuredFile->clear();
    for (QCheckBox* box : d.fitted)
        if (box)
            box->setChecked(box == d.fitted[parameterAt("x0")]);
    d.toTrace->setChecked(true);
    QVERIFY(!d.startFit(error));  // no trace open yet
    QCOMPARE(error, QStringLiteral("Open the measured trace first (File > Open measured trace...)."));

    QVERIFY2(window->file_actions->openMeasuredTrace(trace, MeasuredTraceOptions{}, error), qPrintable(error));
    QVERIFY2(d.startFit(error), qPrintable(error));
    QVERIFY(waitForFit(d));
    QVERIFY2(d.fitResult() && d.fitResult()->converged, qPrintable(d.report->toPlainText()));
    QVERIFY2(std::abs(d.fitResult()->values[parameterAt("x0")] - 12) < 0.02 * 12,
             qPrintable(d.report->toPlainText()));
    const QString report = d.report->toPlainText();
    QVERIFY2(report.contains(QStringLiteral("Waist from the trace: ")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral(" cycles, largest ")), qPrintable(report));
    QVERIFY2(d.apply(error), qPrintable(error));
    QCOMPARE(window->form->values()[parameterAt("x0")], d.fitResult()->rounded[parameterAt("x0")]);
}

void FitDialogsTest::quitDuringAFitExitsZero()
{
    const QString fault = childFault(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("--quit-during-fit")}, childTimeoutMs, config.path());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

int main(int argc, char* argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--quit-during-fit") == 0) {
        int count = 1;  // Qt sees only the program's name
        return quitDuringFit(count, argv);
    }
    QApplication app(argc, argv);
    FitDialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "fit_dialogs_test.moc"
