namespace taper {

#pragma once

// One axial slice of the simulated half-fiber. Index 0 is the outer, cold
// end; the last index in use is the centre of the heat zone.
struct Segment {
    double radius;       // um
    double length;       // um
    double temperature;  // K
};

} // namespace taper
