#pragma once

#include "text/ProfileText.h"

namespace taper {

class OutputPart;
const OutputPart& profileOutput();  // --profile FILE, or - for standard output (profileCsv)

}  // namespace taper
