// The File menu's entries against taper-sim: saved parameters are read by
// taper-sim --params as the same values; an exported profile and a saved
// picture are the bytes of --profile and --outline for those values; a
// parameters file makes the round trip into the boxes with one restart; a
// measured profile shows its points; a heat program draws as taper-sim
// --hot-zone draws it, with L0 .. L5 disabled until the polynomial is back,
// and is one step of Undo; bad files change nothing and name the file and
// line; no output replaces a FIFO or the measured profile.

#include "WindowTestSupport.h"
#include "sim/SimulationParameters.h"
#include "ui/EditMenu.h"
#include "ui/FileActions.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/RenderArea.h"
#include "ui/TaperThread.h"
#include "ui/WindowSettings.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

using namespace taper;

namespace {

// Upper limit for one draw in waitForRun, not a pause: the wait returns as soon as the thread is
// idle, and only a draw that takes longer than a minute fails.
constexpr int runTimeoutMs = 60000;

// WriteOnly empties an existing file, so tests and data rows can reuse a name such as bad.json. A
// short write counts as a failure, just like a file that does not open.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}


// Counts clearly red pixels in a fresh rendering of the widget. (255, 0, 0) counts; a pale blend
// such as (255, 120, 120) does not, so softened edges of a red mark are left out.
int redPixels(QWidget* w)
{
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The condition is a bool, which adds 1 or 0.
            n += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    return n;
}

}  // namespace

// Qt Test runs init and cleanup around each test and each data row, so every one starts with a new
// window. The two directories live as long as the test object, so files and stored settings carry
// over from one test to the next.
class FileActionsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menuEntriesStandAboveQuit();
    void savedParametersAreTaperSimsValues();
    void parametersRoundTripRestartsOnce();
    void exportsEqualTaperSimsFiles();
    void exportWaitsForTheFinishedDraw();
    void measuredProfileShowsItsPoints();
    void badParameterFileChangesNothing_data();
    void badParameterFileChangesNothing();
    void badMeasuredFileChangesNothing();
    void outputsNeverReplaceWhatTheyShouldNot();
    void recentFilesRemembered();
    void heatProgramDrawsAsTaperSimHotZone();
    void heatProgramIsOneUndoStep();
    void badHeatProgramChangesNothing();

private:
    // Whether L0 .. L5 take input, all alike (false when they differ).
    bool polynomialBoxesEnabled(bool expected) const;
    QString writeHeatProgram(const QByteArray& rows);
    void waitForRun();
    // Small draws keep the test short.
    FormValues smallValues() const;

    QTemporaryDir dir;
    // Stands in for the user's settings directory, so that the tests neither read nor change the
    // real settings.
    QTemporaryDir config;
    std::unique_ptr<MainWindow> window;
};

void FileActionsTest::initTestCase()
{
    QVERIFY(dir.isValid() && config.isValid());
    // Has to come before the first MainWindow is built: setPath affects only QSettings objects
    // created after it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
}

void FileActionsTest::init()
{
    window = std::make_unique<MainWindow>();
}

void FileActionsTest::cleanup()
{
    window.reset();
}

// Starts from the initial values, so parameters not named here keep their defaults. 12.5, 0.25 and
// 4.5 are exact in binary and have at most two decimals, so they pass through boxes and files
// unchanged.
FormValues FileActionsTest::smallValues() const
{
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 300;
    v[parameterAt("steps")] = 200;
    v[parameterAt("x0")] = 12.5;
    v[parameterAt("L1")] = 0.25;
    v[parameterAt("laserpower")] = 4.5;
    return v;
}

void FileActionsTest::waitForRun()
{
    QVERIFY(window->thread->waitForIdle(std::chrono::milliseconds(runTimeoutMs)));
}

