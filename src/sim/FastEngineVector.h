#pragma once

// The bodies of the fast engine's kernels, written once over a lane-traits
// class L and compiled once per instruction set: FastEngineSse2.cpp,
// FastEngineAvx2.cpp and FastEngineAvx512.cpp each define their traits and
// include this file. Everything here has internal linkage, and nothing from
// the standard library is called at run time, so no code compiled for a wider
// instruction set can leak into another file.
//
// L provides: V (a vector of doubles) and M (a lane mask); width; load, store
// (unaligned is fine: the full vectors of a range are aligned whenever the
// array is); set1, zero; add, sub, mul, div, sqrt; exp, exp10 (SLEEF, 1 ulp);
// lt, gt, eq (ordered: false for NaN); select(m, a, b) = m ? a : b;
// maskAnd, maskOr, none, any, all; firstLanes(count); hsum.
//
// The arithmetic keeps the reference's order of operations, and the file is
// compiled with -ffp-contract=off, so only exp, exp10 and the fourth root
// differ from the scalar reference (by an ulp or so), and sums are
// reordered.

#include "sim/FastEngineKernels.h"

#include <cstddef>
#include <limits>

namespace taper {

namespace {

// Evaluated at compile time: no call, so no code from <limits> is compiled
// here.
constexpr double infinity = std::numeric_limits<double>::infinity();

template <class L>
struct VectorKernels {
    using V = typename L::V;
    using M = typename L::M;
    static constexpr std::size_t W = L::width;

    // Calls body(i, count) for the vectors covering [begin, end): a partial
    // one up to the first multiple of W, full aligned ones, a partial one at
    // the end. count < W only at the ends.
    template <class Body>
    static void forEachVector(std::size_t begin, std::size_t end, Body&& body)
    {
        std::size_t i = begin;
        std::size_t headEnd = (begin + W - 1) / W * W;
        if (headEnd > end)
            headEnd = end;
        if (i < headEnd) {
            body(i, headEnd - i);
            i = headEnd;
        }
        for (; i + W <= end; i += W)
            body(i, W);
        if (i < end)
            body(i, end - i);
    }

    // A partial vector repeats its first element in the missing lanes, so
    // they compute something harmless; callers mask them out of reductions.
    static V load(const double* p, std::size_t i, std::size_t count)
    {
        if (count == W)
            return L::load(p + i);
        alignas(64) double lanes[W];
        for (std::size_t l = 0; l < W; ++l)
            lanes[l] = p[i + (l < count ? l : 0)];
        return L::load(lanes);
    }

    static void store(double* p, std::size_t i, std::size_t count, V v)
    {
        if (count == W) {
            L::store(p + i, v);
            return;
        }
        alignas(64) double lanes[W];
        L::store(lanes, v);
        for (std::size_t l = 0; l < count; ++l)
            p[i + l] = lanes[l];
    }

    static double heat(const double* radius, double* temperature, std::size_t begin, std::size_t end,
                       double k, double C, double peak)
    {
        const V kv = L::set1(k);
        const V Cv = L::set1(C);
        const V one = L::set1(1.0);
        const V zero = L::zero();
        const V minusInf = L::set1(-infinity);
        const V plusInf = L::set1(infinity);
        V top = L::set1(peak);
        // One exp and two square roots per segment, all lanes independent.
        forEachVector(begin, end, [&](std::size_t i, std::size_t count) {
            const V r = load(radius, i, count);
            const V x = L::mul(L::sub(one, L::exp(L::mul(kv, r))), Cv);  // T^4, K^4
            // x^(1/4) as two correctly rounded square roots. Adding +0 turns
            // the root of -0 into +0, and -inf gets +inf, as pow(x, 0.25) does.
            V t = L::add(L::sqrt(L::sqrt(x)), zero);
            t = L::select(L::eq(x, minusInf), plusInf, t);
            store(temperature, i, count, t);
            top = L::select(L::maskAnd(L::gt(t, top), L::firstLanes(count)), t, top);
        });
        alignas(64) double lanes[W];
        L::store(lanes, top);
        for (std::size_t l = 0; l < W; ++l)
            if (lanes[l] > peak)
                peak = lanes[l];
        return peak;
    }

