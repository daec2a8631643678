// View > Optics: off at first and remembered; the dock's figures are
// taper-sim's --adiabaticity and --transmission figures for the same
// parameters and optics, exactly; a coarse grid is said plainly, with the
// counts to try; the plot saves as taper-sim draws it; the pull's trace
// is taper-sim's --transmission-trace, row for row, ends on the dock's
// figure, starts again for a restart or other optics, and says why when
// there is none.

#include "WindowTestSupport.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "text/NumberText.h"
#include "ui/EditMenu.h"
#include "ui/FileActions.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/OpticsDock.h"
#include "ui/TaperThread.h"
#include "ui/ViewMenu.h"
#include "ui/WindowSettings.h"

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <memory>

using namespace taper;

namespace {

constexpr int runTimeoutMs = 120000;

}  // namespace

class OpticsDockTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void offAtFirstAndRemembered();
    void figuresEqualTaperSims_data();
    void figuresEqualTaperSims();
    void coarseGridIsSaidPlainly();
    void measuredProfileShowsItsTransmission();
    void traceIsTaperSimsTrace();
    void traceErrorIsSaid();
    void opticsAreUndoSteps();
    void heatedTraceIsTaperSims();
    void measuredTraceIsCompared();

private:
    // The dock's figures once they are those of the finished draw of the
    // values in the boxes, compared at another resolution.
    const OpticsFigures* finishedFigures(OpticsDock& dock, double nOutside = 1,
                                         ModeModel model = ModeModel::vector);
    // The dock's trace once it has all its rows (or its error).
    bool traceEnded(OpticsDock& dock);
    // The window shown with values v in its boxes, and its optics dock open.
    OpticsDock& dockShowing(const FormValues& v);

    QTemporaryDir dir;
    QTemporaryDir config;
    std::unique_ptr<MainWindow> window;
};

void OpticsDockTest::initTestCase()
{
    QVERIFY(dir.isValid() && config.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
}

void OpticsDockTest::init()
{
    windowSettings().clear();
    window = std::make_unique<MainWindow>();
}

void OpticsDockTest::cleanup()
{
    window.reset();
}

const OpticsFigures* OpticsDockTest::finishedFigures(OpticsDock& dock, double nOutside, ModeModel model)
{
    const auto done = [&] {
        const auto& f = dock.figures();
        const TaperThread& t = *window->thread;
        return f && f->input.snapshot->complete && f->input.snapshot->run_no == t.request_no.load()
               && f->input.fiber.nOutside == nOutside && f->input.model == model
               && (f->compared || !f->transmission);
    };
    QDeadlineTimer deadline(runTimeoutMs);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(20);
    return done() ? dock.figures().get() : nullptr;
}

OpticsDock& OpticsDockTest::dockShowing(const FormValues& v)
{
    window->applyValues(v);
    window->show();
    window->view_menu->actionOptics->trigger();
    return *window->view_menu->opticsDock();
}

void OpticsDockTest::offAtFirstAndRemembered()
{
    ViewMenu& view = *window->view_menu;
    // File, Edit, View
    QCOMPARE(window->form->menuBar->actions().indexOf(view.menuView->menuAction()), 2);
    QVERIFY(!view.actionOptics->isChecked());
    QVERIFY(!view.opticsDock());  // none of its widgets until it is asked for
    QCOMPARE(view.actionOptics->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));

    window->show();
    view.actionOptics->trigger();
    QVERIFY(view.opticsDock() && view.opticsDock()->isVisible());

    window = std::make_unique<MainWindow>();
    QVERIFY(window->view_menu->actionOptics->isChecked());
    QVERIFY(window->view_menu->opticsDock());
    window->show();
    QVERIFY(window->view_menu->opticsDock()->isVisible());
    // The dock's own close button unticks the entry, for the next start too.
    window->view_menu->opticsDock()->close();
    QVERIFY(!window->view_menu->actionOptics->isChecked());
    window = std::make_unique<MainWindow>();
    QVERIFY(!window->view_menu->actionOptics->isChecked());
    QVERIFY(!window->view_menu->opticsDock());
}

