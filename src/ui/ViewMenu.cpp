#include "ui/ViewMenu.h"

#include "ui/FileActions.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/OpticsDock.h"
#include "ui/WindowSettings.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace taper {

namespace {

const QString shownKey = QStringLiteral("view/opticsDock");

}  // namespace

ViewMenu::ViewMenu(MainWindow* w) : QObject(w), window(w)
{
    menuView = new QMenu(tr("View"), w);
    menuView->setObjectName(QStringLiteral("menuView"));
    actionOptics = menuView->addAction(tr("Optics"));
    actionOptics->setCheckable(true);
    actionOptics->setShortcut(QKeySequence(tr("Ctrl+Shift+O")));
    w->form->menuBar->insertMenu(w->form->menuHelp->menuAction(), menuView);
    connect(actionOptics, &QAction::toggled, this, [this](bool on) {
        setOpticsShown(on);
        windowSettings().setValue(shownKey, on);
    });
    connect(w->file_actions, &FileActions::opticsChanged, this, [this] {
        if (dock)
            dock->reloadOptics();
    });
    if (windowSettings().value(shownKey, false).toBool())
        actionOptics->setChecked(true);
}

void ViewMenu::setOpticsShown(bool shown)
{
    if (shown && !dock) {
        dock = new OpticsDock(window->thread.get(), window);
        window->addDockWidget(Qt::RightDockWidgetArea, dock);
        // The dock's own close button unticks the entry (and is remembered).
        connect(dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
            if (!visible && window->isVisible() && !window->quitRequested() && !dock->isVisible())
                actionOptics->setChecked(false);
        });
    }
    if (dock)
        dock->setVisible(shown);
}

}  // namespace taper
