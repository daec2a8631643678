/*
 * Runs one draw on either the fast engine or the reference engine and compares the outcomes
 * through gtest. A test picks an instruction set, turns it into engine options, runs both engines
 * on the same parameters and hands the two results to the comparison, whose tolerance is relative.
 * For single engine steps, a separate class supplies raw working memory instead of a whole run.
 */
#pragma once

#include "sim/FastEngine.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "sim/TaperSimulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace taper;

using Isa = FastEngineOptions::Isa;

// The instruction sets this processor can run: every engine variant that the
// tests can check here.
inline std::vector<Isa> supportedIsas()
{
    std::vector<Isa> isas;
    // A set counts as supported when it resolves to itself; one that resolves to another set is
    // left out, so no variant is tested twice under two names.
    for (Isa isa : {Isa::sse2, Isa::avx2, Isa::avx512})
        if (resolveFastEngineIsa(isa) == isa)
            isas.push_back(isa);
    return isas;
}

inline std::string isaName(const testing::TestParamInfo<Isa>& info)
{
    return fastEngineIsaName(info.param);
}

// The default threshold is read from a default-constructed FastEngineOptions, so it follows the
// engine's own setting.
inline FastEngineOptions
optionsFor(Isa isa, bool helper = true,
           std::uint32_t helperMinSegments = FastEngineOptions{}.helperMinSegments)
{
    FastEngineOptions o;
    o.isa = isa;
    o.helperThread = helper;
    o.helperMinSegments = helperMinSegments;
    return o;
}

inline SimulationResult runFast(const SimulationParameters& p, const FastEngineOptions& o)
{
    return runSimulation({p, {}, {TaperSimulation::Engine::fast, o}});
}

inline SimulationResult runReference(const SimulationParameters& p)
{
    return runSimulation({p, {}, {TaperSimulation::Engine::reference, {}}});
}

// Equal within a relative tolerance; two NaNs, or two infinities of one
// sign, count as equal.
inline testing::AssertionResult closeTo(double expected, double actual, double relTol)
{
    if (std::isnan(expected) && std::isnan(actual))
        return testing::AssertionSuccess();
    // Exact equality must come first: it accepts equal infinities, whose difference would be NaN,
    // and two zeros.
    if (expected == actual)
        return testing::AssertionSuccess();
    const double scale = std::fmax(std::fabs(expected), std::fabs(actual));
    // Without the finite check, infinity against 5 would pass, since inf <= relTol * inf holds. A
    // single NaN fails because its difference compares false.
    if (std::isfinite(scale) && std::fabs(expected - actual) <= relTol * scale)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "expected " << expected << ", got " << actual << " (relative difference "
           << std::fabs(expected - actual) / scale << ", tolerance " << relTol << ")";
}

// Passes, peak temperature and the four figures of the final profile.
inline void expectSameResult(const SimulationResult& ref, const SimulationResult& fast, double relTol)
{
    // A failure here leaves only this helper; the calling test carries on.
    ASSERT_EQ(ref.initialised, fast.initialised);
    EXPECT_EQ(ref.passes, fast.passes);
    EXPECT_TRUE(closeTo(ref.peak_temp_k, fast.peak_temp_k, relTol)) << "peak_temp";
    EXPECT_TRUE(closeTo(ref.figures.fiber_length, fast.figures.fiber_length, relTol)) << "fiber_length";
    EXPECT_TRUE(closeTo(ref.figures.taper_length, fast.figures.taper_length, relTol)) << "taper_length";
    EXPECT_TRUE(closeTo(ref.figures.waist_diameter, fast.figures.waist_diameter, relTol))
        << "waist_diameter";
    EXPECT_TRUE(closeTo(ref.figures.steepest_angle, fast.figures.steepest_angle, relTol))
        << "steepest_angle";
    EXPECT_TRUE(closeTo(ref.half_length_um, fast.half_length_um, relTol)) << "half length";
}

// Four working arrays of TaperSimulation's capacity, 64-byte aligned and
// zeroed, for driving an engine directly.
class WorkingArrays {
public:
    WorkingArrays()
        : block(static_cast<double*>(
            ::operator new (4 * stride * sizeof(double), std::align_val_t{alignment})))
    {
        for (std::size_t i = 0; i < 4 * stride; ++i)
            block.get()[i] = 0;
    }

    // Each call returns the same four pointers into the block, valid only while this object lives.
    FiberArrays arrays() const
    {
        double* p = block.get();
        return {p, p + stride, p + 2 * stride, p + 3 * stride};
    }

private:
    struct Free {
        // Memory from aligned new must be released by the delete with the same alignment.
        void operator()(double* p) const { ::operator delete (p, std::align_val_t{alignment}); }
    };
    static constexpr std::size_t alignment = 64;  // bytes
    // 66048 doubles fill 8256 whole 64-byte lines, so all four arrays start aligned.
    static constexpr std::size_t stride = 66048;  // capacity, rounded up to cache lines
    std::unique_ptr<double, Free> block;
};
