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
// Over those traits, Vec and Mask give the usual operators, so that a kernel
// reads line for line like the scalar reference (ReferenceEngine.cpp); a
// double beside a Vec stands for that value in every lane (the operators are
// hidden friends: a Vec operand finds them, and the double converts).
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

// A lane mask: true lanes are those where a comparison held.
template <class L>
struct Mask {
    typename L::M m;

    friend Mask operator&(Mask a, Mask b) { return {L::maskAnd(a.m, b.m)}; }
    friend Mask operator|(Mask a, Mask b) { return {L::maskOr(a.m, b.m)}; }
    friend bool any(Mask a) { return L::any(a.m); }
    friend bool all(Mask a) { return L::all(a.m); }
    static Mask none() { return {L::none()}; }
    // The lanes [0, count) of a vector; count <= width.
    static Mask firstLanes(std::size_t count) { return {L::firstLanes(count)}; }
};

// Width doubles with the scalar operators, lane by lane.
template <class L>
struct Vec {
    typename L::V v;

    Vec() = default;
    constexpr Vec(typename L::V lanes) : v(lanes) { }
    // A scalar in every lane: lets literals stand as they do in the
    // reference's lines. Kernels broadcast their arguments once, before the
    // loop: a broadcast inside it is redone after every SLEEF call.
    Vec(double x) : v(L::set1(x)) { }

    friend Vec operator+(Vec a, Vec b) { return L::add(a.v, b.v); }
    friend Vec operator-(Vec a, Vec b) { return L::sub(a.v, b.v); }
    friend Vec operator*(Vec a, Vec b) { return L::mul(a.v, b.v); }
    friend Vec operator/(Vec a, Vec b) { return L::div(a.v, b.v); }
    friend Mask<L> operator<(Vec a, Vec b) { return {L::lt(a.v, b.v)}; }
    friend Mask<L> operator>(Vec a, Vec b) { return {L::gt(a.v, b.v)}; }
    friend Mask<L> operator==(Vec a, Vec b) { return {L::eq(a.v, b.v)}; }
    friend Vec sqrt(Vec a) { return L::sqrt(a.v); }
    friend Vec exp(Vec a) { return L::exp(a.v); }
    friend Vec exp10(Vec a) { return L::exp10(a.v); }
    // m ? a : b, lane by lane.
    friend Vec select(Mask<L> m, Vec a, Vec b) { return L::select(m.m, a.v, b.v); }
    // The sum of the lanes, in the traits' fixed order.
    friend double hsum(Vec a) { return L::hsum(a.v); }

    static Vec load(const double* p) { return L::load(p); }
    void store(double* p) const { L::store(p, v); }
};

template <class L>
struct VectorKernels {
    using V = Vec<L>;
    using M = Mask<L>;
    static constexpr std::size_t width = L::width;

    // Calls body(i, count) for the vectors covering [begin, end): a partial
    // one up to the first multiple of width, full aligned ones, a partial one at
    // the end. count < width only at the ends.
    template <class Body>
    static void forEachVector(std::size_t begin, std::size_t end, Body&& body)
    {
        std::size_t i = begin;
        std::size_t headEnd = (begin + width - 1) / width * width;
        if (headEnd > end)
            headEnd = end;
        if (i < headEnd) {
            body(i, headEnd - i);
            i = headEnd;
        }
        for (; i + width <= end; i += width)
            body(i, width);
        if (i < end)
            body(i, end - i);
    }

    // A partial vector repeats its first element in the missing lanes, so
    // they compute something harmless; callers mask them out of reductions.
    static V load(const double* p, std::size_t i, std::size_t count)
    {
        if (count == width)
            return V::load(p + i);
        alignas(64) double lanes[width];
        for (std::size_t l = 0; l < width; ++l)
            lanes[l] = p[i + (l < count ? l : 0)];
        return V::load(lanes);
    }

    static void store(double* p, std::size_t i, std::size_t count, V v)
    {
        if (count == width) {
            v.store(p + i);
            return;
        }
        alignas(64) double lanes[width];
        v.store(lanes);
        for (std::size_t l = 0; l < count; ++l)
            p[i + l] = lanes[l];
    }

    // v in the lanes that hold a segment, 0 in a partial vector's others.
    static V counted(V v, std::size_t count)
    {
        return count == width ? v : select(M::firstLanes(count), v, 0.0);
    }