void OpticsDockTest::figuresEqualTaperSims_data()
{
    QTest::addColumn<bool>("scalar");
    QTest::addColumn<double>("nOutside");
    QTest::newRow("vector modes in air") << false << 1.0;
    QTest::newRow("scalar modes in water") << true << 1.33;
}

void OpticsDockTest::figuresEqualTaperSims()
{
    QFETCH(bool, scalar);
    QFETCH(double, nOutside);
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 400;
    v[parameterAt("steps")] = 300;
    v[parameterAt("x0")] = 14;
    OpticsDock& dock = dockShowing(v);
    dock.findChild<QComboBox*>(QStringLiteral("modeModel"))->setCurrentIndex(scalar ? 1 : 0);
    dock.findChild<QDoubleSpinBox*>(QStringLiteral("n-outside"))->setValue(nOutside);
    const OpticsFigures* f =
        finishedFigures(dock, nOutside, scalar ? ModeModel::scalar : ModeModel::vector);
    QVERIFY(f && f->adiabaticity && f->transmission);

    const QString params = dir.filePath(QStringLiteral("p.json"));
    QString error;
    QVERIFY2(window->file_actions->saveParameters(params, error), qPrintable(error));
    QByteArray out;
    QCOMPARE(taperSim({"--params", params, "--json", "--mode-model", scalar ? "scalar" : "vector",
                       "--adiabaticity", dir.filePath(QStringLiteral("a.csv")), "--transmission",
                       dir.filePath(QStringLiteral("t.csv"))},
                      &out),
             0);
    const QJsonObject report = QJsonDocument::fromJson(out).object();
    const QJsonObject a = report[QStringLiteral("adiabaticity")].toObject();
    const QJsonObject t = report[QStringLiteral("transmission")].toObject();
    const AdiabaticitySummary& s = f->adiabaticity->summary;
    QCOMPARE(s.worstRatio, a[QStringLiteral("worst_ratio")].toDouble());
    QCOMPARE(s.worstRadius_um, a[QStringLiteral("radius_um")].toDouble());
    QCOMPARE(s.maxLocalAngle_mrad, a[QStringLiteral("max_local_angle_mrad")].toDouble());
    QCOMPARE(f->transmission->fundamental, t[QStringLiteral("fundamental")].toDouble());
    QCOMPARE(f->transmission->loss_db, t[QStringLiteral("loss_db")].toDouble());
    QCOMPARE(f->resolutionError, t[QStringLiteral("resolution_error")].toDouble());
    const QJsonObject compared = t[QStringLiteral("resolution_compared")].toObject();
    QCOMPARE(double(f->comparedSegments), compared[QStringLiteral("segments")].toDouble());
    QCOMPARE(f->comparedSteps, compared[QStringLiteral("steps")].toDouble());
    QVERIFY2(dock.transmissionText->text().startsWith(QStringLiteral("Transmission: ")),
             qPrintable(dock.transmissionText->text()));
    QVERIFY(dock.adiabaticityText->text().startsWith(QStringLiteral("Adiabaticity: worst ratio ")));

    // The plot as taper-sim draws it; its table, taper-sim's bytes.
    const QString png = dir.filePath(QStringLiteral("plot.png"));
    QCOMPARE(dock.savePlot(png), QString());
    QVERIFY(QFile(png).size() > 1000);
    const QString csv = dir.filePath(QStringLiteral("dock-a.csv"));
    QCOMPARE(dock.savePlot(csv), QString());
    QCOMPARE(readAll(csv), readAll(dir.filePath(QStringLiteral("a.csv"))));
}

void OpticsDockTest::coarseGridIsSaidPlainly()
{
    // A short, steep taper drawn on a coarse grid: its sawtooth couples the
    // higher modes, and the figure moves by far more than 0.1 % at twice
    // the resolution.
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 200;
    v[parameterAt("steps")] = 200;
    v[parameterAt("x0")] = 15;
    v[parameterAt("L0")] = 4;
    OpticsDock& dock = dockShowing(v);
    const OpticsFigures* f = finishedFigures(dock);
    QVERIFY(f && f->compared);
    QVERIFY2(f->resolutionError > 1e-3, qPrintable(QString::number(f->resolutionError)));
    const QString text = dock.transmissionText->text();
    QVERIFY2(text.contains(QStringLiteral("The grid is too coarse for this figure")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("estimated against the same draw at 400 segments and 400 steps")),
             qPrintable(text));
}

