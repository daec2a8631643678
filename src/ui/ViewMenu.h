#pragma once

#include <QObject>
#include <QSize>

class QAction;
class QMenu;

namespace taper {

class MainWindow;
class ManualDialog;
class OpticsDock;

// View > Manual... shows the user's manual (the Help menu keeps the form's
// one entry). View > Optics: the optics dock, off at first; whether it is shown is
// remembered for the next start. The dock is made when first shown, so a
// window that never shows it holds none of its widgets.
class ViewMenu : public QObject {
    Q_OBJECT

public:
    explicit ViewMenu(MainWindow* window);

    QMenu* menuView = nullptr;
    QAction* actionOptics = nullptr;  // checkable, Ctrl+Shift+O
    QAction* actionManual = nullptr;  // the user's manual, F1

    // The dock, null until it was first shown.
    OpticsDock* opticsDock() const { return dock; }
    // The manual's window, made (not shown) on first call.
    ManualDialog* manualDialog();

private:
    void setOpticsShown(bool shown);
    void growForDock();
    void growForFigures();

    MainWindow* window;
    OpticsDock* dock = nullptr;  // owned by the window's widget tree
    ManualDialog* manual = nullptr;  // made on first use
    bool growPending = false;
    bool figuresPending = false;  // the window grows for the figures' lines
    QSize grownTo;                // the size it grew to last (invalid: none yet)
    int formWidth = 0;  // px, the central widget's before the dock was shown    // the window grows for the dock once both are shown
};

}  // namespace taper
