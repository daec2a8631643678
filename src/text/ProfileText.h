#pragma once

#include "sim/Segment.h"

#include <string>
#include <vector>

namespace taper {

// The half-profile as CSV for rigs and plotting tools: the header
// index,z_um,radius_um,length_um,temperature_k, then one row per segment from
// the outer end (index 0) to the heat-zone centre. z_um is where the segment
// starts, measured from the outer end: the running sum of the lengths before
// it, in index order (0 for segment 0). Numbers in shortest round-trip form.
// taper-sim --profile and the window's File > Export profile... write it.
std::string profileCsv(const std::vector<Segment>& profile);

}  // namespace taper
