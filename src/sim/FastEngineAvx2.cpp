// The fast engine's kernels for AVX2 with FMA: four doubles per vector.
// Compiled with -mavx2 -mfma; used only when the processor has both.
#include <immintrin.h>
#include <sleef.h>

#include "sim/FastEngineVector.h"

namespace taper {

namespace {

struct Avx2Lanes {
    using V = __m256d;
    using M = __m256d;  // all bits set in a true lane
    static constexpr std::size_t width = 4;

    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V set1(double x) { return _mm256_set1_pd(x); }
    static V zero() { return _mm256_setzero_pd(); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }
    static V sqrt(V a) { return _mm256_sqrt_pd(a); }
    static V exp(V a) { return Sleef_expd4_u10avx2(a); }
    static V exp10(V a) { return Sleef_exp10d4_u10avx2(a); }
    static M lt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static M gt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static M eq(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static V select(M m, V a, V b) { return _mm256_blendv_pd(b, a, m); }
    static M maskAnd(M a, M b) { return _mm256_and_pd(a, b); }
    static M maskOr(M a, M b) { return _mm256_or_pd(a, b); }
    static M none() { return _mm256_setzero_pd(); }
    static bool any(M m) { return _mm256_movemask_pd(m) != 0; }
    static bool all(M m) { return _mm256_movemask_pd(m) == 0xF; }
    static M firstLanes(std::size_t count)
    {
        return _mm256_cmp_pd(_mm256_set_pd(3.0, 2.0, 1.0, 0.0),
                             _mm256_set1_pd(static_cast<double>(count)), _CMP_LT_OQ);
    }
    static double hsum(V v)
    {
        const __m128d pair = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
        return _mm_cvtsd_f64(_mm_add_sd(pair, _mm_unpackhi_pd(pair, pair)));
    }
};

}  // namespace

constinit const FastKernels fastKernelsAvx2 = VectorKernels<Avx2Lanes>::table("avx2");

} // namespace taper
