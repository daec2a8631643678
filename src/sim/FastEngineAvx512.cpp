// The fast engine's kernels for AVX-512F: eight doubles per vector, masks in
// mask registers. Compiled with -mavx512f; used only when the processor and
// the operating system support it.
// GCC 12 wrongly warns that the "undefined" pass-through operand of several
// AVX-512 intrinsics is used uninitialised (GCC bug 105593); clang has no
// such warning (nor -Wmaybe-uninitialized).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#include <sleef.h>

#include "sim/FastEngineVector.h"

namespace taper {

namespace {

struct Avx512Lanes {
    using V = __m512d;
    using M = __mmask8;
    static constexpr std::size_t width = 8;

    static V load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
    static V set1(double x) { return _mm512_set1_pd(x); }
    static V zero() { return _mm512_setzero_pd(); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V div(V a, V b) { return _mm512_div_pd(a, b); }
    static V sqrt(V a) { return _mm512_sqrt_pd(a); }
    static V exp(V a) { return Sleef_expd8_u10avx512f(a); }
    static V exp10(V a) { return Sleef_exp10d8_u10avx512f(a); }
    static M lt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static M gt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static M eq(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static V select(M m, V a, V b) { return _mm512_mask_blend_pd(m, b, a); }
    static M maskAnd(M a, M b) { return static_cast<M>(a & b); }
    static M maskOr(M a, M b) { return static_cast<M>(a | b); }
    static M none() { return 0; }
    static bool any(M m) { return m != 0; }
    static bool all(M m) { return m == 0xFF; }
    static M firstLanes(std::size_t count)
    {
        return count >= width ? M(0xFF) : static_cast<M>((1u << count) - 1u);
    }
    static double hsum(V v)
    {
        // Through memory: GCC 12 warns wrongly about the 256-bit extracts.
        alignas(64) double l[8];
        _mm512_store_pd(l, v);
        return ((l[0] + l[4]) + (l[2] + l[6])) + ((l[1] + l[5]) + (l[3] + l[7]));
    }
};

}  // namespace

constinit const FastKernels fastKernelsAvx512 = VectorKernels<Avx512Lanes>::table("avx512");

} // namespace taper
