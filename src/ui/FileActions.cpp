/*
 * Carries out the File menu's entries: reads parameters, heat programs, measured profiles and
 * measured traces, and writes parameters, CSV and pictures. A menu entry goes through ask(), which
 * gets a path and calls one member function through a pointer; a false return ends in report().
 * Readers parse into locals first and touch the window, the stored optics or the members only once
 * parsing has succeeded. Writers build their bytes in memory and pass them to writeFile(), which
 * refuses to replace the inputs named by measuredPath and tracePath. The list of recent files
 * lives in the window settings, and the submenu is rebuilt from it.
 */
#include "ui/FileActions.h"

#include "fit/HeatZoneRecipe.h"
#include "fit/MeasuredTaper.h"
#include "fit/MeasuredTrace.h"
#include "fit/TargetProfile.h"
#include "paint/OutlinePicture.h"
#include "text/ParameterFile.h"
#include "text/ProfileText.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/OpticsDock.h"
#include "ui/RenderArea.h"
#include "ui/TaperThread.h"
#include "ui/ViewMenu.h"
#include "ui/WindowSettings.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>

#include <optional>

namespace taper {

namespace {

const QString parametersFilter = QStringLiteral("Parameters (*.json);;All files (*)");
const QString csvFilter = QStringLiteral("CSV (*.csv);;All files (*)");
const QString pictureFilter = QStringLiteral("PNG picture (*.png);;SVG picture (*.svg)");
const QString recentKey = QStringLiteral("recentFiles");
// The kinds are stored as prefixes in the settings, so a changed word would make entries saved
// earlier fall through to the parameters case in fillRecentMenu().
const QString kindParameters = QStringLiteral("parameters");
const QString kindMeasured = QStringLiteral("measured");
const QString kindTrace = QStringLiteral("trace");

// An empty key sequence leaves the action without a shortcut.
QAction* newAction(QObject* parent, const QString& text, const QKeySequence& keys)
{
    auto* a = new QAction(text, parent);
    a->setShortcut(keys);
    return a;
}

std::string localPath(const QString& path)
{
    // The readers take a std::string, so the name is put into the platform's file name encoding
    // first.
    return QFile::encodeName(path).toStdString();
}

// Whether two paths name one existing file (links and spellings included).
bool sameFile(const QString& a, const QString& b)
{
    // canonicalFilePath() is empty for a file that does not exist; without the test for that, two
    // missing files would compare as the same.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

}  // namespace

FileActions::FileActions(MainWindow* w) : QObject(w), window(w)
{
    actionOpenParameters = newAction(this, tr("Open parameters..."), QKeySequence::Open);
    actionSaveParameters = newAction(this, tr("Save parameters..."), QKeySequence::Save);
    actionExportProfile = newAction(this, tr("Export profile..."), QKeySequence(tr("Ctrl+E")));
    actionSavePicture = newAction(this, tr("Save picture..."), QKeySequence(tr("Ctrl+Shift+E")));
    actionOpenMeasured = newAction(this, tr("Open measured profile..."), QKeySequence(tr("Ctrl+M")));
    actionOpenHeatProgram = newAction(this, tr("Open heat program..."), QKeySequence());
    actionUseHeatPolynomial = newAction(this, tr("Use heat polynomial"), QKeySequence());
    actionUseHeatPolynomial->setEnabled(false);
    actionOpenMeasuredTrace = newAction(this, tr("Open measured trace..."), QKeySequence());
    menuRecent = new QMenu(tr("Recent files"), w);

    QMenu* file = w->form->menuFile;
    // Quit is the fixed point: everything is inserted before it, so the order of the calls below
    // is the order in the menu.
    QAction* quit = w->form->actionQuit;
    for (QAction* a : {actionOpenParameters, actionSaveParameters})
        file->insertAction(quit, a);
    file->insertSeparator(quit);
    for (QAction* a : {actionExportProfile, actionSavePicture})
        file->insertAction(quit, a);
    file->insertSeparator(quit);
    for (QAction* a : {actionOpenHeatProgram, actionUseHeatPolynomial})
        file->insertAction(quit, a);
    file->insertSeparator(quit);
    file->insertAction(quit, actionOpenMeasured);
    file->insertAction(quit, actionOpenMeasuredTrace);
    file->insertMenu(quit, menuRecent);
    file->insertSeparator(quit);

    connect(actionOpenParameters, &QAction::triggered, this, [this] {
        ask(Asking::open, tr("Open parameters"), parametersFilter, &FileActions::openParameters);
    });
    connect(actionSaveParameters, &QAction::triggered, this, [this] {
        ask(Asking::save, tr("Save parameters"), parametersFilter, &FileActions::saveParameters);
    });
    connect(actionExportProfile, &QAction::triggered, this, [this] {
        ask(Asking::save, tr("Export profile"), csvFilter, &FileActions::exportProfile);
    });
    connect(actionSavePicture, &QAction::triggered, this, [this] {
        ask(Asking::save, tr("Save picture"), pictureFilter, &FileActions::savePicture);
    });
    connect(actionOpenMeasured, &QAction::triggered, this, [this] {
        ask(Asking::open, tr("Open measured profile"), csvFilter, &FileActions::openMeasuredProfile);
    });
    connect(actionOpenHeatProgram, &QAction::triggered, this, [this] {
        ask(Asking::open, tr("Open heat program"), csvFilter, &FileActions::openHeatProgram);
    });
    connect(actionUseHeatPolynomial, &QAction::triggered, this, &FileActions::useHeatPolynomial);
    connect(actionOpenMeasuredTrace, &QAction::triggered, this, [this] {
        // openMeasuredTrace has two overloads; the cast to Act picks the one that can ask for the
        // pull speed.
        ask(Asking::open, tr("Open measured trace"), csvFilter,
            static_cast<Act>(&FileActions::openMeasuredTrace));
    });
    fillRecentMenu();
}

bool FileActions::openHeatProgram(const QString& path, QString& error)
{
    // The table is read in full before the window hears of it, so a fault leaves the present draw
    // running. Each opening makes a new shared table, and as EditMenu compares tables by that
    // sharing, opening the same file again counts as a change.
    std::shared_ptr<const HotZoneProgram> table;
    try {
        table = std::make_shared<const HotZoneProgram>(readHotZoneProgram(localPath(path)));
    } catch (const std::exception& e) {  // unreadable, not a table, a row out of range
        error = QString::fromLocal8Bit(e.what());
        return false;
    }
    // The boxes keep their values; only the heating and the name shown for it change.
    window->applyDraw(window->formValues(), HeatProgram(std::move(table)), QFileInfo(path).fileName());
    return true;
}

void FileActions::useHeatPolynomial()
{
    // A HeatProgram without a table stands for the polynomial, and its source name is empty.
    window->applyDraw(window->formValues(), HeatProgram(), QString());
}

bool FileActions::openParameters(const QString& path, QString& error)
{
    // Both are working copies. The reader may have filled some of their values when it throws, and
    // then they are simply dropped.
    FormValues values = window->form->values();
    OpticsValues optics = storedOptics();
    // The boxes hold fewer decimals than taper-sim takes; a value they
    // would round is refused rather than changed.
    const ParameterCheck fitsBox = [](const ParameterInfo& p, double v) {
        // The check may be handed a row that is not one of the form's. The name gives a candidate
        // index and the address confirms that p is that very row of parameterTable; for others the
        // empty string means no fault.
        const int i = parameterIndex(p.name);
        return i >= 0 && &parameterTable[i] == &p ? boxFault(i, v) : std::string();
    };
    std::optional<HotZoneProgram> program;
    try {
        readParameterFile(localPath(path), values, optics, fitsBox, &program);
    } catch (const ParameterFileError& e) {
        error = QString::fromLocal8Bit(e.what());
        return false;
    }
    // Stored only now that the whole file has been read without a fault.
    storeOptics(optics);
    // The file is the whole draw: its table heats it, or the polynomial
    // when it carries none (as taper-sim --params draws it).
    HeatProgram heat;
    if (program)
        heat = HeatProgram(std::make_shared<const HotZoneProgram>(std::move(*program)));
    window->applyDraw(values, heat, QFileInfo(path).fileName());
    // Emitted after the optics are stored and the draw is applied, so a receiver that reads
    // storedOptics() finds the file's values.
    emit opticsChanged();
    remember(kindParameters, path);
    return true;
}

bool FileActions::saveParameters(const QString& path, QString& error)
{
    // The text carries the heat table along with the boxes and the optics, because
    // openParameters() takes a file without one as a draw by the polynomial.
    const std::string text =
        parameterFileText(window->form->values(), storedOptics(), window->heatProgram().table());
    if (!writeFile(path, QByteArray::fromStdString(text), error))
        return false;
    remember(kindParameters, path);
    return true;
}

bool FileActions::exportProfile(const QString& path, QString& error)
{
    const SnapshotPtr s = finishedSnapshot(error);
    // A null snapshot has already set error, and the short circuit then keeps writeFile() from
    // running.
    return s && writeFile(path, QByteArray::fromStdString(profileCsv(s->fiber)), error);
}

bool FileActions::savePicture(const QString& path, QString& error)
{
    // The name is checked before the snapshot, so a wrong ending is reported even while the
    // simulation is still running.
    const auto format = pictureFormatFor(path);
    if (!format) {
        error = QStringLiteral("%1: the name does not end in .png or .svg").arg(path);
        return false;
    }
    const SnapshotPtr s = finishedSnapshot(error);
    if (!s)
        return false;
    QString why;
    // r0 comes from the snapshot and not from the boxes, so that it belongs to the same run as the
    // fiber drawn.
    const QByteArray picture = outlinePicture(*format, defaultOutlineSize, s->fiber, s->parameters.r0,
                                              why, QStringLiteral("Taper calculator"));
    // An empty array is how outlinePicture() reports failure, with the reason in why.
    if (picture.isEmpty()) {
        error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return writeFile(path, picture, error);
}

bool FileActions::openMeasuredProfile(const QString& path, QString& error)
{
    try {
        // Read into a local first: if this throws, the render area keeps the target it had, and
        // measuredPath still names that one.
        TargetProfile t = readTargetProfile(localPath(path), r0_um(window->form->values()));
        window->render_area->setTarget(std::move(t));
    } catch (const TargetProfileError& e) {
        error = QString::fromLocal8Bit(e.what());
        return false;
    }
    // From here on writeFile() refuses this path.
    measuredPath = path;
    remember(kindMeasured, path);
    showMeasuredTransmission();
    return true;
}

// The optics dock shows the measured taper's transmission where the file
// is a whole taper (or half of one) from r0, and otherwise why not: a
// target for a fit need not reach the untapered fiber.
void FileActions::showMeasuredTransmission()
{
    OpticsDock* dock = window->view_menu ? window->view_menu->opticsDock() : nullptr;
    // Without a dock or a measured profile there is nothing to hand over, and that is no fault.
    if (!dock || measuredPath.isEmpty())
        return;
    const QString& path = measuredPath;
    // r0 is taken from the boxes at each call, so a later call may judge the same file against
    // another r0.
    const double r0 = r0_um(window->form->values());
    const QString name = QFileInfo(path).fileName();
    // The file is read a second time, now as a whole taper, which can fail although
    // openMeasuredProfile() accepted it. Such a fault goes to the dock rather than a message box,
    // and the profile over the outline stays.
    try {
        dock->showMeasured(name, std::make_shared<const MeasuredTaper>(readMeasuredTaper(localPath(path), r0)),
                           r0);
    } catch (const TargetProfileError& e) {
        dock->showMeasuredFault(name, QString::fromLocal8Bit(e.what()));
    }
}

bool FileActions::openMeasuredTrace(const QString& path, QString& error)
{
    // The first attempt gives no pull speed, so files that do not need one open without a
    // question.
    if (openMeasuredTrace(path, MeasuredTraceOptions{}, error))
        return true;
    // The reader's one refusal that a question answers: a time axis.
    if (!error.contains(QStringLiteral("a time axis needs the pull speed")))
        return false;
    // The first refusal must not linger in error when the user cancels or the second attempt
    // succeeds.
    error.clear();
    MeasuredTraceOptions options;
    {
        bool ok = false;
        const double speed = QInputDialog::getDouble(
            window, tr("Open measured trace"),
            tr("%1 gives the time (time_s). The pull speed, the rate at which the fiber's length grows "
               "(both stages together), in um/s:")
                .arg(QFileInfo(path).fileName()),
            100, 0.001, 1e6, 3, &ok);
        if (!ok)
            return true;  // nothing opened, nothing to report
        // With the speed set, the second attempt goes straight to the other overload, so the
        // question is asked at most once.
        options.pullSpeed_um_per_s = speed;
    }
    return openMeasuredTrace(path, options, error);
}

bool FileActions::openMeasuredTrace(const QString& path, const MeasuredTraceOptions& options, QString& error)
{
    // The old trace and its path stay in place until the new file has been read.
    std::shared_ptr<const MeasuredTrace> read;
    try {
        read = std::make_shared<const MeasuredTrace>(readMeasuredTrace(localPath(path), options));
    } catch (const MeasuredTraceError& e) {
        error = QString::fromLocal8Bit(e.what());
        return false;
    }
    // The trace is shared and const: the dock and the dialogs can hold it while a later opening
    // replaces this pointer.
    trace = std::move(read);
    tracePath = path;
    remember(kindTrace, path);
    // The dock is where the trace is drawn: shown, and handed the trace
    // (a dock made now takes it as it is made).
    const bool dockMade = window->view_menu && window->view_menu->opticsDock();
    if (window->view_menu)
        window->view_menu->actionOptics->setChecked(true);
    if (dockMade)
        showMeasuredTrace();
    return true;
}

void FileActions::showMeasuredTrace()
{
    OpticsDock* dock = window->view_menu ? window->view_menu->opticsDock() : nullptr;
    // With a dock but no trace yet, the dock is left as it is.
    if (dock && trace)
        dock->showMeasuredTrace(QFileInfo(tracePath).fileName(), trace);
}

QStringList FileActions::recentFiles() const
{
    // Read from the settings on each call, with no copy kept here; a missing key gives an empty
    // list.
    return windowSettings().value(recentKey).toStringList();
}

SnapshotPtr FileActions::finishedSnapshot(QString& error) const
{
    // Null while the run for the present values is unfinished, so an export cannot write a
    // half-drawn profile.
    SnapshotPtr s = window->thread->finishedSnapshot();
    if (!s) {
        error =
            tr("The simulation of these values has not finished yet; try again when the results show.");
        return nullptr;
    }
    return s;
}

bool FileActions::writeFile(const QString& path, const QByteArray& bytes, QString& error) const
{
    const QFileInfo info(path);
    // The inputs on show are guarded before anything is opened. sameFile() compares resolved
    // paths, so a link to the measured file is refused too.
    if (!measuredPath.isEmpty() && sameFile(path, measuredPath)) {
        error = QStringLiteral("%1: this is the measured profile shown; choose another file").arg(path);
        return false;
    }
    if (!tracePath.isEmpty() && sameFile(path, tracePath)) {
        error = QStringLiteral("%1: this is the measured trace shown; choose another file").arg(path);
        return false;
    }
    // A name that does not exist yet passes; a directory or a device is refused here, before
    // QSaveFile tries to replace it.
    if (info.exists() && !info.isFile()) {
        error = QStringLiteral("%1: not a regular file; the window writes only regular files").arg(path);
        return false;
    }
    // QSaveFile writes to a temporary file, and commit() renames it over path. If opening, writing
    // in full or committing fails, the old file keeps its contents.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // The error text is taken before cancelWriting(), which discards the temporary file.
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

void FileActions::ask(Asking how, const QString& title, const QString& filter, Act act)
{
    const QString path = how == Asking::open
                             ? QFileDialog::getOpenFileName(window, title, {}, filter)
                             : QFileDialog::getSaveFileName(window, title, {}, filter);
    QString error;
    // An empty path means the file dialog was cancelled, which ends quietly.
    if (!path.isEmpty() && !(this->*act)(path, error))
        report(title, error);
}

void FileActions::remember(const QString& kind, const QString& path)
{
    // The path is made absolute because the entry outlives this run and its working directory.
    const QString entry = kind + QLatin1Char(':') + QFileInfo(path).absoluteFilePath();
    QStringList recent = recentFiles();
    // Removing before prepending moves a reopened file to the front instead of listing it twice:
    // a, b, c becomes c, a, b when c is opened. The kind is part of the entry, so one file opened
    // both as a profile and as a trace keeps two entries.
    recent.removeAll(entry);
    recent.prepend(entry);
    while (recent.size() > recentCount)
        recent.removeLast();
    windowSettings().setValue(recentKey, recent);
    // Later: the entry that asked for this may be one of the menu's own
    // actions, still busy emitting its signal.
    QMetaObject::invokeMethod(this, &FileActions::fillRecentMenu, Qt::QueuedConnection);
}

void FileActions::fillRecentMenu()
{
    // clear() deletes the actions the menu owns, which is why remember() queues this call instead
    // of making it from within an action's signal.
    menuRecent->clear();
    const QStringList recent = recentFiles();
    menuRecent->setEnabled(!recent.isEmpty());
    for (const QString& entry : recent) {
        const QString kind = entry.section(QLatin1Char(':'), 0, 0);
        // Section 1 to the end keeps further colons: trace:C:/lab/a.csv gives the kind trace and
        // the path C:/lab/a.csv.
        const QString path = entry.section(QLatin1Char(':'), 1);
        const QString name = QFileInfo(path).fileName();
        // The parameters case is the default, so an entry with an unknown kind is opened as a
        // parameters file.
        QString text = name, title = tr("Open parameters");
        Act open = &FileActions::openParameters;
        if (kind == kindMeasured) {
            text = tr("%1 (measured profile)").arg(name);
            title = tr("Open measured profile");
            open = &FileActions::openMeasuredProfile;
        } else if (kind == kindTrace) {
            text = tr("%1 (measured trace)").arg(name);
            title = tr("Open measured trace");
            open = static_cast<Act>(&FileActions::openMeasuredTrace);
        }
        QAction* a = menuRecent->addAction(text);
        a->setData(path);
        // The captures are copies, since the loop's variables are gone when the entry is clicked.
        connect(a, &QAction::triggered, this, [this, open, title, path] {
            QString error;
            if (!(this->*open)(path, error))
                report(title, error);
        });
    }
}

void FileActions::report(const QString& title, const QString& error)
{
    QMessageBox::warning(window, title, error);
}

}  // namespace taper
