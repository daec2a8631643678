// The fast engine against the scalar reference on whole draws: the same
// passes, peak temperature and profile figures, for every instruction set
// this processor runs.
#include "EngineTestSupport.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

namespace {

SimulationParameters formValues(std::initializer_list<std::pair<std::string_view, double>> changes)
{
    FormValues v = initialFormValues();
    for (const auto& [name, value] : changes)
        v[parameterIndex(name)] = value;
    return toSimulation(v);
}

class Agreement : public testing::TestWithParam<Isa> { };

TEST_P(Agreement, DefaultsToOneInABillion)
{
    const SimulationParameters p = formValues({});
    const SimulationResult ref = runReference(p);
    const SimulationResult fast = runFast(p, optionsFor(GetParam()));
    ASSERT_EQ(ref.passes, 1001u);
    expectSameResult(ref, fast, 1e-9);
    // Every segment, not only the figures.
    for (std::size_t i = 0; i < ref.profile.size(); ++i) {
        ASSERT_TRUE(closeTo(ref.profile[i].radius, fast.profile[i].radius, 1e-9)) << i;
        ASSERT_TRUE(closeTo(ref.profile[i].length, fast.profile[i].length, 1e-9)) << i;
        ASSERT_TRUE(closeTo(ref.profile[i].temperature, fast.profile[i].temperature, 1e-9)) << i;
    }
}

// Counts that leave partial vectors at the ends of every range, from a
// single segment to the form's largest count.
TEST_P(Agreement, SegmentCountsOffTheVectorWidth)
{
    for (const double n : {1.0, 3.0, 101.0, 65000.0}) {
        SCOPED_TRACE(testing::Message() << n << " segments");
        SimulationParameters p = formValues({{"steps", 150}});
        p.segments = static_cast<std::uint32_t>(n);  // below the form's minimum for 1 and 3
        expectSameResult(runReference(p), runFast(p, optionsFor(GetParam())), 1e-9);
    }
}

// A huge B makes every viscosity infinite: every flow weight is 0, every
// share 0/0, and the profile turns to NaN in the same places.
TEST_P(Agreement, InfiniteViscosityGivesNaNWhereTheReferenceDoes)
{
    const SimulationParameters p = formValues({{"B", 1e6}, {"steps", 100}, {"segments", 301}});
    const SimulationResult ref = runReference(p);
    const SimulationResult fast = runFast(p, optionsFor(GetParam()));
    expectSameResult(ref, fast, 1e-9);
    ASSERT_EQ(ref.profile.size(), fast.profile.size());
    int nanSegments = 0;
    for (std::size_t i = 0; i < ref.profile.size(); ++i) {
        EXPECT_EQ(std::isnan(ref.profile[i].radius), std::isnan(fast.profile[i].radius)) << i;
        EXPECT_EQ(std::isnan(ref.profile[i].length), std::isnan(fast.profile[i].length)) << i;
        EXPECT_EQ(std::isnan(ref.profile[i].temperature), std::isnan(fast.profile[i].temperature)) << i;
        nanSegments += std::isnan(ref.profile[i].radius);
    }
    EXPECT_EQ(nanSegments, 301);  // the case does reach the NaN path
}

// One stretch step on hand-made profiles with non-finite weights: all
// weights 0 (W = 0: every share NaN), or one infinite weight (W infinite:
// that share NaN, every other 0).
TEST_P(Agreement, StretchStepWithNonFiniteWeights)
{
    const std::uint32_t n = 37;
    struct Case {
        const char* what;
        double B;
        std::uint32_t zeroRadius;  // n: none
    };
    for (const Case& c : {Case{"every viscosity infinite", 1e6, n}, Case{"a zero radius", 27913, 11}}) {
        SCOPED_TRACE(c.what);
        WorkingArrays refArrays, fastArrays;
        for (const FiberArrays& f : {refArrays.arrays(), fastArrays.arrays()}) {
            for (std::uint32_t i = 0; i < n; ++i) {
                f.radius[i] = i == c.zeroRadius ? 0.0 : 60.0 + i;
                f.length[i] = 1.0 + 0.25 * i;
                f.temperature[i] = i > 20 ? 2000.0 + i : TaperSimulation::t_ambient;
            }
        }
        const StretchConstants sc{-7.766, c.B, -273.15 + 271.7, 5.0};
        makeReferenceEngine()->stretchStep(refArrays.arrays(), n, sc);
        makeFastEngine(optionsFor(GetParam()))->stretchStep(fastArrays.arrays(), n, sc);
        int nans = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            EXPECT_TRUE(closeTo(refArrays.arrays().radius[i], fastArrays.arrays().radius[i], 1e-12))
                << i;
            EXPECT_TRUE(closeTo(refArrays.arrays().length[i], fastArrays.arrays().length[i], 1e-12))
                << i;
            nans += std::isnan(refArrays.arrays().length[i]);
        }
        EXPECT_EQ(nans, c.zeroRadius == n ? int(n) : 1);
    }
}