// Compares the actions themselves, in menu order and without separators. A new or moved entry of
// the File menu must be changed in this list too.
void FileActionsTest::menuEntriesStandAboveQuit()
{
    const MainWindowForm& f = *window->form;
    const FileActions& a = *window->file_actions;
    QList<QAction*> entries;
    for (QAction* e : f.menuFile->actions())
        if (!e->isSeparator())
            entries << e;
    // The parentheses around the braced list keep the macro from taking its commas as argument
    // separators.
    QCOMPARE(entries, (QList<QAction*>{a.actionOpenParameters, a.actionSaveParameters,
                                       a.actionExportProfile, a.actionSavePicture, a.actionOpenHeatProgram,
                                       a.actionUseHeatPolynomial, a.actionOpenMeasured, a.actionOpenMeasuredTrace,
                                       a.menuRecent->menuAction(), f.actionQuit}));
    QCOMPARE(a.actionOpenParameters->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(a.actionSaveParameters->shortcut(), QKeySequence(QKeySequence::Save));
    QCOMPARE(f.actionQuit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Every shortcut of the window is taken once.
    QSet<QKeySequence> seen;
    // findChildren searches all levels, so actions deep in submenus are covered too. Actions
    // without a shortcut are skipped, as they would otherwise all collide on the empty key
    // sequence.
    for (QAction* e : window->findChildren<QAction*>())
        if (!e->shortcut().isEmpty()) {
            QVERIFY2(!seen.contains(e->shortcut()), qPrintable(e->shortcut().toString()));
            seen.insert(e->shortcut());
        }
}

// Goes through the real program: the window writes the file, taper-sim reads it, and its JSON
// output tells which values it understood.
void FileActionsTest::savedParametersAreTaperSimsValues()
{
    window->applyValues(smallValues());
    const QString path = dir.filePath(QStringLiteral("saved.json"));
    QString error;
    QVERIFY2(window->file_actions->saveParameters(path, error), qPrintable(error));
    QByteArray out;
    QCOMPARE(taperSim({"--params", path, "--json"}, &out), 0);
    const QJsonObject p = QJsonDocument::fromJson(out).object()[QStringLiteral("parameters")].toObject();
    const FormValues v = smallValues();
    // The count is checked first because a missing name reads as 0 below and would pass for a
    // parameter whose value is 0. It also catches names beyond the table's.
    QCOMPARE(p.size(), parameterCount);
    for (int i = 0; i < parameterCount; ++i)
        QCOMPARE(p[QString::fromLatin1(parameterTable[i].name.data())].toDouble(), v[i]);
}

void FileActionsTest::parametersRoundTripRestartsOnce()
{
    const QString path = dir.filePath(QStringLiteral("round.json"));
    window->applyValues(smallValues());
    QString error;
    QVERIFY2(window->file_actions->saveParameters(path, error), qPrintable(error));
    // Puts other values into the boxes between saving and opening, so that the small values found
    // afterwards can only come from the file.
    window->applyValues(initialFormValues());
    // Read after applyValues, which requests draws of its own; the difference below then counts
    // openParameters alone.
    const int requests = window->thread->request_no.load();
    QVERIFY2(window->file_actions->openParameters(path, error), qPrintable(error));
    QCOMPARE(window->form->values(), smallValues());
    // Several boxes change, yet the thread gets one request: the file's values go in together, not
    // box by box.
    QCOMPARE(window->thread->request_no.load(), requests + 1);
    // The box holds millimetres and the thread micrometres: 12.5 * 1000 = 12500.
    QCOMPARE(window->thread->parameters().x0, 12500.0);
    // Checked without returning to the event loop: a restart must clear the old length at once, so
    // that it is not taken for the new taper's.
    QCOMPARE(window->form->result_length->text(), QStringLiteral("N/A"));
}

// The parameters are saved first so that taper-sim can repeat the same draw on its own; equal
// bytes then cover the values, the simulation and the file writers together.
void FileActionsTest::exportsEqualTaperSimsFiles()
{
    window->applyValues(smallValues());
    const QString params = dir.filePath(QStringLiteral("export.json"));
    QString error;
    QVERIFY2(window->file_actions->saveParameters(params, error), qPrintable(error));
    // An export is refused while the draw is unfinished, so this wait must stand before the three
    // outputs.
    waitForRun();
    const QString csv = dir.filePath(QStringLiteral("window.csv"));
    const QString png = dir.filePath(QStringLiteral("window.png"));
    const QString svg = dir.filePath(QStringLiteral("window.svg"));
    QVERIFY2(window->file_actions->exportProfile(csv, error), qPrintable(error));
    QVERIFY2(window->file_actions->savePicture(png, error), qPrintable(error));
    QVERIFY2(window->file_actions->savePicture(svg, error), qPrintable(error));

    const QString simCsv = dir.filePath(QStringLiteral("sim.csv"));
    const QString simPng = dir.filePath(QStringLiteral("sim.png"));
    QCOMPARE(taperSim({"--params", params, "--profile", simCsv, "--outline", simPng}), 0);
    QCOMPARE(readAll(csv), readAll(simCsv));
    QCOMPARE(readAll(png), readAll(simPng));
    // The taper-sim run above writes no SVG to compare with, so only a text that the picture must
    // carry is looked for.
    QVERIFY(readAll(svg).contains("made by Taper calculator"));
}

void FileActionsTest::exportWaitsForTheFinishedDraw()
{
    // A worst-case draw is far from finished right after the change.
    FormValues v = initialFormValues();
    // The size gives the draw far more work than can be done in the few statements before the
    // export; with the small values it might finish first and the export would succeed.
    v[parameterAt("segments")] = 65000;
    v[parameterAt("steps")] = 10000;
    window->applyValues(v);
    const QString csv = dir.filePath(QStringLiteral("early.csv"));
    QString error;
    QVERIFY(!window->file_actions->exportProfile(csv, error));
    QVERIFY2(error.contains(QStringLiteral("has not finished")), qPrintable(error));
    // A refusal must come before the file is created: not even an empty one may remain.
    QVERIFY(!QFile::exists(csv));
}

void FileActionsTest::measuredProfileShowsItsPoints()
{
    // A fixed size keeps the pixel count comparable with the fixed limit at the end of the test.
    window->resize(950, 550);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    waitForRun();
    // Hands the finished draw to the picture directly instead of waiting for the window to fetch
    // it.
    window->render_area->setSnapshot(window->thread->latest());
    // The drawn taper itself has no red pixel, so all red counted later comes from the measured
    // points.
    QCOMPARE(redPixels(window->render_area), 0);

    const QString measured = QStringLiteral(TAPER_SOURCE_DIR "/docs/measured-profile.csv");
    QString error;
    QVERIFY2(window->file_actions->openMeasuredProfile(measured, error), qPrintable(error));
    const TargetProfile& t = window->render_area->target();
    // 50 points with four crosses each make 200 crosses. The limit below asks for more than 80 red
    // pixels, less than one a cross, which leaves room for crosses that overlap or are drawn thin.
    QCOMPARE(t.size(), std::size_t(50));
    QCOMPARE(t.z_um.front(), 0.0);
    QCOMPARE(t.radius_um.front(), 33.99);
    // Four crosses a point (both halves, above and below the axis).
    QVERIFY(redPixels(window->render_area) > 4 * 20);
}

void FileActionsTest::badParameterFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");  // after the file's path
    QTest::newRow("syntax") << QByteArray("{\"parameters\": {\"x0\": 12,\n\"L0\": }}")
                            << QStringLiteral(":2: not JSON: syntax error while parsing value - "
                                              "unexpected '}'; expected '[', '{', or a literal");
    QTest::newRow("range") << QByteArray("{\"parameters\": {\"x0\": 12,\n\"blackness\": 2}}")
                           << QStringLiteral(":2: blackness: 2 is out of range; allowed: 0.01 to 1.05");
    // The JSON library refuses a number beyond a double's range itself.
    QTest::newRow("overflow") << QByteArray("{\"parameters\": {\"L0\": 12,\n\"x0\": -1e400}}")
                              << QStringLiteral(":2: x0: -1e400 is out of range; allowed: 0.01 to 1000 [mm]");
    // taper-sim takes these; the window's boxes would round them.
    QTest::newRow("decimal r0") << QByteArray("{\"parameters\": {\"x0\": 12,\n\"r0\": 62.5}}")
                                << QStringLiteral(":2: r0: 62.5 is not a whole number (the window's "
                                                  "box takes whole numbers)");
    QTest::newRow("decimals") << QByteArray("{\"parameters\": {\"x0\": 12,\n\n\"L0\": 8.125}}")
                              << QStringLiteral(":3: L0: 8.125 has more than 2 decimals (the window's "
                                                "box shows 2)");
    QTest::newRow("heat program") << QByteArray("{\"parameters\": {\"x0\": 12},\n\"hot_zone_program\": [\n"
                                                "[0, 9000],\n[100, 9000],\n[50, 8000]]}")
                                  << QStringLiteral(":5: hot_zone_program: the extrusion '50' does not increase");
}

// Runs once for each row above, each time in a new window, which is why the boxes are compared
// with the initial values.
void FileActionsTest::badParameterFileChangesNothing()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    const QString path = dir.filePath(QStringLiteral("bad.json"));
    QVERIFY(writeText(path, text));
    // Taken before the call, as are the requests, so that a refused file must leave the stored
    // optics and the running draw alone as well as the boxes.
    const OpticsValues optics = storedOptics();
    const int requests = window->thread->request_no.load();
    QString error;
    QVERIFY(!window->file_actions->openParameters(path, error));
    QCOMPARE(error, path + message);
    QCOMPARE(window->form->values(), initialFormValues());
    QCOMPARE(window->thread->request_no.load(), requests);
    QCOMPARE(storedOptics(), optics);
}

