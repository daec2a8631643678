#pragma once

#include <string>
#include <vector>

namespace taper {

// A tabulated heat program: the hot-zone length a scanning rig holds against
// the extrusion of both halves, linear between rows. It replaces the
// polynomial L0 .. L5 of the simulation when a run carries one. Before the
// first row and after the last the end rows' lengths hold.
struct HotZoneProgram {
    std::vector<double> x_um;         // extrusion of both halves, strictly increasing, >= 0
    std::vector<double> hot_zone_um;  // hot-zone length, both halves, > 0

    std::size_t size() const { return x_um.size(); }

    // The hot-zone length at extrusion y (both halves), um. At a row's x it is
    // that row's length exactly, so a recipe written at every pass's x draws
    // the same taper when it is read back.
    double at(double y) const;
};

// A row holds what the polynomial it replaces can: an extrusion within x0's
// range and a hot zone within L0's, both in um (beyond them the fiber laid
// out for the draw leaves the range of a double's arithmetic).
double largestProgramExtrusion_um();
double largestProgramHotZone_um();

// Why one row's values cannot be used (without the row's name), empty when
// they can: both finite, x >= 0 and within largestProgramExtrusion_um, the
// length > 0 and within largestProgramHotZone_um. xText and lengthText, when
// not empty, are the values as the user wrote them, for the message.
std::string hotZoneRowProblem(double x_um, double hot_zone_um, const std::string& xText,
                              const std::string& lengthText);

// Why a program cannot be used, naming the row (1-based) when one is at
// fault; empty when it is fine: at least one row, the columns of equal
// length, every row one that hotZoneRowProblem takes, x strictly
// increasing.
std::string hotZoneProgramProblem(const HotZoneProgram& program);

}  // namespace taper
