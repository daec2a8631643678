#pragma once

#include "sim/HotZoneProgram.h"
#include "sim/SimulationParameters.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace taper {

// A parameters file: one JSON object whose member "parameters" holds
// parameter names and values in the units of the window and of taper-sim's
// options (x0 in mm, L2 in 1E-4/um, T0 in degrees C, ...), the same keys and
// units as the "parameters" of taper-sim's --json report, so a report is a
// parameters file too. The window saves and opens them; taper-sim reads one
// with --params.
//
// A draw heated by a tabulated program carries it in the member
// "hot_zone_program": its rows [x_um, hot_zone_um] in order, one a line, the
// columns of the CSV that taper-sim --hot-zone reads, numbers in shortest
// round-trip form. Inline rather than a path beside it, so that the file
// alone is the whole draw: it can be mailed, archived or moved and still
// draws the same taper. Without the member the draw is heated by the
// polynomial L0 .. L5.

// A file that cannot be used; what() is one line naming the file and the
// line or the parameter: "run.json:4: x0: 2000 is out of range; allowed:
// 0.01 to 1000 [mm]".
class ParameterFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The member that holds a tabulated heat program.
inline constexpr const char* heatProgramKey = "hot_zone_program";

// The file's text for these values: every window parameter, then every
// optics parameter, one per line, numbers in shortest round-trip form (the
// same in every locale); then the rows of program, when there is one.
std::string parameterFileText(const FormValues& values, const OpticsValues& optics,
                              const HotZoneProgram* program = nullptr);

// Sets the parameters that text names, of any group; the others keep their
// values. Every name must be a parameter's and every value a number within
// its range and of its kind (whole numbers for counts), and none given
// twice; members other than "parameters" and "hot_zone_program" are
// ignored. A front end with narrower rules adds them as extra: why it
// cannot take the value (empty when it can). A heat program is checked as
// taper-sim --hot-zone checks its file (at least one row, the extrusion
// rising from 0 or more, every hot zone positive, both within the ranges of
// x0 and L0) and goes to *program, which is reset when the file has none
// (program null: checked, not kept). On any fault nothing is changed and
// ParameterFileError is thrown, naming sourceName and the line.
using ParameterCheck = std::function<std::string(const ParameterInfo&, double)>;
void applyParameterFile(const std::string& text, const std::string& sourceName, FormValues& values,
                        OpticsValues& optics, const ParameterCheck& extra = {},
                        std::optional<HotZoneProgram>* program = nullptr);

// A parameters file holds some forty short lines and, with a heat program,
// a line per row: as many as a heat program's own file may hold (a recipe
// has a row per pass). A larger file is refused before it is read.
inline constexpr std::size_t maxParameterFileBytes = std::size_t{1000} * 1000 * 1000;

// The same from the file at path (named as given in messages): a folder, a
// file above maxParameterFileBytes or a silent FIFO is refused as
// readInputFile (text/InputFile.h) refuses it.
void readParameterFile(const std::string& path, FormValues& values, OpticsValues& optics,
                       const ParameterCheck& extra = {}, std::optional<HotZoneProgram>* program = nullptr);

}  // namespace taper
