#pragma once

#include "sim/HotZoneProgram.h"
#include "sim/SimulationParameters.h"

#include <memory>

namespace taper {

// How a draw heats the fiber: the CO2 laser's hot zone, whose length follows
// either the polynomial L0 .. L5 of the parameters or a tabulated program.
// A value that is cheap to copy: the table is shared and never changes, so
// sweeps, fits and traces hand the same one to every draw they make.
//
// Everything the draw loop asks of its heat source goes through here and
// through TaperSimulation::temperature_pass, so another source (a flame, a
// micro-heater at a prescribed temperature) is a new kind of program here
// and its pass there.
class HeatProgram {
public:
    HeatProgram() = default;  // the polynomial L0 .. L5
    // A tabulated program (checked by the caller with hotZoneProgramProblem);
    // null: the polynomial.
    explicit HeatProgram(std::shared_ptr<const HotZoneProgram> table) : table_(std::move(table)) { }

    // The tabulated program, null for the polynomial.
    const HotZoneProgram* table() const { return table_.get(); }
    const std::shared_ptr<const HotZoneProgram>& sharedTable() const { return table_; }

    // Whether the parameters' L0 .. L5 take no part in the draw.
    bool replacesPolynomial() const { return table_ != nullptr; }

    // The hot-zone length at extrusion y (both halves so far), um, before
    // the beam-width floor: |L0 + L1 y + ... + L5 y^5|, or the table's length.
    double hotZoneLength(const SimulationParameters& params, double y) const;

    // The hot zone the fiber is laid out for at the start, um: L0 as given
    // (its sign included), or the table's first length.
    double initialHotZone(const SimulationParameters& params) const;

private:
    std::shared_ptr<const HotZoneProgram> table_;
};

}  // namespace taper