// A good profile is opened first: the failure must keep its 50 points, neither clearing them nor
// leaving the bad file's first two.
void FileActionsTest::badMeasuredFileChangesNothing()
{
    const QString good = QStringLiteral(TAPER_SOURCE_DIR "/docs/measured-profile.csv");
    QString error;
    QVERIFY2(window->file_actions->openMeasuredProfile(good, error), qPrintable(error));
    const QString path = dir.filePath(QStringLiteral("bad.csv"));
    QVERIFY(writeText(path, "z_um,radius_um\n0,30\n10,31\n20,x\n"));
    QVERIFY(!window->file_actions->openMeasuredProfile(path, error));
    QVERIFY2(error.startsWith(path + QStringLiteral(":4: ")), qPrintable(error));
    QCOMPARE(window->render_area->target().size(), std::size_t(50));
}

void FileActionsTest::outputsNeverReplaceWhatTheyShouldNot()
{
    window->applyValues(smallValues());
    // With the draw finished, the refusals below cannot come from an unfinished one.
    waitForRun();
    QString error;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // Opening a FIFO for writing blocks until a reader appears, and there is none here, so the
    // kind of file must be checked before it is opened.
    QVERIFY(!window->file_actions->exportProfile(fifo, error));
    QVERIFY2(error.contains(QStringLiteral("not a regular file")), qPrintable(error));
    struct stat st { };
    // The name must still lead to the FIFO: a new file renamed over it would fail this check.
    QVERIFY(::stat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));

    const QString measured = dir.filePath(QStringLiteral("measured.csv"));
    // Works on a copy, so a failing check cannot overwrite the measured profile in the source
    // tree.
    QVERIFY(QFile::copy(QStringLiteral(TAPER_SOURCE_DIR "/docs/measured-profile.csv"), measured));
    const QByteArray before = readAll(measured);
    QVERIFY2(window->file_actions->openMeasuredProfile(measured, error), qPrintable(error));
    QVERIFY(!window->file_actions->exportProfile(measured, error));
    QVERIFY2(error.contains(QStringLiteral("measured profile")), qPrintable(error));
    QCOMPARE(readAll(measured), before);
}