    static void cool(double* temperature, std::size_t begin, std::size_t end, double ambient)
    {
        const V ambientV = L::set1(ambient);
        forEachVector(begin, end,
                      [&](std::size_t i, std::size_t count) { store(temperature, i, count, ambientV); });
    }

    static double sumLengths(const double* length, std::size_t begin, std::size_t end, bool& negative)
    {
        const V zero = L::zero();
        V sum = zero;
        M below = L::none();
        forEachVector(begin, end, [&](std::size_t i, std::size_t count) {
            const V len = load(length, i, count);
            below = L::maskOr(below, L::lt(len, zero));
            sum = L::add(sum, count == W ? len : L::select(L::firstLanes(count), len, zero));
        });
        if (L::any(below))
            negative = true;
        return L::hsum(sum);
    }

    static std::size_t scanHeated(const double* length, std::size_t top, double halfZone, double up,
                                  double& prefix)
    {
        static_assert(fastScanBlock % (2 * W) == 0);
        double q = prefix;
        std::size_t j = top;
        // Two accumulators per block; the only chain across blocks is one
        // scalar addition, instead of one per segment in the sequential walk.
        while (j >= fastScanBlock) {
            const double* block = length + (j - fastScanBlock);
            V acc0 = L::load(block);
            V acc1 = L::load(block + W);
            for (std::size_t o = 2 * W; o < fastScanBlock; o += 2 * W) {
                acc0 = L::add(acc0, L::load(block + o));
                acc1 = L::add(acc1, L::load(block + o + W));
            }
            const double qe = q + L::hsum(L::add(acc0, acc1));
            if (!(qe * up < halfZone))
                break;
            q = qe;
            j -= fastScanBlock;
        }
        prefix = q;
        return j;
    }

    static double flowWeights(const double* radius, const double* length, const double* temperature,
                              double* weight, std::size_t begin, std::size_t end, double A, double B,
                              double offset, double ambient, double etaAmbient)
    {
        const V Av = L::set1(A);
        const V Bv = L::set1(B);
        const V offsetV = L::set1(offset);
        const V ambientV = L::set1(ambient);
        const V etaAmbientV = L::set1(etaAmbient);
        const V zero = L::zero();
        V sum = zero;
        forEachVector(begin, end, [&](std::size_t i, std::size_t count) {
            const V T = load(temperature, i, count);
            const V r = load(radius, i, count);
            const V len = load(length, i, count);
            // Unheated segments all sit at the ambient temperature: their
            // viscosity is one constant per step, so a vector of them needs
            // no power of ten at all.
            const M cold = L::eq(T, ambientV);
            V eta = etaAmbientV;
            if (!L::all(cold))
                eta = L::select(cold, etaAmbientV, L::exp10(L::add(Av, L::div(Bv, L::sub(T, offsetV)))));
            const V w = L::div(len, L::mul(L::mul(eta, r), r));
            store(weight, i, count, w);
            sum = L::add(sum, count == W ? w : L::select(L::firstLanes(count), w, zero));
        });
        return L::hsum(sum);
    }

    static void stretch(double* radius, double* length, const double* weight, std::size_t begin,
                        std::size_t end, double perShare, double reciprocal)
    {
        if (reciprocal != 0)
            stretchBy<true>(radius, length, weight, begin, end, L::set1(reciprocal));
        else
            stretchBy<false>(radius, length, weight, begin, end, L::set1(perShare));
    }

    template <bool multiply>
    static void stretchBy(double* radius, double* length, const double* weight, std::size_t begin,
                          std::size_t end, V factor)
    {
        forEachVector(begin, end, [&](std::size_t i, std::size_t count) {
            const V r = load(radius, i, count);
            const V len = load(length, i, count);
            const V w = load(weight, i, count);
            const V s = multiply ? L::mul(w, factor) : L::div(w, factor);
            const V grown = L::add(len, s);
            // r^2 length is kept: the new radius from the values before the step.
            store(radius, i, count, L::sqrt(L::div(L::mul(L::mul(r, r), len), grown)));
            store(length, i, count, grown);
        });
    }

    static constexpr FastKernels table(const char* isa)
    {
        return {isa, W, &heat, &cool, &sumLengths, &scanHeated, &flowWeights, &stretch};
    }
};

}  // namespace

} // namespace taper
