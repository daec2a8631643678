#pragma once

namespace taper {

class OutputPart;

// The draw's glass warnings (text/GlassWarnings.h) as the JSON member
// "warnings", an array of their texts, empty when none. They are printed on
// standard error as the draw ends, whatever holds standard output.
const OutputPart& glassWarningsOutput();

}  // namespace taper
