#pragma once

#include "optics/ModeSolver.h"
#include "optics/ScalarModeField.h"
#include "optics/VectorModeField.h"

#include <vector>

namespace taper {

// The interface values the coupling reads, per mode. Scalar (LP0m): psi at
// the core radius and at the outer radius, 1/um. Vector (HE1m and EH1m):
// eZ, ePhi and dRho of the power-normalised field (VectorModeField) at the
// core radius, then the same three at the outer radius.
namespace localField {
inline constexpr int psiCore = 0, psiSurface = 1;
inline constexpr int eZCore = 0, ePhiCore = 1, dRhoCore = 2;
inline constexpr int eZSurface = 3, ePhiSurface = 4, dRhoSurface = 5;
}  // namespace localField

inline constexpr int maxLocalFields = 6;

// How many interface values a mode of the model carries.
constexpr int localFieldCount(ModeModel model)
{
    return model == ModeModel::scalar ? 2 : 6;
}

// The first `modes` local modes at one radius, of the fundamental's
// azimuthal order: LP0m (scalar) or HE1m and EH1m (vector), effective
// indices highest first, with their interface values. Modes past the last
// guided one are cut off: nEff = nOutside and every value 0.
struct LocalModes {
    double radius_um = 0;
    int guided = 0;
    int fields = 0;                          // localFieldCount of the model
    std::vector<double> nEff;                // `modes` entries
    std::vector<std::vector<double>> field;  // field[f][m], `fields` x `modes`
};

LocalModes solveLocalModes(const ModeSolver& solver, double radius_um, int modes);

// The interface values of one mode of index nEff (fields entries).
void localFieldValues(const ModeSolver& solver, double radius_um, double nEff, double* out);

}  // namespace taper
