#pragma once

#include <cstdint>
#include <memory>

namespace taper {

// The per-pass work of a draw, over the working arrays of the fiber
// (one array per field, capacity TaperSimulation::capacity, 64-byte aligned).
// Two implementations compute the same algorithm: the plain scalar reference
// and the fast one (vector maths, both cores). Nothing here allocates, locks
// or waits once constructed, except the fast engine's hand-off to its helper
// core between the phases of one pass.

struct FiberArrays {
    double* radius;       // um
    double* length;       // um
    double* temperature;  // K
    double* flow_weight;  // scratch of one stretch step
};

// Everything temperature_pass needs, computed once per pass.
struct HeatingConstants {
    double halfZone;  // 0.5 * heat-zone length, um
    double C;         // laserpower / (2 pi sigma blackness w0 Lh), K^4
    double k;         // -(pi/2) * absorption, 1/um
    double ambient;   // K
};

// Everything stretch_step needs, computed once per step.
struct StretchConstants {
    double A;       // log10 offset of the viscosity law
    double B;       // numerator of the viscosity law, K
    double offset;  // -273.15 - T0, K: the denominator is T - offset
    double dx;      // per-side extrusion of this step, um
};

class PassEngine {
public:
    virtual ~PassEngine() = default;

    // Visits segments n-1 down to 0: those whose summed outer-side length is
    // still strictly below halfZone take their radiative-balance temperature,
    // the rest the ambient one. Returns the peak, never below ambient.
    virtual double temperaturePass(const FiberArrays& f, std::uint32_t n, const HeatingConstants& c) = 0;

    // Stretches every segment by its share of dx, keeping radius^2 * length.
    virtual void stretchStep(const FiberArrays& f, std::uint32_t n, const StretchConstants& c) = 0;
};

std::unique_ptr<PassEngine> makeReferenceEngine();
// makeFastEngine(options): FastEngine.h

} // namespace taper
