#pragma once

#include "sim/SimulationParameters.h"

#include <QObject>

class QAction;
class QMenu;
class QUndoStack;

namespace taper {

class MainWindow;

// Edit > Undo, Redo and Reset to defaults. Every change of the values in the
// boxes is one step: a value typed or stepped in one box (the keystrokes of
// one value, and the arrow clicks of one box in a row, make one step), an
// Apply, an opened parameters file, a reset. Undo and redo put the values
// back as Apply does, with one restart.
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
    void changed(const FormValues& values);
    // Puts the form's initial values into the boxes (one step).
    void resetToDefaults();

private:
    friend class ValuesChange;
    void restore(const FormValues& values);

    MainWindow* window;
    FormValues current{};
    bool restoring = false;  // an undo or redo is putting values back
};

}  // namespace taper
