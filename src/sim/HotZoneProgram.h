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

// Why a program cannot be used, naming the row (1-based) when one is at
// fault; empty when it is fine: at least one row, the columns of equal
// length, every value finite, x >= 0 and strictly increasing, lengths > 0.
std::string hotZoneProgramProblem(const HotZoneProgram& program);

}  // namespace taper
