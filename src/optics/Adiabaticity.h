#pragma once

#include "optics/ModeTable.h"
#include "sim/Segment.h"

#include <span>
#include <string>
#include <vector>

namespace taper {

// Length-scale criterion along a profile of segments (index 0 the outer
// end, n-1 the centre of the heat zone): a taper is adiabatic where its
// local angle stays below factor x r (nEff1 - nEff2) / lambda.
struct SegmentAdiabaticity {
    int index = 0;
    double z_um = 0;  // centre of the segment from the outer end
    double radius_um = 0;
    double slope_mrad = 0;  // raw: 1000 (r[i-1] - r[i]) / len[i]
    double angle_mrad = 0;  // smoothed over half a beat length each side
    double limit_mrad = 0;  // 1000 r (nEff1 - nEff2) / lambda
    double ratio = 0;       // |angle| / limit
};

// The worst row among the solved ones (NaN and 0 when there is none).
struct AdiabaticitySummary {
    double worstRatio = 0;
    double worstZ_um = 0;
    double worstRadius_um = 0;
    double maxLocalAngle_mrad = 0;  // largest |smoothed angle|
    double factor = 1;
    int unresolved = 0;     // segments too thin to solve: their limit and ratio are NaN
    bool adiabatic = true;  // worstRatio < factor and every segment solved
};

struct AdiabaticityReport {
    std::vector<SegmentAdiabaticity> segments;  // i = 1 .. n-1
    AdiabaticitySummary summary;
};

// Empty, or one line naming what is wrong with the profile or the factor.
std::string validateAdiabaticityInput(std::span<const double> radius_um,
                                      std::span<const double> length_um, double factor);

// The criterion with modes from a table covering the profile's radii.
// Throws std::invalid_argument with validateAdiabaticityInput's text.
AdiabaticityReport evaluateAdiabaticity(std::span<const double> radius_um,
                                        std::span<const double> length_um, const ModeTable& modes,
                                        double factor = 1.0);

// Same, building the table over the profile's radius range first.
AdiabaticityReport evaluateAdiabaticity(std::span<const double> radius_um,
                                        std::span<const double> length_um, const FiberOptics& fiber,
                                        double r0_um, ModeModel model, double factor = 1.0);

// The criterion along a drawn half profile (segment 0 the outer end), its
// radii and lengths taken from the segments. Throws std::invalid_argument
// with validateAdiabaticityInput's text.
AdiabaticityReport profileAdiabaticity(std::span<const Segment> profile, const FiberOptics& fiber,
                                       double r0_um, ModeModel model, double factor = 1.0);

}  // namespace taper
