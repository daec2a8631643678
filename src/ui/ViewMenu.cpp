#include "ui/ViewMenu.h"

#include "ui/EditMenu.h"
#include "ui/FileActions.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/ManualDialog.h"
#include "ui/OpticsDock.h"
#include "ui/WindowSettings.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace taper {

namespace {

const QString shownKey = QStringLiteral("view/opticsDock");
constexpr int settleMs = 50;

}  // namespace

ViewMenu::ViewMenu(MainWindow* w) : QObject(w), window(w)
{
    menuView = new QMenu(tr("View"), w);
    menuView->setObjectName(QStringLiteral("menuView"));
    actionOptics = menuView->addAction(tr("Optics"));
    actionOptics->setCheckable(true);
    actionOptics->setShortcut(QKeySequence(tr("Ctrl+Shift+O")));
    menuView->addSeparator();
    actionManual = menuView->addAction(tr("Manual..."));
    actionManual->setShortcut(QKeySequence::HelpContents);
    connect(actionManual, &QAction::triggered, this, [this] {
        ManualDialog* d = manualDialog();
        d->show();
        d->raise();
        d->activateWindow();
    });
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

ManualDialog* ViewMenu::manualDialog()
{
    if (!manual)
        manual = new ManualDialog(window);
    return manual;
}

void ViewMenu::setOpticsShown(bool shown)
{
    if (shown && !dock) {
        dock = new OpticsDock(window->thread.get(), window);
        window->addDockWidget(Qt::RightDockWidgetArea, dock);
        connect(dock, &OpticsDock::opticsStored, window->edit_menu, &EditMenu::opticsChanged);
        connect(dock, &OpticsDock::figuresShown, this,
                [this] { QTimer::singleShot(0, this, &ViewMenu::growForFigures); });
        if (window->file_actions) {  // a profile or a trace opened before the dock was made
            window->file_actions->showMeasuredTransmission();
            window->file_actions->showMeasuredTrace();
        }
        // The dock's own close button unticks the entry (and is remembered).
        connect(dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
            if (!visible && window->isVisible() && !window->quitRequested() && !dock->isVisible())
                actionOptics->setChecked(false);
            // Shown with the window at start-up: the sizes are known only now.
            if (visible && growPending)
                QTimer::singleShot(0, this, &ViewMenu::growForDock);
        });
    }
    if (!dock)
        return;
    if (shown && !dock->isVisible()) {
        // The form's width before the dock takes its share (the window's
        // before it is first shown).
        formWidth = window->isVisible() ? window->centralWidget()->width() : window->width();
        growPending = true;
        figuresPending = true;
        grownTo = QSize();
    }
    dock->setVisible(shown);
    if (shown && window->isVisible())
        QTimer::singleShot(0, this, &ViewMenu::growForDock);
}

// The form keeps its width beside the dock: the window grows by the dock's
// size as far as the screen allows; what does not fit, the dock scrolls.
void ViewMenu::growForDock()
{
    if (!growPending || !window->isVisible() || !dock->isVisible())
        return;
    growPending = false;
    const QSize full = dock->fullSize();
    const QWidget* central = window->centralWidget();
    const int separator = window->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, window);
    const int chrome = window->height() - central->height();  // menu and status bars
    QSize wanted(std::max(window->width(), formWidth + separator + full.width()),
                 std::max(window->height(), full.height() + chrome));
    if (const QScreen* screen = window->screen()) {
        // The frame the window manager adds (known once the window is shown).
        const QSize frame = window->frameGeometry().size() - window->geometry().size();
        wanted = wanted.boundedTo(screen->availableGeometry().size() - frame);
    }
    window->resize(wanted);
    // The form keeps its width; the dock has the rest, scrolling when short.
    window->resizeDocks({dock},
                        {std::max(wanted.width() - separator - formWidth, dock->minimumSizeHint().width())},
                        Qt::Horizontal);
}

// The dock's size is estimated before its figures are in; the lines they
// wrap into are known only once they show (and a figure compared later adds
// some). Then the window grows by what the dock still scrolls, as far as
// the screen allows, until the user sizes the window: their size stands.
void ViewMenu::growForFigures()
{
    if (!figuresPending || growPending || !window->isVisible() || !dock->isVisible())
        return;
    if (grownTo.isValid() && window->size() != grownTo) {
        figuresPending = false;  // sized by hand since
        return;
    }
    const int missing = dock->scrolledHeight();
    int height = window->height() + missing;
    if (const QScreen* screen = window->screen()) {
        const int frame = window->frameGeometry().height() - window->geometry().height();
        height = std::min(height, screen->availableGeometry().height() - frame);
    }
    const bool grows = missing > 0 && height > window->height();
    if (grows)
        window->resize(window->width(), height);
    grownTo = window->size();
    // The dock's layout settles after the resize and may wrap its lines
    // anew: look again then.
    if (grows)
        QTimer::singleShot(settleMs, this, &ViewMenu::growForFigures);
}

}  // namespace taper
