#pragma once

#include "optics/FiberOptics.h"
#include "sim/SimulationParameters.h"

#include <QSettings>

namespace taper {

// The desktop program's settings: the recent files, the optics dock and the
// fiber's optics. The form itself keeps nothing: every start shows its
// initial values.
inline QSettings windowSettings()
{
    return QSettings(QStringLiteral("taper"), QStringLiteral("taper-calculator"));
}

// The fiber's optics as the user left them (the table's defaults at first):
// they describe the user's fiber, so they outlive the session.
OpticsValues storedOptics();
void storeOptics(const OpticsValues& values);

// The mode model a word names; anything else (an old or edited setting): vector.
ModeModel modeModelNamed(const QString& word);

// The mode model the optics dock uses (vector at first), kept as its word,
// as taper-sim and Python spell it.
ModeModel storedModeModel();
void storeModeModel(ModeModel model);

}  // namespace taper
