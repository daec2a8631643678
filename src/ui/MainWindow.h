#pragma once

#include "sim/SimulationParameters.h"
#include "ui/DialogHost.h"

#include <QMainWindow>

#include <memory>

class QSplashScreen;

namespace taper {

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

    // What the dialogs may ask of the window (DialogHost).
    QWidget* hostWidget() override { return this; }
    QAction* quitAction() const override;
    FormValues formValues() const override;
    void applyValues(const FormValues& v) override;
    QString measuredFile() const override;
    bool writeOutput(const QString& path, const QByteArray& bytes, QString& error) const override;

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

    bool quitting = false;
};

}  // namespace taper
