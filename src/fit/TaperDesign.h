#pragma once

#include "fit/DesignTarget.h"
#include "fit/ProfileFit.h"

#include <vector>

namespace taper {

// A design: the target a spec describes, fitted with the draw's extrusion
// and heat-zone polynomial.
struct DesignResult {
    TargetProfile target;
    FormValues start{};  // the heat-zone estimate the fit starts from
    FitResult fit;
    double target_length_um = 0;  // total length of the asked taper (both halves)
    double target_waist_um = 0;   // asked waist diameter
    double fitted_length_um = 0;  // the same of the fitted taper
    double fitted_waist_um = 0;
};

// x0 and L0 .. L5 that make the target with a slowly growing hot zone, by
// the hot-zone model of a draw (the hot zone holds glass of one radius that
// thins as d ln r = -dy / (2 L(y)); the glass that leaves it at extrusion y
// freezes at z = (x0 - y + L(y)) / 2 from the centre): L(y) is solved
// backwards from the waist (L = waist length at the end of the draw) and a
// degree-5 polynomial in y is fitted to it by least squares. Other values
// come from base. Throws FitError when the target needs a hot zone that
// does not exist (not positive, or not growing more slowly than the draw).
FormValues heatZoneEstimate(const TargetProfile& target, const FormValues& base);

// The hot zone that model asks for before any polynomial: L(y) at the
// target's radii from the waist (y = x0, L = waist length) out to r0 (y = 0),
// y decreasing. Throws FitError as heatZoneEstimate does.
struct IdealHotZone {
    std::vector<double> y_um;         // extrusion of both halves
    std::vector<double> hot_zone_um;  // hot-zone length at y
};
IdealHotZone idealHotZone(const TargetProfile& target, double r0_um);

// Fits `parameters` (default x0 and L0 .. L5) from heatZoneEstimate so that
// the simulation makes the design's target. Bounds not given: x0 within 25 %
// of the estimate; each polynomial term within +- the estimate's largest
// heat zone at the end of the draw (about what the design can need); L0 a
// factor 4 either side.
DesignResult designTaper(const DesignSpec& spec, const FormValues& base, const FitOptions& options,
                         const LimitAngle& limit = {}, std::vector<FitParameter> parameters = {});

}  // namespace taper
