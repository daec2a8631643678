#pragma once

#include "sim/ProfileFigures.h"
#include "sim/Segment.h"

#include <QPen>

#include <cstdint>
#include <vector>

class QPainter;

namespace taper {

// The pen of the outline: solid black, cosmetic, one device pixel wide
// whatever the window, the device's size or its pixel ratio.
QPen profileOutlinePen();

// Paints the half-profile of n segments as the mirrored outline of the whole
// taper. figures must be those of the same profile (computeProfileFigures):
// their fiber_length sets the horizontal scale. The painter may be open on
// any device: the window's view, an image or an SVG file.
//
// The drawing lives in a logical 1000 x 1000 window stretched over the whole
// device (the aspect ratio is not kept): the centre line at y = 500, the
// outer end at x = 0 and x = 1000, the heat-zone centre at x = 500, a radius
// of r0 at 450 units from the centre line. Four lines per pair of
// neighbouring segments (upper left, upper right, lower left, lower right),
// with profileOutlinePen(); every coordinate is truncated toward zero after
// mirroring. A line with a coordinate that has no integer form (not finite,
// or beyond the int range) is left out. With n < 2 nothing is drawn (the
// painter still gets the window, the pen and antialiasing).
void paintProfile(QPainter& painter, const Segment* profile, std::uint32_t n, double r0,
                  const ProfileFigures& figures);

// Marks points of a half-profile given as distance from the taper's centre
// (z_um) and radius (radius_um), such as a measured taper, over an outline
// that paintProfile drew with the same r0 and figures: each point four times,
// mirrored like the outline (both halves, above and below the centre line),
// as a small cross of markerSize device pixels in markerColor. Points whose
// place has no finite coordinate are left out.
void paintTargetPoints(QPainter& painter, const std::vector<double>& z_um,
                       const std::vector<double>& radius_um, double r0, const ProfileFigures& figures,
                       const QColor& markerColor = Qt::red, int markerSize = 5);

}  // namespace taper