    // x^(1/4) as two correctly rounded square roots, as pow(x, 0.25) gives
    // it: adding +0 turns the root of -0 into +0, and -inf gets +inf.
    static V fourthRoot(V x) { return select(x == -infinity, infinity, sqrt(sqrt(x)) + 0.0); }

    static double heat(const double* radius, double* temperature, std::size_t begin, std::size_t end,
                       double k, double C, double peak)
    {
        const struct { V k, C; } c{k, C};
        V top = peak;
        // One exp and two square roots per segment, all lanes independent.
        forEachVector(begin, end, [&](std::size_t i, std::size_t count) {
            const V r = load(radius, i, count);
            const V t = fourthRoot((1.0 - exp(c.k * r)) * c.C);
            store(temperature, i, count, t);
            top = select((t > top) & M::firstLanes(count), t, top);
        });
        alignas(64) double lanes[width];
        top.store(lanes);
        for (std::size_t l = 0; l < width; ++l)
            if (lanes[l] > peak)
                peak = lanes[l];
        return peak;
    }

    static void cool(double* temperature, std::size_t begin, std::size_t end, double ambient)
    {
        const V t = ambient;
        forEachVector(begin, end, [&](std::size_t i, std::size_t count) { store(temperature, i, count, t); });
    }

    static double sumLengths(const double* length, std::size_t begin, std::size_t end, bool& negative)
    {
        V sum = 0.0;
        M below = M::none();
        forEachVector(begin, end, [&](std::size_t i, std::size_t count) {
            const V len = load(length, i, count);
            below = below | (len < 0.0);
            sum = sum + counted(len, count);
        });
        if (any(below))
            negative = true;
        return hsum(sum);
    }

    static std::size_t scanHeated(const double* length, std::size_t top, double halfZone, double up,
                                  double& prefix)
    {
        static_assert(fastScanBlock % (2 * width) == 0);
        double q = prefix;
        std::size_t j = top;
        // Two accumulators per block; the only chain across blocks is one
        // scalar addition, instead of one per segment in the sequential walk.
        while (j >= fastScanBlock) {
            const double* block = length + (j - fastScanBlock);
            V acc0 = V::load(block);
            V acc1 = V::load(block + width);
            for (std::size_t o = 2 * width; o < fastScanBlock; o += 2 * width) {
                acc0 = acc0 + V::load(block + o);
                acc1 = acc1 + V::load(block + o + width);
            }
            const double qe = q + hsum(acc0 + acc1);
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
        const struct { V A, B, offset, ambient, etaAmbient; } c{A, B, offset, ambient, etaAmbient};
        V W = 0.0;
        forEachVector(begin, end, [&](std::size_t i, std::size_t count) {
            const V T = load(temperature, i, count);
            const V r = load(radius, i, count);
            const V len = load(length, i, count);
            // Unheated segments all sit at the ambient temperature: their
            // viscosity is one constant per step, so a vector of them needs
            // no power of ten at all.
            const M cold = T == c.ambient;
            V eta = c.etaAmbient;
            if (!all(cold))
                eta = select(cold, c.etaAmbient, exp10(c.A + c.B / (T - c.offset)));
            const V w = len / (eta * r * r);
            store(weight, i, count, w);
            W = W + counted(w, count);
        });
        return hsum(W);
    }

    static void stretch(double* radius, double* length, const double* weight, std::size_t begin,
                        std::size_t end, double perShare, double reciprocal)
    {
        if (reciprocal != 0)
            stretchBy<true>(radius, length, weight, begin, end, V(reciprocal));
        else
            stretchBy<false>(radius, length, weight, begin, end, V(perShare));
    }

    template <bool multiply>
    static void stretchBy(double* radius, double* length, const double* weight, std::size_t begin,
                          std::size_t end, V factor)
    {
        forEachVector(begin, end, [&](std::size_t i, std::size_t count) {
            const V r = load(radius, i, count);
            const V len = load(length, i, count);
            const V w = load(weight, i, count);
            const V s = multiply ? w * factor : w / factor;
            // r^2 length is kept: the new radius from the values before the step.
            store(radius, i, count, sqrt(r * r * len / (len + s)));
            store(length, i, count, len + s);
        });
    }

    static constexpr FastKernels table(const char* isa)
    {
        return {isa, width, &heat, &cool, &sumLengths, &scanHeated, &flowWeights, &stretch};
    }
};

}  // namespace

} // namespace taper
