#pragma once

#include "sim/Segment.h"

#include <cstdint>

namespace taper {

// The four figures of a half-profile that the window shows and taper-sim
// prints. Segment 0 (the outer end) enters only as the left neighbour of
// the first slope.
struct ProfileFigures {
    double fiber_length = 0;    // um, summed length of segments 1 to n-1
    double taper_length = 0;    // um, both halves: twice the length thinner than 0.99999 r0
    double waist_diameter = 0;  // um, twice the smallest of r0 and radius[1..n-1]
    double steepest_angle = 0;  // mrad, 1000 x the largest fall of radius per length
};

// Recomputes fig from the first n segments. With n = 0 fig keeps its values.
// All comparisons are strict, so a NaN never replaces a minimum or maximum
// and is never added to the taper length.
void computeProfileFigures(const Segment* profile, std::uint32_t n, double r0, ProfileFigures& fig);

// Summed length of all n segments, in index order, um.
double halfLength(const Segment* profile, std::uint32_t n);

} // namespace taper