void FileActionsTest::recentFilesRemembered()
{
    const QString path = dir.filePath(QStringLiteral("recent.json"));
    const QString measured = QStringLiteral(TAPER_SOURCE_DIR "/docs/measured-profile.csv");
    QString error;
    QVERIFY2(window->file_actions->saveParameters(path, error), qPrintable(error));
    QVERIFY2(window->file_actions->openMeasuredProfile(measured, error), qPrintable(error));
    // The same file was saved two calls earlier; opening it moves it ahead of the measured
    // profile, so the list runs from the latest use back.
    QVERIFY2(window->file_actions->openParameters(path, error), qPrintable(error));
    const QStringList recent = window->file_actions->recentFiles();
    // Only the first two entries are compared, because the settings are shared and files of
    // earlier tests may follow.
    QCOMPARE(recent.mid(0, 2),
             (QStringList{QStringLiteral("parameters:") + QFileInfo(path).absoluteFilePath(),
                          QStringLiteral("measured:") + QFileInfo(measured).absoluteFilePath()}));
    // A new window offers them.
    window = std::make_unique<MainWindow>();
    // The assignment above builds the new window before it destroys the old one, so the list must
    // be stored when a file is used, not when the window closes.
    const QList<QAction*> entries = window->file_actions->menuRecent->actions();
    QVERIFY(entries.size() >= 2);
    QCOMPARE(entries[0]->text(), QStringLiteral("recent.json"));
    QCOMPARE(entries[1]->text(), QStringLiteral("measured-profile.csv (measured profile)"));
}

