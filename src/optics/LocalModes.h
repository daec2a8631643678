#pragma once

#include "optics/ModeSolver.h"
#include "optics/ScalarModeField.h"

#include <vector>

namespace taper {

// The first `modes` LP0m at one radius: their effective indices (highest
// first) and the field values at both interfaces. Modes past the last
// guided one are cut off: nEff = nOutside and both values 0.
struct LocalModes {
    double radius_um = 0;
    int guided = 0;
    std::vector<double> nEff, psiCore, psiSurface;  // `modes` entries each
};

// Needs a solver of the scalar model.
LocalModes solveLocalModes(const ModeSolver& solver, double radius_um, int modes);

}  // namespace taper
