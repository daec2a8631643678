#pragma once

#include "sim/SimulationParameters.h"

#include <ostream>
#include <vector>

namespace taper {

// The heat-zone length a rig must hold at each step of the draw: one row per
// pass, at the extrusion the pass heats with.
struct RecipeRow {
    double x_um;         // extrusion of both halves so far (0 .. x0), the polynomial's variable
    double hot_zone_um;  // heat-zone length, both halves, never below w0
};

// Replays the draw loop's running sum of x exactly. Throws FitError when the
// draw would not end or would have more than 10 million passes.
std::vector<RecipeRow> heatZoneRecipe(const FormValues& values);

// Writes "x_um,hot_zone_um" and the rows with 17 significant digits.
void writeRecipeCsv(std::ostream& out, const std::vector<RecipeRow>& rows);

} // namespace taper
