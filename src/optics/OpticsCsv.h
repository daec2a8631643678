#pragma once

#include "optics/Adiabaticity.h"
#include "optics/TransmissionRun.h"

#include <string>
#include <vector>

namespace taper {

// The optics' tables as CSV, numbers in shortest round-trip form (the same
// in every locale): taper-sim's --adiabaticity and --transmission-trace
// files, and the window's Save data... of the same figures.

// index,z_um,radius_um,slope_mrad,angle_mrad,limit_mrad,ratio and a row per segment.
std::string adiabaticityCsv(const AdiabaticityReport& report);

// pass,extrusion_um,elongation_um,waist_radius_um,transmission,loss_db
std::string traceCsv(const std::vector<TransmissionTracePoint>& points);

}  // namespace taper
