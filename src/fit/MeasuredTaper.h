#pragma once

#include "sim/Segment.h"

#include <istream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace taper {

// A taper's profile given as a file, for its transmission without a draw.
// Three forms, told apart by the header and the first radius:
//  - a drawn half profile as taper-sim --profile writes it
//    (index,z_um,radius_um,length_um,temperature_k; the outer end first):
//    its segments, so that it gives the draw's own figure to the last bit;
//  - z_um,radius_um starting at the untapered radius: the whole taper, the
//    light entering at the first point;
//  - z_um,radius_um starting thinner: a half profile from the taper's
//    centre outwards (z >= 0, as --to reads it), mirrored about z = 0.
struct MeasuredTaper {
    std::vector<Segment> halfProfile;     // the drawn form; empty otherwise
    std::vector<double> z_um, radius_um;  // the other forms: the whole taper, z increasing
};

// The radii a measured taper may hold: positive and at most
// targetRadiusTolerance above r0 (what a gauge's noise and calibration
// allow), down to nanofibers. Its ends lie within the same fraction of r0
// (either way) of the untapered radius.
// Reads it; throws TargetProfileError as "source:line: what" for a bad
// header or number, fewer than 2 points, a z that does not increase, a
// radius not positive or too far above r0, or an end that is not at the
// untapered radius (saying how far off), a segment length not positive.
MeasuredTaper parseMeasuredTaper(std::istream& in, const std::string& sourceName, double r0_um);
MeasuredTaper parseMeasuredTaper(const std::string& text, const std::string& sourceName, double r0_um);

// Where each point of a taper is, for messages: by default "source: point
// I" (arrays); a file names its lines.
struct TaperPointPlaces {
    explicit TaperPointPlaces(std::string sourceName = {}) : source(std::move(sourceName)) {}
    virtual ~TaperPointPlaces() = default;
    std::string source;
    virtual std::string where(std::size_t i) const;  // prefixes a message about point i
    virtual std::string name(std::size_t i) const;   // point i within a message
};

// A taper given as arrays (z_um, radius_um), under the rules of the
// z_um,radius_um file: a whole taper when it starts at r0, else a half
// profile from the centre, mirrored.
MeasuredTaper measuredTaperOf(std::span<const double> z_um, std::span<const double> radius_um,
                              double r0_um, const TaperPointPlaces& places);

// The same from a file, read as every table file is (readTableFile).
MeasuredTaper readMeasuredTaper(const std::string& path, double r0_um);

}  // namespace taper