// File > Open measured profile... shows the taper's transmission in the
// dock, taper-sim --transmission-of's figure; a target that does not reach
// the untapered fiber gets the reason instead.
void OpticsDockTest::measuredProfileShowsItsTransmission()
{
    OpticsDock& dock = dockShowing(initialFormValues());
    const QString whole = dir.filePath(QStringLiteral("whole.csv"));
    QFile f(whole);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("z_um,radius_um\n0,63\n4000,20\n8000,63\n") > 0);
    f.close();
    QString error;
    QVERIFY2(window->file_actions->openMeasuredProfile(whole, error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(dock.measuredShown(), runTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!dock.measuredText->text().contains(QStringLiteral("computing")), 2000);
    QByteArray out;
    QCOMPARE(taperSim({"--transmission-of", whole}, &out), 0);
    const QString figure = QString::fromLatin1(out).section(QLatin1Char(' '), 1, 1);  // "99.1234"
    const QString text = dock.measuredText->text();
    QVERIFY2(text.contains(QStringLiteral("whole.csv: transmission %1 %").arg(figure)), qPrintable(text));

    const QString thin = dir.filePath(QStringLiteral("thin.csv"));
    QFile g(thin);
    QVERIFY(g.open(QIODevice::WriteOnly) && g.write("z_um,radius_um\n0,10\n100,20\n200,40\n") > 0);
    g.close();
    QVERIFY2(window->file_actions->openMeasuredProfile(thin, error), qPrintable(error));
    QVERIFY2(dock.measuredText->text().contains(QStringLiteral("no transmission")),
             qPrintable(dock.measuredText->text()));
    QVERIFY2(dock.measuredText->text().contains(QStringLiteral("thin.csv:4: the profile ends at radius 40 um")),
             qPrintable(dock.measuredText->text()));
}

namespace {

// taper-sim --transmission-trace's rows for the parameters in a file.
std::vector<TransmissionTracePoint> taperSimTrace(const QString& params)
{
    QByteArray out;
    if (taperSim({"--params", params, "--transmission-trace", "-", "--trace-points",
                  QString::number(defaultTracePoints)},
                 &out)
        != 0)
        return {};
    QList<QByteArray> lines = out.trimmed().split('\n');
    if (lines.isEmpty() || !lines.front().startsWith("pass,"))
        return {};
    lines.removeFirst();
    std::vector<TransmissionTracePoint> rows;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> cell = line.split(',');
        if (cell.size() != 6)
            return {};
        rows.push_back({cell[0].toULongLong(), cell[1].toDouble(), cell[2].toDouble(), cell[3].toDouble(),
                        cell[4].toDouble(), cell[5].toDouble()});
    }
    return rows;
}

}  // namespace

bool OpticsDockTest::traceEnded(OpticsDock& dock)
{
    QDeadlineTimer deadline(runTimeoutMs);
    while (!dock.traceEnded() && !deadline.hasExpired())
        QTest::qWait(20);
    return dock.traceEnded();
}

