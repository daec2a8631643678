// Cost of the adiabaticity criterion on a 65000-segment profile: the mode
// table over the profile's radius range, then the per-segment criterion.
#include "optics/Adiabaticity.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace taper;

namespace {

constexpr int segments = 65000;
constexpr double r0 = 62.5;

// A smooth taper from r0 to a 5 um waist with an exponential-like flank.
void profile(std::vector<double>& radius, std::vector<double>& length)
{
    radius.resize(segments);
    length.assign(segments, 0.5);
    for (int i = 0; i < segments; ++i) {
        const double t = static_cast<double>(i) / (segments - 1);
        radius[i] = 5.0 + (r0 - 5.0) * std::exp(-6.0 * t * t);
    }
}

void criterionOnly(benchmark::State& state)
{
    std::vector<double> radius, length;
    profile(radius, length);
    const ModeModel model = state.range(0) ? ModeModel::vector : ModeModel::scalar;
    const ModeTable table(ModeSolver(initialOptics(), r0, model), 5.0, r0);
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluateAdiabaticity(radius, length, table, 1.0));
}

void tableAndCriterion(benchmark::State& state)
{
    std::vector<double> radius, length;
    profile(radius, length);
    const ModeModel model = state.range(0) ? ModeModel::vector : ModeModel::scalar;
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluateAdiabaticity(radius, length, initialOptics(), r0, model, 1.0));
}

}  // namespace

BENCHMARK(criterionOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(tableAndCriterion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
