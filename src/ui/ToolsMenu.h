#pragma once

#include <QObject>

class QAction;
class QMenu;

namespace taper {

class CalibrateDialog;
class DesignDialog;
class MainWindow;

// Tools > Calibrate... and Design...: non-modal dialogs, made on first use
// and kept (with their fields) while the window lives.
class ToolsMenu : public QObject {
    Q_OBJECT

public:
    explicit ToolsMenu(MainWindow* window);

    QMenu* menuTools = nullptr;
    QAction* actionCalibrate = nullptr;  // Ctrl+Shift+C
    QAction* actionDesign = nullptr;     // Ctrl+Shift+D

    // The dialogs, made (not shown) on first call.
    CalibrateDialog* calibrateDialog();
    DesignDialog* designDialog();

private:
    MainWindow* window;
    CalibrateDialog* calibrate = nullptr;  // owned by the window's widget tree
    DesignDialog* design = nullptr;
};

}  // namespace taper