void OpticsDockTest::traceIsTaperSimsTrace()
{
    // More passes than rows: the rows are 500 of them, evenly spread.
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 300;
    v[parameterAt("steps")] = 1500;
    OpticsDock& dock = dockShowing(v);
    // Figures of the pull in the boxes: the dock has seen its snapshots,
    // so its trace is of that pull.
    const OpticsFigures* f = finishedFigures(dock);
    QVERIFY(f && f->transmission);
    QVERIFY(traceEnded(dock));
    QCOMPARE(dock.traceError(), QString());
    const std::vector<TransmissionTracePoint> trace(dock.trace().begin(), dock.trace().end());
    QCOMPARE(trace.size(), std::size_t(defaultTracePoints));

    // Every row as taper-sim prints it for the same parameters and optics.
    const QString params = dir.filePath(QStringLiteral("trace.json"));
    QString error;
    QVERIFY2(window->file_actions->saveParameters(params, error), qPrintable(error));
    const std::vector<TransmissionTracePoint> expected = taperSimTrace(params);
    QCOMPARE(expected.size(), trace.size());
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const TransmissionTracePoint& a = trace[i];
        const TransmissionTracePoint& b = expected[i];
        QVERIFY2(a.pass == b.pass && a.extrusion_um == b.extrusion_um
                     && a.elongation_um == b.elongation_um && a.waist_radius_um == b.waist_radius_um
                     && a.transmission == b.transmission && a.loss_db == b.loss_db,
                 qPrintable(QStringLiteral("row %1").arg(i)));
    }
    // The last row is the dock's figure of the finished pull.
    QCOMPARE(trace.back().pass, expectedPasses(toSimulation(v)));
    QCOMPARE(trace.back().transmission, f->transmission->fundamental);
    QCOMPARE(trace.back().loss_db, f->transmission->loss_db);
    QVERIFY(trace.back().transmission < trace.front().transmission);  // the rows are not all alike

    // The rows stay once the pull has ended; the picture.
    QTest::qWait(2 * OpticsDock::refreshMs);
    QCOMPARE(dock.trace().size(), trace.size());
    const QString png = dir.filePath(QStringLiteral("trace.png"));
    QCOMPARE(dock.saveTrace(png), QString());
    QVERIFY(QFile(png).size() > 1000);
    // The rows as data: taper-sim's file, byte for byte.
    const QString csv = dir.filePath(QStringLiteral("trace.csv"));
    const QString simCsv = dir.filePath(QStringLiteral("sim-trace.csv"));
    QCOMPARE(dock.saveTrace(csv), QString());
    QCOMPARE(taperSim({"--params", params, "--transmission-trace", simCsv}), 0);
    QCOMPARE(readAll(csv), readAll(simCsv));

    // Other optics: a new trace of the same pull, ending on the new figure.
    dock.findChild<QDoubleSpinBox*>(QStringLiteral("n-outside"))->setValue(1.33);
    f = finishedFigures(dock, 1.33);
    QVERIFY(f && f->transmission);
    QVERIFY(traceEnded(dock));
    QCOMPARE(dock.trace().size(), std::size_t(defaultTracePoints));
    QCOMPARE(dock.trace().back().transmission, f->transmission->fundamental);
    QVERIFY(dock.trace().back().transmission != trace.back().transmission);

    // A restart with fewer passes than rows: a row for every pass, of the
    // new pull only.
    v[parameterAt("steps")] = 200;
    window->applyValues(v);
    f = finishedFigures(dock, 1.33);
    QVERIFY(f && f->transmission);
    QVERIFY(traceEnded(dock));
    const std::uint64_t passes = expectedPasses(toSimulation(v));
    QVERIFY(passes < std::uint64_t(defaultTracePoints));
    QCOMPARE(dock.trace().size(), std::size_t(passes));
    QCOMPARE(dock.trace().front().pass, std::uint64_t(1));
    QCOMPARE(dock.trace().back().pass, passes);
    QCOMPARE(dock.trace().back().transmission, f->transmission->fundamental);
}

void OpticsDockTest::traceErrorIsSaid()
{
    // A medium around the taper denser than its cladding guides nothing: no
    // trace, and the dock says why in the words of taper-sim's check.
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 200;
    v[parameterAt("steps")] = 200;
    OpticsDock& dock = dockShowing(v);
    dock.findChild<QDoubleSpinBox*>(QStringLiteral("n-outside"))->setValue(1.5);
    const OpticsFigures* f = finishedFigures(dock, 1.5);
    QVERIFY(f && !f->transmission);
    QVERIFY(traceEnded(dock));
    QVERIFY(dock.trace().empty());
    QVERIFY2(dock.traceError().contains(QStringLiteral("must exceed outside index 1.5")),
             qPrintable(dock.traceError()));
    QVERIFY(!dock.saveTrace(dir.filePath(QStringLiteral("none.png"))).isEmpty());
}

