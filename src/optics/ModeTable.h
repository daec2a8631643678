#pragma once

#include "optics/ModeSolver.h"

#include <cstddef>
#include <vector>

namespace taper {

// Effective indices of both modes over a range of outer radii, solved on a
// grid in log r and interpolated by cubics through the four nearest nodes.
// The grid is refined until the interpolant matches direct solves at the
// midpoints of all intervals to within the tolerance (in n_eff); only at a
// cutoff of the second mode, where nEff2 joins nOutside with a kink in its
// slope, refinement may stop at a smallest interval instead.
class ModeTable {
public:
    static constexpr double defaultTolerance = 1e-9;

    // Throws std::invalid_argument unless 0 < rMin_um <= rMax_um (finite).
    ModeTable(const ModeSolver& solver, double rMin_um, double rMax_um,
              double tolerance = defaultTolerance);

    // Interpolated pair; radii outside [rMin, rMax] are solved directly.
    // NaN indices where the radius is too thin to solve (ModeSolver::solve
    // throws there).
    ModePair at(double radius_um) const;
    double deltaN(double radius_um) const;  // nEff1 - nEff2
    // Length-scale limit of the taper angle, rad: r (nEff1 - nEff2) / lambda.
    // A design that keeps dr/dz = F * adiabaticLimit(r) is F times faster
    // than the beat length allows: dz = dr / (F * adiabaticLimit(r)).
    double adiabaticLimit(double radius_um) const;

    std::size_t nodeCount() const { return logR_.size(); }
    const ModeSolver& solver() const { return solver_; }

private:
    double interpolate(const std::vector<double>& y, double logR) const;

    ModeSolver solver_;
    double rMin_, rMax_;
    std::vector<double> logR_, n1_, n2_;
};

}  // namespace taper
