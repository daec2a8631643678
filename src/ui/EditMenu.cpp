#include "ui/EditMenu.h"

#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QUndoCommand>
#include <QUndoStack>

namespace taper {

namespace {

// The one box two value sets differ in, or -1 (none, or several).
int onlyChange(const FormValues& a, const FormValues& b)
{
    int changed = -1;
    for (int i = 0; i < parameterCount; ++i) {
        if (a[i] == b[i])
            continue;
        if (changed >= 0)
            return -1;
        changed = i;
    }
    return changed;
}

}  // namespace

// One step: the values before and after. It is pushed after the change has
// happened, so its first redo() does nothing.
class ValuesChange : public QUndoCommand {
public:
    ValuesChange(EditMenu* owner, const WindowDraw& from, const WindowDraw& to)
        : menu(owner), before(from), after(to),
          box(from.heat.sharedTable() == to.heat.sharedTable() ? onlyChange(from.values, to.values) : -1)
    {
        setText(box >= 0 ? QObject::tr("change of %1")
                               .arg(QString::fromLatin1(parameterTable[box].name.data(),
                                                        qsizetype(parameterTable[box].name.size())))
                         : from.heat.sharedTable() != to.heat.sharedTable() ? QObject::tr("change of the heat program")
                                                                            : QObject::tr("change of the parameters"));
        sinceEdit.start();
    }

    // A change of one box merges with the step before when that changed the
    // same box a moment ago: the keystrokes of one typed value.
    int id() const override { return box >= 0 ? box : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const ValuesChange*>(other);
        if (next->box != box || sinceEdit.elapsed() > EditMenu::typingMs)
            return false;
        after = next->after;
        sinceEdit.restart();
        return true;
    }
    void undo() override { menu->restore(before); }
    void redo() override
    {
        if (done)
            menu->restore(after);
        done = true;
    }

private:
    EditMenu* menu;
    WindowDraw before;
    WindowDraw after;
    int box;
    QElapsedTimer sinceEdit;
    bool done = false;
};

EditMenu::EditMenu(MainWindow* w) : QObject(w), window(w), current{w->form->values(), w->heatProgram(), w->heatSource()}
{
    history = new QUndoStack(this);
    menuEdit = new QMenu(tr("Edit"), w);
    menuEdit->setObjectName(QStringLiteral("menuEdit"));
    actionUndo = history->createUndoAction(this, tr("Undo"));
    actionUndo->setShortcut(QKeySequence::Undo);
    actionRedo = history->createRedoAction(this, tr("Redo"));
    actionRedo->setShortcut(QKeySequence::Redo);
    actionReset = new QAction(tr("Reset to defaults"), this);
    menuEdit->addAction(actionUndo);
    menuEdit->addAction(actionRedo);
    menuEdit->addSeparator();
    menuEdit->addAction(actionReset);
    w->form->menuBar->insertMenu(w->form->menuHelp->menuAction(), menuEdit);
    connect(actionReset, &QAction::triggered, this, &EditMenu::resetToDefaults);
}

void EditMenu::changed(const WindowDraw& now)
{
    if (now == current)
        return;
    const WindowDraw before = current;
    current = now;
    if (!restoring)
        history->push(new ValuesChange(this, before, now));
}

void EditMenu::resetToDefaults()
{
    window->applyDraw(initialFormValues(), HeatProgram(), QString());
}

void EditMenu::restore(const WindowDraw& draw)
{
    restoring = true;
    window->applyDraw(draw.values, draw.heat, draw.heatSource);
    restoring = false;
}

}  // namespace taper
