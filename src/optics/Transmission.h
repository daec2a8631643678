#pragma once

#include "optics/CoupledModeTable.h"
#include "sim/Segment.h"

#include <atomic>
#include <span>
#include <string>
#include <vector>

namespace taper {

// A taper as the light sees it: the outer radius, linear in z between nodes.
struct TaperPath {
    std::vector<double> z_um;       // strictly increasing
    std::vector<double> radius_um;  // positive
};

// The whole taper of a half profile (segment 0 the outer end, n-1 the
// centre of the heat zone) and its mirror image: nodes at the segment
// centres, as the adiabaticity table reads the profile, so the two copies
// of the centre segment make a flat piece of its length in the middle.
TaperPath wholeTaper(std::span<const Segment> halfProfile);

// Empty, or one line naming what is wrong with the path.
std::string validateTaperPath(const TaperPath& path);

enum class CoupledModeIntegrator {
    // Interaction picture c_j = b_j exp(-i phi_j): on each step the
    // coupling is taken at the midpoint and its phase factor
    // exp(i (phi_l - phi_j)) integrated exactly for a linear phase; the step
    // propagator is the Cayley transform of that anti-Hermitian generator,
    // so power is kept exactly. Steps follow the path's nodes and are split
    // where the radius or the coupling changes by more than the limits.
    interaction,
    // Dormand-Prince 5(4) with error control on db/dz = i (beta - beta_1) b
    // - D b (the common phase removed), piece by piece; modes and coupling
    // are evaluated where the stepper asks. Slow; the cross-check.
    rungeKutta,
};

struct TransmissionOptions {
    int modes = 5;  // HE11 and the next order 1 modes, or LP01 .. LP0N; 1 to ModeValues::maxModes
    ModeModel model = ModeModel::vector;
    CoupledModeIntegrator integrator = CoupledModeIntegrator::interaction;
    double maxLogRadiusStep = 1e-3;      // interaction: |change of ln r| per step
    double maxCouplingStep = 1e-3;       // interaction: largest |D_jl| dz per step
    double rungeKuttaTolerance = 1e-12;  // absolute and relative, per piece
    bool recordPowers = false;           // keep every mode's power at every node
    // interaction: a drawn profile is a staircase, flat runs whose radii
    // differ only in their last bits (relative 1e-12 from the run's first
    // node) between one-segment ramps. Such a run is walked in one step that
    // only turns the phases; the coupling it leaves out (largest |D_jl| dz,
    // summed) is charged to this budget, per walk, and once it is spent
    // every node is walked. 0 walks every node.
    double flatRunBudget = 1e-8;
    // When set, read before every mode solve of the tables built for the
    // transmission: true ends the build with ModeTableStopped.
    const std::atomic<bool>* stop = nullptr;
};

struct TransmissionResult {
    int modes = 0;
    double fundamental = 0;      // power left in the fundamental (HE11 or LP01) at the far end; 1 entered
    double loss_db = 0;          // -10 log10(fundamental)
    std::vector<double> powers;  // each mode's power at the far end; cut-off modes 0
    // With recordPowers: the path's nodes and the powers there, mode by
    // mode for each node (powerAlong[node * modes + m]).
    std::vector<double> z_um, radius_um, powerAlong;
};

// Light enters in the fundamental at the path's first node; the coupled local-mode
// equations db/dz = i beta b - D b carry it to the last node. A mode that
// is cut off radiates: where it is, its amplitude is dropped and its power
// counts as lost; where it is guided again it starts from nothing.
// The source must cover the path's radii (a table outside its range solves
// directly, which is slow). Throws std::invalid_argument on a bad path or
// options.
TransmissionResult computeTransmission(const TaperPath& path, const ModeSource& modes,
                                       const TransmissionOptions& options = {});

// Same for a path given as it is (a measured taper), with a table over its
// radii.
TransmissionResult computeTransmission(const TaperPath& path, const FiberOptics& fiber, double r0_um,
                                       const TransmissionOptions& options = {});

// Same for a half profile, with a table over its radii.
TransmissionResult computeTransmission(std::span<const Segment> halfProfile, const FiberOptics& fiber,
                                       double r0_um, const TransmissionOptions& options = {});

// The table computeTransmission builds for a path of radii [rMin, rMax].
CoupledModeTable transmissionTable(const FiberOptics& fiber, double r0_um, int modes, double rMin_um,
                                   double rMax_um, const std::atomic<bool>* stop = nullptr,
                                   ModeModel model = TransmissionOptions{}.model);

// Coupling coefficients D_jl / (dr/dz), 1/um, at one radius from the
// modes there (the model is the one whose interface values m holds).
// Scalar: 2 pi [(nCore^2 - nClad^2) a (da/dr) psi_j(a) psi_l(a) +
// (nClad^2 - nOut^2) r psi_j(r) psi_l(r)] / (nEff_l^2 - nEff_j^2), a the
// core radius. Vector: the same overlap of the exact fields with the
// moving steps, tangential E and normal D weighed apart (vectorCoupling).
// Antisymmetric, 0 on the diagonal and for cut-off modes. g has modes x
// modes entries, row j.
void couplingPerSlope(const ModeValues& m, const FiberOptics& fiber, double r0_um, double radius_um,
                      double* g);

}  // namespace taper
