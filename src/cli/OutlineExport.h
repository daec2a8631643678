#pragma once

#include "paint/OutlinePicture.h"

namespace taper {

class OutputPart;
const OutputPart& outlineOutput();  // --outline FILE

}  // namespace taper
