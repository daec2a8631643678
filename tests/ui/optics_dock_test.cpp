// View > Optics: off at first and remembered; the dock's figures are
// taper-sim's --adiabaticity and --transmission figures for the same
// parameters and optics, exactly; a coarse grid is said plainly, with the
// counts to try; the plot saves as taper-sim draws it; the pull's trace
// grows with the dock's figures, ends on taper-sim's last --transmission-trace
// row, and starts again for a restart or other optics.

#include "WindowTestSupport.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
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
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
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
    void traceFollowsThePull();

private:
    // The dock's figures once they are those of the finished draw of the
    // values in the boxes, compared at another resolution.
    const OpticsFigures* finishedFigures(OpticsDock& dock, double nOutside = 1,
                                         ModeModel model = ModeModel::vector);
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
    QCOMPARE(window->form->menuBar->actions().indexOf(view.menuView->menuAction()), 1);  // after File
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

    // The plot as taper-sim draws it.
    const QString png = dir.filePath(QStringLiteral("plot.png"));
    QCOMPARE(dock.savePlot(png), QString());
    QVERIFY(QFile(png).size() > 1000);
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
    v[parameterAt("L0")] = 5;
    OpticsDock& dock = dockShowing(v);
    const OpticsFigures* f = finishedFigures(dock);
    QVERIFY(f && f->compared);
    QVERIFY2(f->resolutionError > 1e-3, qPrintable(QString::number(f->resolutionError)));
    const QString text = dock.transmissionText->text();
    QVERIFY2(text.contains(QStringLiteral("The grid is too coarse for this figure")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("at least 400 segments and 400 steps")), qPrintable(text));
}

void OpticsDockTest::traceFollowsThePull()
{
    // The finest grid: a pull of a few seconds, so that the dock traces
    // several of its profiles on the way.
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 65000;
    v[parameterAt("steps")] = 10000;
    OpticsDock& dock = dockShowing(v);
    const OpticsFigures* f = finishedFigures(dock);
    QVERIFY(f && f->transmission);
    const std::vector<TransmissionTracePoint> trace(dock.trace().begin(), dock.trace().end());
    // Some profiles of the running pull, and the finished one. (A loaded
    // machine's worker keeps up with fewer of them: as few as one before
    // the end has been seen.)
    QVERIFY2(trace.size() >= 2, qPrintable(QString::number(trace.size())));
    const std::uint64_t passes = expectedPasses(toSimulation(v));
    const double step = 1000 * v[parameterAt("x0")] / v[parameterAt("steps")];  // both halves, um
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const TransmissionTracePoint& p = trace[i];
        QVERIFY(p.pass <= passes);
        // The extrusion summed pass by pass, within its rounding.
        QVERIFY2(std::abs(p.extrusion_um - step * double(p.pass)) <= 1e-9 * 1000 * v[parameterAt("x0")],
                 qPrintable(QString::number(p.extrusion_um)));
        QVERIFY(p.transmission > 0 && p.transmission <= 1);
        if (i > 0) {  // a pull: the passes go on, the fiber grows longer and thinner
            QVERIFY(p.pass > trace[i - 1].pass);
            QVERIFY(p.elongation_um >= trace[i - 1].elongation_um);
            QVERIFY(p.waist_radius_um <= trace[i - 1].waist_radius_um);
        }
    }
    const TransmissionTracePoint& last = trace.back();
    QCOMPARE(last.pass, passes);
    QCOMPARE(last.transmission, f->transmission->fundamental);
    QCOMPARE(last.loss_db, f->transmission->loss_db);

    // The last row of taper-sim's trace of the same pull, to the last digit.
    const QString params = dir.filePath(QStringLiteral("trace.json"));
    QString error;
    QVERIFY2(window->file_actions->saveParameters(params, error), qPrintable(error));
    const QString csv = dir.filePath(QStringLiteral("trace.csv"));
    QCOMPARE(taperSim({"--params", params, "--transmission-trace", csv, "--trace-points", "2"}), 0);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().trimmed().split('\n');
    const QList<QByteArray> row = rows.back().split(',');
    QCOMPARE(row.size(), 6);
    QCOMPARE(row[0].toULongLong(), last.pass);
    QCOMPARE(row[1].toDouble(), last.extrusion_um);
    QCOMPARE(row[2].toDouble(), last.elongation_um);
    QCOMPARE(row[3].toDouble(), last.waist_radius_um);
    QCOMPARE(row[4].toDouble(), last.transmission);
    QCOMPARE(row[5].toDouble(), last.loss_db);

    // Its picture.
    const QString png = dir.filePath(QStringLiteral("trace.png"));
    QCOMPARE(dock.saveTrace(png), QString());
    QVERIFY(QFile(png).size() > 1000);

    // Other optics: the finished profile starts a trace of its own.
    dock.findChild<QDoubleSpinBox*>(QStringLiteral("n-outside"))->setValue(1.33);
    f = finishedFigures(dock, 1.33);
    QVERIFY(f && f->transmission);
    QCOMPARE(dock.trace().size(), std::size_t(1));
    QCOMPARE(dock.trace().back().transmission, f->transmission->fundamental);

    // A restart: a new trace, of the new pull only.
    v[parameterAt("segments")] = 2000;
    v[parameterAt("steps")] = 2000;
    window->applyValues(v);
    f = finishedFigures(dock, 1.33);
    QVERIFY(f && f->transmission);
    QVERIFY(!dock.trace().empty());
    QCOMPARE(dock.trace().back().pass, expectedPasses(toSimulation(v)));
    QCOMPARE(dock.trace().back().transmission, f->transmission->fundamental);
}

QTEST_MAIN(OpticsDockTest)
#include "optics_dock_test.moc"
