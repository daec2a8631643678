#pragma once

#include "sim/SimulationParameters.h"
#include "ui/OpticsWorker.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace taper {

// What the boxes will hold after a dialog's Apply, drawn and looked at as the
// window and its optics dock will: a fit's values rounded to the boxes'
// decimals are another taper, sometimes a rather different one (the
// polynomial's high terms especially), so the dialog reports this one.
struct AppliedCheck {
    FormValues values{};      // what Apply puts into the boxes
    OpticsFigures optics;     // of their final profile (optics.input.snapshot)
    double waist_um = 0;      // diameter, twice the thinnest radius
    double length_um = 0;     // thinned length, both halves
    std::vector<std::string> warnings;  // the draw's glass warnings
    std::optional<double> target;       // a transmission target, a power fraction
    bool meetsTarget = false;           // with target: the transmission reaches it
    int neighboursTried = 0;            // rounded neighbours drawn after the rounded values failed
    bool stopped = false;               // cancelled: the figures are not all there
};

struct AppliedCheckRequest {
    FormValues rounded{};             // the fit's values in the boxes' decimals
    std::vector<int> fitted;          // the parameters a neighbour may change by one last digit
    FiberOptics fiber;                // the dock's optics
    ModeModel model = ModeModel::vector;
    std::optional<double> target;     // transmission target
    HeatProgram heat;                 // what heats the draw after Apply
};

// Draws request.rounded and works out its figures. With a target they do
// not reach, the neighbours that differ in one fitted parameter by one
// step of its last decimal are tried in turn, and the first that reaches
// the target is the result (meetsTarget false: none does). onDraw is told
// how many candidates were drawn so far; stop ends the work within a pass.
AppliedCheck checkApplied(const AppliedCheckRequest& request, const std::atomic<bool>* stop,
                          const std::function<void(int drawn)>& onDraw);

// The figure the dock will show reaches target (its resolution error is
// reported beside it, as a warning when above its limit).
bool reachesTarget(const OpticsFigures& f, double target);

// The report lines of a check (each ending in a newline), worded as the
// window's result labels and the optics dock.
QString appliedCheckText(const AppliedCheck& check);

}  // namespace taper
