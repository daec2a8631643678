#pragma once

#include "fit/MeasuredTrace.h"
#include "sim/HeatProgram.h"
#include "sim/SimulationParameters.h"

#include <memory>

class QAction;
class QByteArray;
class QString;
class QWidget;

namespace taper {

// What the window's dialogs may ask of the window, and no more: the values
// in its boxes, to put values into them, to write an output the way every
// output of the window is written, and its Quit. The main window implements
// it; a dialog never reaches the window's widgets or workers.
class DialogHost {
public:
    // The window as the dialogs' parent widget.
    virtual QWidget* hostWidget() = 0;
    // Quit, which the dialogs carry too (its shortcut works there).
    virtual QAction* quitAction() const = 0;
    // The values in the boxes, form units.
    virtual FormValues formValues() const = 0;
    // Puts v (form units, each a value its box holds: boxFault) into the
    // boxes and restarts the simulation once, as a change of one box would.
    virtual void applyValues(const FormValues& v) = 0;
    // The same, and the draw heated by heat from then on (a table leaves
    // L0 .. L5 out of it; source names the table for the user).
    virtual void applyDraw(const FormValues& v, const HeatProgram& heat, const QString& source) = 0;
    // The measured profile shown over the outline, empty when none.
    virtual QString measuredFile() const = 0;
    // The measured trace shown in the optics dock and its file; null and
    // empty when none.
    virtual std::shared_ptr<const MeasuredTrace> measuredTrace() const = 0;
    virtual QString measuredTraceFile() const = 0;
    // Writes bytes to path beside itself and renames it into place; false
    // with error set to one line when it could not (nothing changed then).
    virtual bool writeOutput(const QString& path, const QByteArray& bytes, QString& error) const = 0;

protected:
    ~DialogHost() = default;
};

}  // namespace taper
