#pragma once

#include "sim/HeatProgram.h"
#include "sim/SimulationParameters.h"
#include "ui/DialogHost.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class QLabel;
class QSplashScreen;

namespace taper {

class EditMenu;
class FileActions;
class ToolsMenu;
class ViewMenu;
class RenderArea;
class TaperThread;
struct MainWindowForm;
struct ProfileSnapshot;

// The main window and the controller between the form, the simulation
// thread and the profile view. Every spin-box change restarts the
// simulation at once; a self-re-arming tick every 500 ms shows the figures
// of the newest snapshot, hands it to the view and counts down the start-up
// splash.
class MainWindow : public QMainWindow, public DialogHost {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Stops the worker (waiting at most for the pass in progress) before the
    // widgets go, so nothing is torn down under a running thread.
    ~MainWindow() override;

    // True once Quit has run: the worker has stopped and the application's
    // event loop has been told to end. Start-up checks it while it waits
    // for the splash, before the event loop runs.
    bool quitRequested() const { return quitting; }

    // 5 after construction; every tick lowers it by 1 while it is above 0.
    // Start-up shows the window only once it reads 0.
    int splash_countdown = 5;

    std::unique_ptr<MainWindowForm> form;
    RenderArea* render_area = nullptr;  // owned by the widget tree
    std::unique_ptr<TaperThread> thread;
    QSplashScreen* about_splash = nullptr;  // the About window, made on first use

    // What the window offers beyond the form, in menus, a dock and dialogs.
    FileActions* file_actions = nullptr;
    ViewMenu* view_menu = nullptr;
    ToolsMenu* tools_menu = nullptr;
    EditMenu* edit_menu = nullptr;

    // What the dialogs may ask of the window (DialogHost).
    QWidget* hostWidget() override { return this; }
    QAction* quitAction() const override;
    FormValues formValues() const override;
    void applyValues(const FormValues& v) override;
    QString measuredFile() const override;
    std::shared_ptr<const MeasuredTrace> measuredTrace() const override;
    QString measuredTraceFile() const override;
    bool writeOutput(const QString& path, const QByteArray& bytes, QString& error) const override;

    // The warnings that hold for the values in the boxes, one sentence
    // each: the finished draw's glass warnings and, while the optics dock
    // shows the figures of that draw, a resolution error above its limit.
    // The status bar shows them, joined, on every tick while they hold.
    const QStringList& warnings() const { return shownWarnings; }

    // How the draw is heated: the polynomial L0 .. L5 of the boxes, or a
    // table (File > Open heat program..., a design's program), which leaves
    // those boxes out of the draw; heatSource() names the table for the
    // user (its file), empty for the polynomial.
    const HeatProgram& heatProgram() const { return heat; }
    const QString& heatSource() const { return heatName; }
    // Puts v into the boxes and heats the draw with h, as one change: one
    // restart, one step of Edit > Undo.
    void applyDraw(const FormValues& v, const HeatProgram& h, const QString& source) override;

private slots:
    void on_actionQuit_triggered();
    void on_actionAbout_Quorvane_triggered();
    void redraw_slot();
    void anim();
    void params_updated();
    void splash_destroyed();

private:
    void showResults(const ProfileSnapshot& s);
    void showNotAvailable();
    void showWarnings();
    // Disables L0 .. L5 while a table heats the draw, with the reason in
    // their tooltips and the status bar, and enables them again after.
    void showHeatProgram();

    bool quitting = false;
    QStringList shownWarnings;
    HeatProgram heat;
    QString heatName;
    QLabel* heatNote = nullptr;   // in the status bar while a table heats the draw
    QStringList polynomialTips;  // the L boxes' own tooltips, L0 first
};

}  // namespace taper
