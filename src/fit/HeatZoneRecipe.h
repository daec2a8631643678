#pragma once

#include "sim/DrawSpec.h"
#include "sim/HotZoneProgram.h"
#include "sim/SimulationParameters.h"

#include <istream>
#include <string>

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
// The lengths are those of the draw's heat program, as the simulation heats.
std::vector<RecipeRow> heatZoneRecipe(const DrawSpec& draw);

// Writes "x_um,hot_zone_um" and the rows with 17 significant digits.
void writeRecipeCsv(std::ostream& out, const std::vector<RecipeRow>& rows);

// Reads a heat program: CSV "x_um,hot_zone_um" as writeRecipeCsv writes it
// (blank lines and '#' comments skipped), at least one row, x >= 0 and
// strictly increasing, every length positive. Throws TargetProfileError
// naming the source and line: "hz.csv:7: the extrusion does not increase".
HotZoneProgram parseHotZoneProgram(std::istream& in, const std::string& sourceName);
HotZoneProgram readHotZoneProgram(const std::string& path);

}  // namespace taper
