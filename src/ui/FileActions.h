#pragma once

#include "fit/MeasuredTrace.h"
#include "sim/ProfileExchange.h"

#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QMenu;

namespace taper {

class MainWindow;

// The File menu's entries above Quit: parameters files in and out, the
// profile as CSV, the outline as a picture, a measured profile over the
// outline and the files used lately. Each entry asks for a file name and
// calls the function of the same name, which a test can call directly; a
// fault is a message box naming the file (and its line), and nothing is
// half-applied. The files are those of taper-sim: --params, --profile,
// --outline and --to.
class FileActions : public QObject {
    Q_OBJECT

public:
    explicit FileActions(MainWindow* window);

    QAction* actionOpenParameters = nullptr;  // Ctrl+O
    QAction* actionSaveParameters = nullptr;  // Ctrl+S
    QAction* actionExportProfile = nullptr;   // Ctrl+E
    QAction* actionSavePicture = nullptr;     // Ctrl+Shift+S
    QAction* actionOpenMeasured = nullptr;    // Ctrl+M
    QAction* actionOpenHeatProgram = nullptr;
    QAction* actionUseHeatPolynomial = nullptr;  // enabled while a table heats the draw
    QAction* actionOpenMeasuredTrace = nullptr;
    QMenu* menuRecent = nullptr;

    // Each returns false with error set to one line when it could not do
    // its work; then nothing has changed.
    bool openParameters(const QString& path, QString& error);
    bool saveParameters(const QString& path, QString& error);
    bool exportProfile(const QString& path, QString& error);
    bool savePicture(const QString& path, QString& error);  // .png or .svg
    bool openMeasuredProfile(const QString& path, QString& error);
    // A heat program (CSV x_um,hot_zone_um, as taper-sim --hot-zone reads
    // it) heats the draw in place of L0 .. L5, until useHeatPolynomial().
    bool openHeatProgram(const QString& path, QString& error);
    void useHeatPolynomial();
    // A lab's transmission trace (as taper-sim --measured-trace reads it),
    // drawn in the optics dock under the simulated trace, its beats beside
    // the simulated ones; the dock is shown. A time_s axis needs options'
    // pull speed: without one, the one-argument form asks for it in a
    // small dialog (and gives up, unchanged, when that is cancelled).
    bool openMeasuredTrace(const QString& path, const MeasuredTraceOptions& options, QString& error);
    bool openMeasuredTrace(const QString& path, QString& error);

    // The files of the recent-files menu, newest first: "parameters",
    // "measured" (a profile) or "trace" and the path.
    static constexpr int recentCount = 8;
    QStringList recentFiles() const;

    // The measured profile shown over the outline, empty when none.
    const QString& measuredFile() const { return measuredPath; }
    // The measured trace shown in the optics dock, empty when none.
    const QString& measuredTraceFile() const { return tracePath; }
    const std::shared_ptr<const MeasuredTrace>& measuredTrace() const { return trace; }
    // Hands the measured profile to the optics dock, if both exist, for its
    // transmission (the dock is made when first shown).
    void showMeasuredTransmission();
    // Hands the measured trace to the optics dock, if both exist.
    void showMeasuredTrace();

    // Writes an output of the window (also the dialogs' and the dock's):
    // beside itself and renamed into place, so a failure leaves the old file
    // as it was; never over a device, a FIFO or the measured profile shown.
    bool writeFile(const QString& path, const QByteArray& bytes, QString& error) const;

signals:
    // A parameters file set the fiber's optics (storedOptics).
    void opticsChanged();

private:
    // Asks for a file to open or to save (filter: the file dialog's) and
    // hands it to act; a fault goes to a message box titled title.
    enum class Asking { open, save };
    using Act = bool (FileActions::*)(const QString& path, QString& error);
    void ask(Asking how, const QString& title, const QString& filter, Act act);
    void remember(const QString& kind, const QString& path);
    void fillRecentMenu();
    void report(const QString& title, const QString& error);
    // The final profile of the values in the boxes, or null with error set.
    SnapshotPtr finishedSnapshot(QString& error) const;

    MainWindow* window;
    QString measuredPath;  // the measured profile shown, an input no output replaces
    QString tracePath;     // the measured trace shown, likewise
    std::shared_ptr<const MeasuredTrace> trace;
};

}  // namespace taper