// The dock's boxes and its mode model are steps of Edit > Undo like the
// form's boxes: one step each (a value's keystrokes one), put back into the
// boxes and the stored optics without restarting the draw; an opened
// parameters file that changes values and optics is one step.
void OpticsDockTest::opticsAreUndoSteps()
{
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 200;
    v[parameterAt("steps")] = 200;
    OpticsDock& dock = dockShowing(v);
    QUndoStack& history = *window->edit_menu->history;
    auto* wavelength = dock.findChild<QDoubleSpinBox*>(QStringLiteral("wavelength"));
    auto* model = dock.findChild<QComboBox*>(QStringLiteral("modeModel"));
    QVERIFY(wavelength && model);
    const OpticsValues before = storedOptics();
    const int steps = history.count();
    const int requests = window->thread->request_no.load();
    wavelength->setValue(1.31);
    wavelength->setValue(1.3);  // the same box a moment later: the same step
    QCOMPARE(history.count(), steps + 1);
    QCOMPARE(history.undoText(), QStringLiteral("change of wavelength"));
    model->setCurrentIndex(1 - model->currentIndex());
    QCOMPARE(history.count(), steps + 2);
    QCOMPARE(history.undoText(), QStringLiteral("change of the mode model"));
    const ModeModel changedModel = storedModeModel();

    history.undo();
    QCOMPARE(storedModeModel() == changedModel, false);
    QCOMPARE(modeModelNamed(model->currentData().toString()), storedModeModel());
    history.undo();
    QCOMPARE(storedOptics(), before);
    QCOMPARE(wavelength->value(), before[std::size_t(parameterAt(opticsParameters, "wavelength"))]);
    QCOMPARE(window->thread->request_no.load(), requests);  // the optics alone: no restart
    history.redo();
    QCOMPARE(wavelength->value(), 1.3);
    QCOMPARE(storedOptics()[std::size_t(parameterAt(opticsParameters, "wavelength"))], 1.3);

    // Values and optics from one file: one step, both put back by Undo.
    const QString params = dir.filePath(QStringLiteral("undo.json"));
    QFile f(params);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{\"parameters\": {\"x0\": 12, \"n-outside\": 1.33}}");
    f.close();
    const int fileSteps = history.index();
    QString error;
    QVERIFY2(window->file_actions->openParameters(params, error), qPrintable(error));
    QCOMPARE(history.index(), fileSteps + 1);
    history.undo();
    QCOMPARE(storedOptics()[std::size_t(parameterAt(opticsParameters, "n-outside"))],
             before[std::size_t(parameterAt(opticsParameters, "n-outside"))]);
    QCOMPARE(window->form->values(), v);
    QCOMPARE(dock.findChild<QDoubleSpinBox*>(QStringLiteral("n-outside"))->value(),
             before[std::size_t(parameterAt(opticsParameters, "n-outside"))]);
}

// A pull heated by a table is traced with that table: the dock's rows are
// taper-sim's for the saved parameters, which carry it.
void OpticsDockTest::heatedTraceIsTaperSims()
{
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 300;
    v[parameterAt("steps")] = 600;
    const QString program = dir.filePath(QStringLiteral("program.csv"));
    QFile f(program);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x_um,hot_zone_um\n0,9000\n12500,6000\n25000,4000\n");
    f.close();
    window->applyValues(v);
    QString error;
    QVERIFY2(window->file_actions->openHeatProgram(program, error), qPrintable(error));
    OpticsDock& dock = dockShowing(v);
    QVERIFY(window->heatProgram().replacesPolynomial());
    QVERIFY(finishedFigures(dock));
    QVERIFY(traceEnded(dock));
    const QString params = dir.filePath(QStringLiteral("heated-trace.json"));
    QVERIFY2(window->file_actions->saveParameters(params, error), qPrintable(error));
    const QString csv = dir.filePath(QStringLiteral("heated-trace.csv"));
    const QString simCsv = dir.filePath(QStringLiteral("heated-sim-trace.csv"));
    QCOMPARE(dock.saveTrace(csv), QString());
    QCOMPARE(taperSim({"--params", params, "--transmission-trace", simCsv, "--trace-points",
                       QString::number(defaultTracePoints)}),
             0);
    QCOMPARE(readAll(csv), readAll(simCsv));
}

