#pragma once

// The vector kernels of the fast engine, one table per instruction set. Each
// table is compiled in its own source file with that instruction set enabled
// (FastEngineSse2.cpp, FastEngineAvx2.cpp, FastEngineAvx512.cpp); the engine
// picks one at construction from what the processor supports.
//
// This header declares plain data only, nothing inline: an inline function
// compiled once with AVX-512 enabled could otherwise be the copy the linker
// keeps for the baseline code as well.
//
// Every kernel works on the segments [begin, end) of plain arrays. Partial
// vectors at either end go through the same vector code as the rest, so a
// segment's result never depends on where a range starts or ends, and so on
// how a pass is split between cores.

#include <cstddef>

namespace taper {

struct FastKernels {
    const char* isa;
    std::size_t width;  // doubles per vector

    // Heated segments: T = ((1 - exp(k r)) C)^(1/4), K. Returns the largest T
    // that is strictly above peak (NaN never is), or peak.
    double (*heat)(const double* radius, double* temperature, std::size_t begin, std::size_t end,
                   double k, double C, double peak);

    // Unheated segments: T = ambient.
    void (*cool)(double* temperature, std::size_t begin, std::size_t end, double ambient);

    // Sum of the lengths [begin, end), added in vector order; sets negative
    // when one of them is below zero (the heated run might then not be one
    // run from the top).
    double (*sumLengths)(const double* length, std::size_t begin, std::size_t end, bool& negative);

    // The fast part of the heated-run search. Walks down from top in whole
    // blocks of fastScanBlock segments while (prefix + block sum) * up <
    // halfZone, where prefix is the sum of the lengths above top in any order
    // and up = 1 + a bound on the relative difference between such a sum and
    // the sequential one. Returns j with every segment in [j, top) shown
    // heated, and prefix grown by their lengths. Lengths must not be negative.
    std::size_t (*scanHeated)(const double* length, std::size_t top, double halfZone, double up,
                              double& prefix);

    // Flow weights w = length / (eta r r) with eta = 10^(A + B / (T - offset)),
    // except that lanes with T == ambient take etaAmbient (the viscosity at
    // the ambient temperature, computed once per step; pass NaN as ambient to
    // compute every lane). Stores the weights and returns their sum.
    double (*flowWeights)(const double* radius, const double* length, const double* temperature,
                          double* weight, std::size_t begin, std::size_t end, double A, double B,
                          double offset, double ambient, double etaAmbient);

    // Lengthens each segment by its share s = w / perShare, keeping r^2
    // length; with reciprocal non-zero, s = w * reciprocal instead (the
    // divider is the bottleneck of this kernel; the caller passes it only
    // where 1 / perShare is a normal number, so s differs by an ulp at most).
    void (*stretch)(double* radius, double* length, const double* weight, std::size_t begin,
                    std::size_t end, double perShare, double reciprocal);
};

// Segments per bound test of scanHeated; a multiple of twice every width.
inline constexpr std::size_t fastScanBlock = 64;

extern const FastKernels fastKernelsSse2;
extern const FastKernels fastKernelsAvx2;
extern const FastKernels fastKernelsAvx512;

} // namespace taper