// Draws in which the heated segments differ in radius, so that their
// temperatures, and with them their viscosities, differ: only then does the
// glass law shape the taper. Where every heated segment has one radius (as
// at the defaults, whose zone stays as long as it starts) they share one
// viscosity, which cancels out of their shares of the extrusion, and a
// fault in it goes unseen. A zone that grows faster than the glass in it
// lengthens (L1 > 1, or a positive higher term) keeps taking in thicker
// glass at its edges. Every segment agrees to 1e-9, with this glass and
// with two other glasses (A, B and T0 all changed).
TEST_P(Agreement, ZonesWithUnequalRadiiUnderSeveralGlassLaws)
{
    struct Row {
        const char* what;
        SimulationParameters p;
    };
    const Row rows[] = {
        {"growing zone (L1 = 2)", formValues({{"L1", 2}, {"steps", 300}})},
        {"growing zone, another glass",
         formValues({{"L1", 1.5}, {"A", -5}, {"B", 20000}, {"T0", 100}, {"steps", 300}})},
        {"quadratic growth, a softer glass",
         formValues({{"L2", 2}, {"A", -2}, {"B", 4000}, {"T0", -150}, {"steps", 300}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const SimulationResult ref = runReference(row.p);
        const SimulationResult fast = runFast(row.p, optionsFor(GetParam()));
        expectSameResult(ref, fast, 1e-9);
        ASSERT_EQ(ref.profile.size(), fast.profile.size());
        // Every row reports, not only the first that fails.
        std::size_t differing = 0;
        for (std::size_t i = 0; i < ref.profile.size(); ++i)
            differing += !(closeTo(ref.profile[i].radius, fast.profile[i].radius, 1e-9)
                           && closeTo(ref.profile[i].length, fast.profile[i].length, 1e-9)
                           && closeTo(ref.profile[i].temperature, fast.profile[i].temperature, 1e-9));
        EXPECT_EQ(differing, 0u) << "segments that differ by more than 1e-9";
        // The case is what it claims: the last pass heated segments whose
        // radii (and so temperatures) differ by more than a few percent.
        double thinnest = std::numeric_limits<double>::infinity();
        double thickest = 0;
        for (const Segment& s : ref.profile) {
            if (s.temperature > TaperSimulation::t_ambient) {
                thinnest = std::fmin(thinnest, s.radius);
                thickest = std::fmax(thickest, s.radius);
            }
        }
        EXPECT_GT(thickest, 1.05 * thinnest);
    }
}

INSTANTIATE_TEST_SUITE_P(Isas, Agreement, testing::ValuesIn(supportedIsas()), isaName);

// Parameter sets spread over the form's ranges. Each runs once with the
// reference and once per instruction set; the figures agree to 1e-6.
TEST(FormTable, AgreesToOneInAMillion)
{
    struct Row {
        const char* what;
        SimulationParameters p;
    };
    const Row rows[] = {
        {"defaults, 2000 segments", formValues({{"segments", 2000}, {"steps", 200}})},
        {"thin fiber", formValues({{"r0", 1}, {"steps", 300}})},
        {"thin fiber, strong laser", formValues({{"r0", 5}, {"laserpower", 20}, {"steps", 300}})},
        {"thick fiber, wide beam",
         formValues({{"r0", 10000}, {"laserpower", 1000}, {"w0", 2000}, {"L0", 50}})},
        {"weakest laser", formValues({{"laserpower", 0.2}, {"steps", 300}})},
        {"strongest laser", formValues({{"laserpower", 1000}, {"steps", 300}})},
        {"zone shrinks through zero (L1 < 0)", formValues({{"L1", -1.5}, {"steps", 400}})},
        {"negative quadratic term", formValues({{"L2", -1}, {"steps", 400}})},
        {"cubic growth", formValues({{"L3", 5}, {"steps", 300}})},
        {"negative 4th, positive 5th order",
         formValues({{"L4", -0.5}, {"L5", 0.2}, {"x0", 20}, {"steps", 300}})},
        {"long extrusion", formValues({{"x0", 100}, {"steps", 1000}})},
        {"shortest extrusion", formValues({{"x0", 0.01}, {"steps", 100}})},
        {"zone longer than the fiber", formValues({{"L0", 1000}, {"steps", 200}})},
        {"short zone, narrow beam", formValues({{"L0", 0.1}, {"w0", 11}, {"steps", 300}})},
        {"strong absorption", formValues({{"absorption", 100}, {"steps", 300}})},
        {"weak absorption, thin fiber",
         formValues({{"absorption", 0.001}, {"r0", 10}, {"laserpower", 30}, {"steps", 300}})},
        {"low emissivity", formValues({{"blackness", 0.01}, {"steps", 300}})},
        {"another glass", formValues({{"A", -5}, {"B", 20000}, {"T0", 100}, {"steps", 300}})},
        {"huge B: only heated glass flows", formValues({{"B", 2e5}, {"steps", 300}})},
        {"most segments", formValues({{"segments", 65000}, {"steps", 100}})},
        {"most steps", formValues({{"segments", 200}, {"steps", 10000}})},
    };
    for (const Row& row : rows) {
        const SimulationResult ref = runReference(row.p);
        for (Isa isa : supportedIsas()) {
            SCOPED_TRACE(testing::Message() << row.what << ", " << fastEngineIsaName(isa));
            expectSameResult(ref, runFast(row.p, optionsFor(isa)), 1e-6);
        }
    }
}

}  // namespace
