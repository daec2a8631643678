#pragma once

#include "ProfileFigures.h"
#include "Segment.h"

#include <cstdint>

class QPainter;

// Paints the half-profile of n segments as the mirrored outline of the whole
// taper and recomputes fig (see computeProfileFigures). The painter may be
// open on any device: the window's view, an image or an SVG file.
//
// The drawing lives in a logical 1000 x 1000 window stretched over the whole
// device (the aspect ratio is not kept): the centre line at y = 500, the
// outer end at x = 0 and x = 1000, the heat-zone centre at x = 500, a radius
// of r0 at 450 units from the centre line. Four lines per pair of
// neighbouring segments (upper left, upper right, lower left, lower right),
// with the painter's current pen; every coordinate is truncated toward zero
// after mirroring. Lines that cannot share a device pixel reach the paint
// engine in one drawLines call, which gives the pixels of drawing them one
// by one at a fraction of the per-call cost. A line with a
// coordinate that has no integer form (not finite, or beyond the int range)
// is left out. With n = 0 nothing is drawn and fig keeps its values; with
// n = 1 only fig changes.
void paintProfile(QPainter& painter, const Segment* profile, std::uint32_t n, double r0,
                  ProfileFigures& fig);
