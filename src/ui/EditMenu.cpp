#include "ui/EditMenu.h"

#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/OpticsDock.h"
#include "ui/ViewMenu.h"
#include "ui/WindowSettings.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QUndoCommand>
#include <QUndoStack>

namespace taper {

namespace {

// The one box two draws differ in: a form box's index, or parameterCount
// plus an optics box's; -1 when none or several, or the heat or the mode
// model differ.
int onlyChange(const WindowDraw& a, const WindowDraw& b)
{
    if (a.heat.sharedTable() != b.heat.sharedTable() || a.model != b.model)
        return -1;
    int changed = -1;
    const auto note = [&changed](bool same, int box) {
        if (same)
            return true;
        changed = changed == -1 ? box : -2;
        return changed != -2;
    };
    for (int i = 0; i < parameterCount; ++i)
        if (!note(a.values[std::size_t(i)] == b.values[std::size_t(i)], i))
            return -1;
    for (std::size_t i = 0; i < opticsParameters.size; ++i)
        if (!note(a.optics[i] == b.optics[i], parameterCount + int(i)))
            return -1;
    return changed;
}

QString boxName(int box)
{
    const std::string_view name =
        box < parameterCount ? parameterTable[box].name : opticsParameters.rows[std::size_t(box - parameterCount)].name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// What a step changed, for the Undo and Redo entries.
QString stepText(const WindowDraw& from, const WindowDraw& to, int box)
{
    if (box >= 0)
        return QObject::tr("change of %1").arg(boxName(box));
    if (from.heat.sharedTable() != to.heat.sharedTable())
        return QObject::tr("change of the heat program");
    if (from.sameDraw(to))
        return from.model != to.model && from.optics == to.optics ? QObject::tr("change of the mode model")
                                                                   : QObject::tr("change of the optics");
    return QObject::tr("change of the parameters");
}

}  // namespace

// One step: the values before and after. It is pushed after the change has
// happened, so its first redo() does nothing.
class ValuesChange : public QUndoCommand {
public:
    ValuesChange(EditMenu* owner, const WindowDraw& from, const WindowDraw& to)
        : menu(owner), before(from), after(to), box(onlyChange(from, to))
    {
        setText(stepText(from, to, box));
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

EditMenu::EditMenu(MainWindow* w)
    : QObject(w), window(w),
      current{w->form->values(), w->heatProgram(), w->heatSource(), storedOptics(), storedModeModel()}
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

void EditMenu::opticsChanged()
{
    WindowDraw now = current;
    now.optics = storedOptics();
    now.model = storedModeModel();
    changed(now);
}

void EditMenu::resetToDefaults()
{
    window->applyDraw(initialFormValues(), HeatProgram(), QString());
}

void EditMenu::restore(const WindowDraw& draw)
{
    restoring = true;
    if (draw.optics != storedOptics() || draw.model != storedModeModel()) {
        storeOptics(draw.optics);
        storeModeModel(draw.model);
        if (OpticsDock* dock = window->view_menu ? window->view_menu->opticsDock() : nullptr)
            dock->reloadOptics();
    }
    if (draw.sameDraw(current))
        current = draw;  // the optics alone: the draw goes on
    else
        window->applyDraw(draw.values, draw.heat, draw.heatSource);
    restoring = false;
}

}  // namespace taper
