// View > Optics: off at first and remembered; the dock's figures are
// taper-sim's --adiabaticity and --transmission figures for the same
// parameters and optics, exactly; a coarse grid is said plainly, with the
// counts to try; the plot saves as taper-sim draws it.

#include "sim/SimulationParameters.h"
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
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace taper;

namespace {

constexpr int runTimeoutMs = 120000;

int taperSim(const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(TAPER_SIM_PATH), args);
    if (!p.waitForFinished(runTimeoutMs) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode();
}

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

private:
    // The dock's figures once they are those of the finished draw of the
    // values in the boxes, compared at another resolution.
    const OpticsFigures* finishedFigures(OpticsDock& dock, double nOutside = 1,
                                         ModeModel model = ModeModel::vector);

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
    window->applyValues(v);
    window->show();
    window->view_menu->actionOptics->trigger();
    OpticsDock& dock = *window->view_menu->opticsDock();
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
    window->applyValues(v);
    window->show();
    window->view_menu->actionOptics->trigger();
    OpticsDock& dock = *window->view_menu->opticsDock();
    const OpticsFigures* f = finishedFigures(dock);
    QVERIFY(f && f->compared);
    QVERIFY2(f->resolutionError > 1e-3, qPrintable(QString::number(f->resolutionError)));
    const QString text = dock.transmissionText->text();
    QVERIFY2(text.contains(QStringLiteral("The grid is too coarse for this figure")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("at least 400 segments and 400 steps")), qPrintable(text));
}

QTEST_MAIN(OpticsDockTest)
#include "optics_dock_test.moc"