// Six boxes in mixed states give false for either argument, so a test cannot pass with only some
// of them switched.
bool FileActionsTest::polynomialBoxesEnabled(bool expected) const
{
    for (const char* name : {"L0", "L1", "L2", "L3", "L4", "L5"})
        if (window->form->parameterRows[std::size_t(parameterIndex(name))].box->isEnabled() != expected)
            return false;
    return true;
}

QString FileActionsTest::writeHeatProgram(const QByteArray& rows)
{
    const QString path = dir.filePath(QStringLiteral("program.csv"));
    return writeText(path, "x_um,hot_zone_um\n" + rows) ? path : QString();
}

// Three stages: the window's table against --hot-zone and against the saved file alone, then the
// polynomial again, then both saved files reopened to switch between the two kinds of heating.
void FileActionsTest::heatProgramDrawsAsTaperSimHotZone()
{
    window->applyValues(smallValues());
    // x0 is 12.5 mm, or 12500 um, so the rows stand at 0, x0 and twice x0.
    const QString program = writeHeatProgram("0,9000\n12500,6000\n25000,4000\n");
    const QString params = dir.filePath(QStringLiteral("heated.json"));
    const QString csv = dir.filePath(QStringLiteral("window.csv"));
    const QString simCsv = dir.filePath(QStringLiteral("sim.csv"));
    // Kept to check that the original tooltip returns once the polynomial is back.
    const QString l2Tip = window->form->L2->toolTip();
    QString error;
    QVERIFY2(window->file_actions->openHeatProgram(program, error), qPrintable(error));
    QVERIFY(polynomialBoxesEnabled(false));
    QVERIFY(window->form->L2->toolTip().contains(QStringLiteral("program.csv")));
    QVERIFY(window->file_actions->actionUseHeatPolynomial->isEnabled());
    // The disabled boxes keep their numbers, which is what lets useHeatPolynomial return to the
    // same polynomial.
    QCOMPARE(window->form->values(), smallValues());
    QVERIFY2(window->file_actions->saveParameters(params, error), qPrintable(error));
    waitForRun();
    QVERIFY2(window->file_actions->exportProfile(csv, error), qPrintable(error));
    QCOMPARE(taperSim({"--params", params, "--hot-zone", program, "--profile", simCsv}), 0);
    QCOMPARE(readAll(csv), readAll(simCsv));
    // The saved parameters carry the table: the file alone draws that taper.
    QCOMPARE(taperSim({"--params", params, "--profile", simCsv}), 0);
    QCOMPARE(readAll(csv), readAll(simCsv));

    window->file_actions->useHeatPolynomial();
    QVERIFY(polynomialBoxesEnabled(true));
    QCOMPARE(window->form->L2->toolTip(), l2Tip);
    QVERIFY(!window->file_actions->actionUseHeatPolynomial->isEnabled());
    // Switching the heating starts another draw, and the export needs its finished result.
    waitForRun();
    // The file from taper-sim still holds the table's taper here. If the window ignored the table,
    // both comparisons above could not pass together with the inequality below.
    QVERIFY2(window->file_actions->exportProfile(csv, error), qPrintable(error));
    QVERIFY(readAll(csv) != readAll(simCsv));  // the table made a different taper
    const QString polynomial = dir.filePath(QStringLiteral("polynomial.json"));
    QVERIFY2(window->file_actions->saveParameters(polynomial, error), qPrintable(error));
    // Without this key the file stands for the polynomial, so opening it later must drop the
    // table.
    QVERIFY(!readAll(polynomial).contains("hot_zone_program"));
    QCOMPARE(taperSim({"--params", polynomial, "--profile", simCsv}), 0);
    QCOMPARE(readAll(csv), readAll(simCsv));

    // Opened again, the file heats by its table, the boxes disabled as for
    // a heat program's file; a file without one brings the polynomial back.
    QVERIFY2(window->file_actions->openParameters(params, error), qPrintable(error));
    // Null unless a table heats the draw, so it is checked before it is read.
    const HotZoneProgram* restored = window->heatProgram().table();
    QVERIFY(restored);
    QCOMPARE(restored->x_um, (std::vector<double>{0, 12500, 25000}));
    QCOMPARE(restored->hot_zone_um, (std::vector<double>{9000, 6000, 4000}));
    QVERIFY(polynomialBoxesEnabled(false));
    // The tooltip names the file the table came from, now the parameters file and no longer
    // program.csv.
    QVERIFY(window->form->L2->toolTip().contains(QStringLiteral("heated.json")));
    QVERIFY2(window->file_actions->openParameters(polynomial, error), qPrintable(error));
    QVERIFY(!window->heatProgram().replacesPolynomial());
    QVERIFY(polynomialBoxesEnabled(true));
}

