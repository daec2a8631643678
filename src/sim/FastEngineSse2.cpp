// The fast engine's kernels for the x86-64 baseline: SSE2, two doubles per
// vector. Every x86-64 processor has it; it is the fallback of the runtime
// selection.
#include <emmintrin.h>
#include <sleef.h>

#include "sim/FastEngineVector.h"

namespace taper {

namespace {

struct Sse2Lanes {
    using V = __m128d;
    using M = __m128d;  // all bits set in a true lane
    static constexpr std::size_t width = 2;

    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V set1(double x) { return _mm_set1_pd(x); }
    static V zero() { return _mm_setzero_pd(); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V div(V a, V b) { return _mm_div_pd(a, b); }
    static V sqrt(V a) { return _mm_sqrt_pd(a); }
    static V exp(V a) { return Sleef_expd2_u10sse2(a); }
    static V exp10(V a) { return Sleef_exp10d2_u10sse2(a); }
    static M lt(V a, V b) { return _mm_cmplt_pd(a, b); }
    static M gt(V a, V b) { return _mm_cmpgt_pd(a, b); }
    static M eq(V a, V b) { return _mm_cmpeq_pd(a, b); }
    static V select(M m, V a, V b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
    static M maskAnd(M a, M b) { return _mm_and_pd(a, b); }
    static M maskOr(M a, M b) { return _mm_or_pd(a, b); }
    static M none() { return _mm_setzero_pd(); }
    static bool any(M m) { return _mm_movemask_pd(m) != 0; }
    static bool all(M m) { return _mm_movemask_pd(m) == 0x3; }
    static M firstLanes(std::size_t count)
    {
        return _mm_cmplt_pd(_mm_set_pd(1.0, 0.0), _mm_set1_pd(static_cast<double>(count)));
    }
    static double hsum(V v) { return _mm_cvtsd_f64(_mm_add_sd(v, _mm_unpackhi_pd(v, v))); }
};

}  // namespace

constinit const FastKernels fastKernelsSse2 = VectorKernels<Sse2Lanes>::table("sse2");

} // namespace taper