namespace {

// The rows of taper-sim --beats of one source, as it prints them.
QList<QByteArray> beatsRows(const QByteArray& csv, const QByteArray& source)
{
    QList<QByteArray> rows;
    for (const QByteArray& line : csv.split('\n'))
        if (line.startsWith(source + ','))
            rows << line.mid(source.size() + 1);
    return rows;
}

QList<QByteArray> beatsRows(const std::vector<BeatRidgePoint>& ridge)
{
    QList<QByteArray> rows;
    for (const BeatRidgePoint& p : ridge)
        rows << QByteArray::fromStdString(shortestNumber(p.elongation_um) + ',' + shortestNumber(p.frequency_per_mm)
                                          + ',' + shortestNumber(p.amplitude_db));
    return rows;
}

}  // namespace

// File > Open measured trace...: a lab's trace on a time axis in detector
// units (here the pull's own trace, scaled) is drawn under the simulated
// trace with a legend naming both, and the Beats tab holds its ridge and
// the simulated one, both exactly taper-sim --beats's; the file is
// remembered, no output replaces it, and a bad file changes nothing.
void OpticsDockTest::measuredTraceIsCompared()
{
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 300;
    v[parameterAt("steps")] = 1500;
    OpticsDock& dock = dockShowing(v);
    QVERIFY(finishedFigures(dock));
    QVERIFY(traceEnded(dock));
    QVERIFY(!dock.simulatedBeats().empty());
    QVERIFY(dock.measuredBeats().empty());

    constexpr double speed = 50;  // um/s
    QByteArray text = "# photodiode\ntime_s,power,temperature\n";
    for (const TransmissionTracePoint& p : dock.trace())
        text += QByteArray::fromStdString(shortestNumber(p.elongation_um / speed) + ','
                                          + shortestNumber(2.5 * p.transmission) + ",21\n");
    const QString measured = dir.filePath(QStringLiteral("pull.csv"));
    QFile f(measured);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
    f.close();
    MeasuredTraceOptions options;
    options.pullSpeed_um_per_s = speed;
    QString error;
    QVERIFY2(window->file_actions->openMeasuredTrace(measured, options, error), qPrintable(error));
    QCOMPARE(window->file_actions->recentFiles().front(),
             QStringLiteral("trace:") + QFileInfo(measured).absoluteFilePath());
    QVERIFY(dock.traceLegendText().contains(QStringLiteral("measured&nbsp;transmission")));
    QVERIFY(!dock.measuredBeats().empty());
    QVERIFY(dock.beatsLegendText().contains(QStringLiteral("measured")));
    QVERIFY(dock.beatsLegendText().contains(QStringLiteral("simulated")));

    const QString params = dir.filePath(QStringLiteral("beats.json"));
    QVERIFY2(window->file_actions->saveParameters(params, error), qPrintable(error));
    QByteArray beats;
    QCOMPARE(taperSim({"--params", params, "--trace-points", QString::number(defaultTracePoints), "--beats", "-",
                       "--measured-trace", measured, "--pull-speed", QString::number(speed)},
                      &beats),
             0);
    QCOMPARE(beatsRows(dock.simulatedBeats()), beatsRows(beats, "simulated"));
    QCOMPARE(beatsRows(dock.measuredBeats()), beatsRows(beats, "measured"));

    QVERIFY(!window->file_actions->writeFile(measured, "x", error));
    QVERIFY2(error.contains(QStringLiteral("measured trace")), qPrintable(error));
    QCOMPARE(readAll(measured), text);

    const QString bad = dir.filePath(QStringLiteral("bad-pull.csv"));
    QFile b(bad);
    QVERIFY(b.open(QIODevice::WriteOnly));
    b.write("elongation_um,transmission\n0,1\n10,nan\n");
    b.close();
    const std::vector<BeatRidgePoint> before = dock.measuredBeats();
    QVERIFY(!window->file_actions->openMeasuredTrace(bad, MeasuredTraceOptions{}, error));
    QVERIFY2(error.startsWith(bad + QStringLiteral(":3: ")), qPrintable(error));
    QCOMPARE(window->file_actions->measuredTraceFile(), measured);
    QCOMPARE(beatsRows(dock.measuredBeats()), beatsRows(before));
}

QTEST_MAIN(OpticsDockTest)
#include "optics_dock_test.moc"
