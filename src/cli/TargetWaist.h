#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace taper {

// Inverse design: the total extrusion x0 at which the draw thins the fiber
// to a given waist radius.
//
// In the normal regime the waist falls monotonically with x0, so the search
// brackets the target (outwards from a first guess, with growing factors)
// and bisects the bracket. Each evaluation is a whole simulation.
//
// x0 is searched on a grid of 1e-6 mm (1 nm of extrusion), so the x0 found
// prints short and a rerun with the printed value gives the same draw. The
// draw's step count is fixed, and whether the running sum of the step
// extrusion lands just above or on x0 / 2 decides between steps and
// steps + 1 passes: the waist as a function of x0 is two smooth branches
// interleaved from one grid point to the next, a pass of extrusion apart
// (about 0.02 um of waist at the defaults). The search keeps to grid points
// of the regular pass count (steps + 1) where it can, so that it follows one
// smooth branch to the target.

struct WaistSearch {
    double targetUm = 0;      // waist radius wanted, > 0
    double toleranceUm = 0;   // accepted |waist - target|
    double guessMm = 10;      // where to start; clamped into the range
    double minimumMm = 0.01;  // x0 range, inclusive
    double maximumMm = 1000;
    // The waist radius (um) a draw to x0 (mm) gives: a whole simulation.
    std::function<double(double x0Mm)> waistAt;
    // Whether a draw to x0 makes the regular number of passes; cheap.
    std::function<bool(double x0Mm)> regularPasses;
};

struct WaistSample {
    double x0Mm;
    double waistUm;
};

struct WaistSearchResult {
    enum class Status { found, tooThin, tooThick, notWithinTolerance };
    Status status = Status::found;
    double x0Mm = 0;                   // found: the x0; otherwise the nearest sample's
    double waistUm = 0;                // the waist at x0Mm
    std::vector<WaistSample> samples;  // every evaluation, in the order made
    bool monotonic = true;             // over the samples, sorted by x0
    WaistSample riseFrom{}, riseTo{};  // the first rise found, when not monotonic
    WaistSample jumpFrom{}, jumpTo{};  // notWithinTolerance: neighbouring grid points
                                       // either side of the target

    const WaistSample& thinnest() const;  // smallest waist sampled
};

WaistSearchResult findWaist(const WaistSearch& search);

// The accepted deviation for a target: 0.005 um, or 1e-4 of the target
// where that is smaller, so that a small target is met as closely.
double waistTolerance(double targetUm);

} // namespace taper
