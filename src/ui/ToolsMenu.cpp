#include "ui/ToolsMenu.h"

#include "ui/CalibrateDialog.h"
#include "ui/DesignDialog.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace taper {

namespace {

void showDialog(QDialog* d)
{
    d->show();
    d->raise();
    d->activateWindow();
}

}  // namespace

ToolsMenu::ToolsMenu(MainWindow* w) : QObject(w), window(w)
{
    menuTools = new QMenu(tr("Tools"), w);
    menuTools->setObjectName(QStringLiteral("menuTools"));
    actionCalibrate = menuTools->addAction(tr("Calibrate..."));
    actionCalibrate->setShortcut(QKeySequence(tr("Ctrl+Shift+C")));
    actionDesign = menuTools->addAction(tr("Design..."));
    actionDesign->setShortcut(QKeySequence(tr("Ctrl+Shift+D")));
    w->form->menuBar->insertMenu(w->form->menuHelp->menuAction(), menuTools);
    connect(actionCalibrate, &QAction::triggered, this, [this] { showDialog(calibrateDialog()); });
    connect(actionDesign, &QAction::triggered, this, [this] { showDialog(designDialog()); });
}

CalibrateDialog* ToolsMenu::calibrateDialog()
{
    if (!calibrate)
        calibrate = new CalibrateDialog(*window);
    return calibrate;
}

DesignDialog* ToolsMenu::designDialog()
{
    if (!design)
        design = new DesignDialog(*window);
    return design;
}

}  // namespace taper
