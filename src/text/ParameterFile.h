#pragma once

#include "sim/SimulationParameters.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

namespace taper {

// A parameters file: one JSON object whose member "parameters" holds
// parameter names and values in the units of the window and of taper-sim's
// options (x0 in mm, L2 in 1E-4/um, T0 in degrees C, ...), the same keys and
// units as the "parameters" of taper-sim's --json report, so a report is a
// parameters file too. The window saves and opens them; taper-sim reads one
// with --params.

// A file that cannot be used; what() is one line naming the file and the
// line or the parameter: "run.json:4: x0: 2000 is out of range; allowed:
// 0.01 to 1000 [mm]".
class ParameterFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's text for these values: every window parameter, then every
// optics parameter, one per line, numbers in shortest round-trip form (the
// same in every locale).
std::string parameterFileText(const FormValues& values, const OpticsValues& optics);

// Sets the parameters that text names, of any group; the others keep their
// values. Every name must be a parameter's and every value a number within
// its range and of its kind (whole numbers for counts), and none given
// twice; members other than "parameters" are ignored. A front end with
// narrower rules adds them as extra: why it cannot take the value (empty
// when it can). On any fault
// nothing is changed and ParameterFileError is thrown, naming sourceName.
using ParameterCheck = std::function<std::string(const ParameterInfo&, double)>;
void applyParameterFile(const std::string& text, const std::string& sourceName, FormValues& values,
                        OpticsValues& optics, const ParameterCheck& extra = {});

// A parameters file holds some forty short lines; a file larger than this
// is no parameters file, and is refused before it is read.
inline constexpr std::size_t maxParameterFileBytes = 1000 * 1000;

// The same from the file at path (named as given in messages): a folder, a
// file above maxParameterFileBytes or a silent FIFO is refused as
// readInputFile (text/InputFile.h) refuses it.
void readParameterFile(const std::string& path, FormValues& values, OpticsValues& optics,
                       const ParameterCheck& extra = {});

}  // namespace taper