void FileActionsTest::heatProgramIsOneUndoStep()
{
    window->applyValues(smallValues());
    QUndoStack& history = *window->edit_menu->history;
    // Counted after applyValues, so that only the heat program's own step is measured.
    const int steps = history.count();
    QString error;
    QVERIFY2(window->file_actions->openHeatProgram(writeHeatProgram("0,9000\n25000,4000\n"), error),
             qPrintable(error));
    // Kept as an address: the comparisons after redo and undo ask for this same table, not for an
    // equal one built again.
    const HotZoneProgram* table = window->heatProgram().table();
    QVERIFY(table);
    QCOMPARE(history.count(), steps + 1);
    // Read after the program is opened, so the difference counts the single restart that undo
    // causes.
    const int requests = window->thread->request_no.load();
    history.undo();
    QVERIFY(!window->heatProgram().replacesPolynomial());
    QVERIFY(polynomialBoxesEnabled(true));
    QCOMPARE(window->form->values(), smallValues());
    QCOMPARE(window->thread->request_no.load(), requests + 1);
    history.redo();
    QCOMPARE(window->heatProgram().table(), table);
    QVERIFY(polynomialBoxesEnabled(false));
    QCOMPARE(window->heatSource(), QStringLiteral("program.csv"));
    // Reset to defaults drops the table too.
    window->edit_menu->resetToDefaults();
    QVERIFY(!window->heatProgram().replacesPolynomial());
    QVERIFY(polynomialBoxesEnabled(true));
    // Undoing the reset must bring back the table as well as the box values.
    history.undo();
    QCOMPARE(window->heatProgram().table(), table);
}

void FileActionsTest::badHeatProgramChangesNothing()
{
    const QString path = writeHeatProgram("0,9000\n0,8000\n");
    const int requests = window->thread->request_no.load();
    QString error;
    QVERIFY(!window->file_actions->openHeatProgram(path, error));
    QCOMPARE(error, path + QStringLiteral(":3: the extrusion '0' does not increase"));
    QCOMPARE(window->thread->request_no.load(), requests);
    QVERIFY(!window->heatProgram().replacesPolynomial());
    QVERIFY(polynomialBoxesEnabled(true));
}

// Supplies main with an application object, which must exist before any widget. The include after
// it brings in the meta-object code of the class, needed here because Q_OBJECT stands in a source
// file and not in a header.
QTEST_MAIN(FileActionsTest)
#include "file_actions_test.moc"
