#pragma once

namespace taper {

// The closed form of an ideal draw with a uniformly hot zone whose length
// grows linearly with the extrusion, L = L0 + a x (x the total extrusion of
// both halves so far, a dimensionless): volume conservation in the zone
// gives the waist radius r0 (1 + a x / L0)^(-1 / (2a)), r0 exp(-x / (2 L0))
// for a = 0, and a taper of length x + L0 (the zone at the start plus all
// that was drawn out). The model's heat-zone polynomial has this form when
// L2 to L5 are 0; then a = L1.

// Waist radius (um) of the ideal draw: r0 um, L0 and x in um. NaN when the
// zone has shrunk to nothing (1 + a x / L0 <= 0) before x is reached.
double analyticWaistRadius(double r0, double L0, double a, double x);

// The inverse: the total extrusion (um) that draws r0 down to radius, or NaN
// when no extrusion does.
double analyticExtrusionFor(double r0, double L0, double a, double radius);

}  // namespace taper
