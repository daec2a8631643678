// The heated-run boundary: the fast engine sums lengths in vector order with
// a rounding bound and must still decide every segment exactly as the
// reference's sequential walk does. These profiles put the sequential sum on
// the half-zone length, or make the two orders round differently right at
// it.
#include "EngineTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr double ambient = TaperSimulation::t_ambient;
constexpr double u = 0x1p-53;  // unit roundoff

struct Profile {
    const char* what;
    std::uint32_t n;
    double halfZone;                              // um
    std::function<double(std::uint32_t)> length;  // um, of segment j
};

// Default heating constants (3 W, w0 50 um, blackness 0.86, absorption 0.033)
// with a heat zone twice halfZone; the walk depends only on halfZone.
HeatingConstants heating(double halfZone)
{
    const double Lh = 10000;
    return {halfZone, 3.0 / (2 * 3.141592653589793 * 5.67e-20 * 0.86 * 50 * Lh),
            -1.5707963267948966 * 0.033, ambient};
}

class Boundary : public testing::TestWithParam<Isa> { };

TEST_P(Boundary, DecidesEverySegmentAsTheSequentialWalk)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Profile profiles[] = {
        // 2000 + 3000 is exactly 5000: segment 0 is not heated.
        {"three segments, sum hits half the zone", 3, 5000,
         [](std::uint32_t j) { return 4000.0 - 1000.0 * j; }},
        // Whole numbers add exactly in any order; the sum above segment
        // 1000 - 700 - 1 is exactly 700, deep below several scan blocks.
        {"exact hit after many blocks", 1000, 700, [](std::uint32_t) { return 1.0; }},
        {"exact hit, odd count", 1001, 333, [](std::uint32_t) { return 1.0; }},
        // Top segment 1, then 191 of 2^-53, then 2^-52 each: the sequential
        // sum drops every 2^-53 (a tie that rounds back to even 1) and then
        // reaches half the zone after 51 of 2^-52; a blocked sum keeps most
        // of the 2^-53 and gets there about 40 segments early.
        {"sequential sum rounds down", 4000, 1.0 + 101 * u,
         [](std::uint32_t j) { return j == 3999 ? 1.0 : (j >= 3808 ? u : 2 * u); }},
        // Top segment 1, then 1.5 * 2^-53 each: every sequential addition
        // rounds up to 2^-52, so the sequential sum reaches half the zone
        // after 2000 segments, a blocked one only after about 2667.
        {"sequential sum rounds up", 4000, 1.0 + 4000 * u,
         [](std::uint32_t j) { return j == 3999 ? 1.0 : 1.5 * u; }},
        // The small ones first, exact in any order, then 1 rounds them off.
        {"small lengths first", 4000, 1.0 + 1000 * u,
         [](std::uint32_t j) { return j == 2999 ? 1.0 : u; }},
        {"half the zone is zero", 500, 0, [](std::uint32_t) { return 1.0; }},
        {"half the zone is negative", 500, -1, [](std::uint32_t) { return 1.0; }},
        {"half the zone is NaN", 500, nan, [](std::uint32_t) { return 1.0; }},
        {"half the zone is infinite", 500, inf, [](std::uint32_t) { return 1.0e300; }},
        {"zero lengths", 700, 1e-300, [](std::uint32_t) { return 0.0; }},
        {"subnormal lengths", 700, 300 * 0x1p-1074, [](std::uint32_t) { return 0x1p-1074; }},
        {"NaN length inside the run", 900, 500,
         [nan](std::uint32_t j) { return j == 850 ? nan : 0.25; }},
        {"infinite length inside the run", 900, 500,
         [inf](std::uint32_t j) { return j == 600 ? inf : 0.25; }},
        {"sum overflows", 900, 1.7e308, [](std::uint32_t) { return 1.0e306; }},
        // 2^1023 on top, then quarter-ulps that the sequential sum drops and a
        // blocked one keeps, then a length that takes only the blocked sum
        // past the largest double: with half the zone infinite, the sequential
        // walk heats on.
        {"blocked sum overflows, sequential does not", 400, inf,
         [](std::uint32_t j) {
             return j == 399 ? 0x1p1023 : (j == 271 ? 0x1p1023 - 0x1p975 : 0x1p969);
         }},
        // A negative length brings the sum back under the limit: the heated
        // segments are no longer one run from the top.
        {"negative length reheats", 900, 100, [](std::uint32_t j) { return j == 400 ? -300.0 : 0.5; }},
        {"negative length below the boundary", 3000, 100,
         [](std::uint32_t j) { return j == 5 ? -1e6 : 0.125; }},
        {"defaults' initial profile", 65000, 5000,
         [](std::uint32_t j) {
             const double n = 65000;
             const double C = 10000.0 * 3.5999999999999996 / (n * (n * n));
             const double rank = n - j;
             return C * (rank * rank);
         }},
    };

    auto reference = makeReferenceEngine();
    auto fast = makeFastEngine(optionsFor(GetParam(), true, 1));
    for (const Profile& profile : profiles) {
        SCOPED_TRACE(profile.what);
        WorkingArrays refArrays, fastArrays;
        const FiberArrays r = refArrays.arrays();
        const FiberArrays f = fastArrays.arrays();
        for (std::uint32_t j = 0; j < profile.n; ++j) {
            r.length[j] = f.length[j] = profile.length(j);
            r.radius[j] = f.radius[j] = 63;
        }
        const HeatingConstants c = heating(profile.halfZone);
        const double refPeak = reference->temperaturePass(r, profile.n, c);
        const double fastPeak = fast->temperaturePass(f, profile.n, c);
        EXPECT_TRUE(closeTo(refPeak, fastPeak, 1e-13));
        for (std::uint32_t j = 0; j < profile.n; ++j) {
            ASSERT_EQ(r.temperature[j] == ambient, f.temperature[j] == ambient) << "segment " << j;
            ASSERT_TRUE(closeTo(r.temperature[j], f.temperature[j], 1e-13)) << "segment " << j;
        }
    }
}

// Every heated count from 0 to n on one profile: the boundary moves across
// blocks, chunks and vector lanes.
TEST_P(Boundary, EveryBoundaryPosition)
{
    const std::uint32_t n = 300;
    auto reference = makeReferenceEngine();
    auto fast = makeFastEngine(optionsFor(GetParam(), true, 1));
    WorkingArrays refArrays, fastArrays;
    const FiberArrays r = refArrays.arrays();
    const FiberArrays f = fastArrays.arrays();
    for (std::uint32_t j = 0; j < n; ++j) {
        r.length[j] = f.length[j] = 0.1 * (1 + j % 7);  // not exact in binary
        r.radius[j] = f.radius[j] = 1.0 + j;
    }
    double above = 0;  // sequential sum above segment j
    for (std::uint32_t j = n; j-- > 0;) {
        for (const double halfZone : {above, std::nextafter(above, 1e9)}) {
            const HeatingConstants c = heating(halfZone);
            reference->temperaturePass(r, n, c);
            fast->temperaturePass(f, n, c);
            for (std::uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(r.temperature[i] == ambient, f.temperature[i] == ambient)
                    << "half zone " << halfZone << ", segment " << i;
        }
        above += r.length[j];
    }
}

INSTANTIATE_TEST_SUITE_P(Isas, Boundary, testing::ValuesIn(supportedIsas()), isaName);

}  // namespace
