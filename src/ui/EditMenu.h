#pragma once

#include "optics/FiberOptics.h"
#include "sim/HeatProgram.h"
#include "sim/SimulationParameters.h"

#include <QString>

#include <QObject>

class QAction;
class QMenu;
class QUndoStack;

namespace taper {

class MainWindow;

// What one step of the history puts back: the values in the boxes, the
// heat program (a table is the same when it is the same shared table) and
// the fiber's optics of the optics dock (the stored ones, also while the
// dock is closed).
struct WindowDraw {
    FormValues values{};
    HeatProgram heat;
    QString heatSource;  // the table's name, empty for the polynomial
    OpticsValues optics{};
    ModeModel model = ModeModel::vector;
    bool sameDraw(const WindowDraw& o) const
    {
        return values == o.values && heat.sharedTable() == o.heat.sharedTable();
    }
    bool operator==(const WindowDraw& o) const { return sameDraw(o) && optics == o.optics && model == o.model; }
};

// Edit > Undo, Redo and Reset to defaults. Every change of the values in the
// boxes is one step: a value typed or stepped in one box (the keystrokes of
// one value, and the arrow clicks of one box in a row, make one step), an
// Apply, an opened parameters file, a heat program opened or dropped, a
// reset; so is a change of the optics dock's boxes or its mode model.
// Undo and redo put the values back as Apply does, with one restart (none
// when only the optics change: the dock works them out afresh). Reset
// leaves the optics, which describe the user's fiber, as they are.
class EditMenu : public QObject {
    Q_OBJECT

public:
    // Changes of one box within this time of each other are one step.
    static constexpr int typingMs = 1500;

    explicit EditMenu(MainWindow* window);

    QMenu* menuEdit = nullptr;
    QAction* actionUndo = nullptr;   // QKeySequence::Undo
    QAction* actionRedo = nullptr;   // QKeySequence::Redo
    QAction* actionReset = nullptr;  // Reset to defaults
    QUndoStack* history = nullptr;

    // The boxes now hold values (the window calls this on every restart);
    // a difference from the values before is a new step.
    void changed(const WindowDraw& now);
    // The stored optics changed (the dock's boxes): a new step when they
    // differ from those before.
    void opticsChanged();
    // Puts the form's initial values into the boxes and heats by the
    // polynomial again (one step).
    void resetToDefaults();

private:
    friend class ValuesChange;
    void restore(const WindowDraw& draw);

    MainWindow* window;
    WindowDraw current;
    bool restoring = false;  // an undo or redo is putting values back
};

}  // namespace taper
