// What one draw pass costs with each engine, and what publishing the profile
// for the view adds to a worst-case draw. Compare the rows of one run with
// each other; the absolute figures depend on whatever else the machine does.
//
//   engine_bench --benchmark_filter=Pass       the per-pass rows
//   engine_bench --benchmark_filter=Publish    TaperThread vs draw_fiber()
#include "sim/FastEngine.h"
#include "sim/SimulationParameters.h"
#include "sim/TaperSimulation.h"
#include "ui/TaperThread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

using namespace taper;

namespace {

// The form's defaults at the form's largest step count: the worst case's
// draw, at n segments.
SimulationParameters worstCase(std::uint32_t n)
{
    SimulationParameters p = toSimulation(initialFormValues());
    p.segments = n;
    p.steps = 10000;
    return p;
}

struct EngineChoice {
    TaperSimulation::Engine engine;
    FastEngineOptions fast;
};

EngineChoice fastWith(FastEngineOptions::Isa isa, bool helper)
{
    FastEngineOptions o;
    o.isa = isa;
    o.helperThread = helper;
    return {TaperSimulation::Engine::fast, o};
}

// One pass (temperature_pass, then stretch_step) per iteration. The passes
// walk through a whole draw, x growing by dx and a fresh fiber after the last
// pass, so that the mean is that of a real draw, where the heated run shrinks
// as the segments near the centre lengthen.
void BM_Pass(benchmark::State& state, EngineChoice choice)
{
    TaperSimulation sim(choice.engine, choice.fast);
    if (choice.engine == TaperSimulation::Engine::fast
        && resolveFastEngineIsa(choice.fast.isa) != choice.fast.isa
        && choice.fast.isa != FastEngineOptions::Isa::automatic) {
        state.SkipWithError("instruction set not available here");
        return;
    }

    sim.params = worstCase(static_cast<std::uint32_t>(state.range(0)));
    sim.init_fiber();
    const double half = sim.params.x0 * 0.5;
    const double dx = half / sim.params.steps;
    sim.step_extrusion = dx;
    double x = 0;
    for (auto _ : state) {
        sim.temperature_pass(x);
        sim.stretch_step();
        x += dx;
        if (!(x <= half)) {
            state.PauseTiming();
            sim.init_fiber();
            x = 0;
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(sim.peak_temp);
    state.SetItemsProcessed(state.iterations() * state.range(0));  // segment updates
}

void passSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(65000)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

using Isa = FastEngineOptions::Isa;
BENCHMARK_CAPTURE(BM_Pass, reference, EngineChoice{TaperSimulation::Engine::reference, {}})
    ->Apply(passSizes);
BENCHMARK_CAPTURE(BM_Pass, fast, fastWith(Isa::automatic, true))->Apply(passSizes);
BENCHMARK_CAPTURE(BM_Pass, fast_one_core, fastWith(Isa::automatic, false))->Apply(passSizes);
BENCHMARK_CAPTURE(BM_Pass, fast_avx2_one_core, fastWith(Isa::avx2, false))->Apply(passSizes);
BENCHMARK_CAPTURE(BM_Pass, fast_sse2_one_core, fastWith(Isa::sse2, false))->Apply(passSizes);

// Helper thread on and off, at sizes around the point where it starts to
// pay (helperMinSegments forced down so that it always takes part). Run the
// two groups in turn a few times: on a shared machine one run says little.
void BM_PassHelperFrom(benchmark::State& state, bool helper)
{
    FastEngineOptions o;
    o.helperThread = helper;
    o.helperMinSegments = 1;
    BM_Pass(state, {TaperSimulation::Engine::fast, o});
}
void helperSizes(benchmark::internal::Benchmark* b)
{
    for (const int n : {4096, 8192, 16384, 24576, 32768, 49152, 65000})
        b->Arg(n);
    b->Unit(benchmark::kMicrosecond)->UseRealTime();
}
BENCHMARK_CAPTURE(BM_PassHelperFrom, helper, true)->Apply(helperSizes);
BENCHMARK_CAPTURE(BM_PassHelperFrom, one_core, false)->Apply(helperSizes);

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// The worst-case draw with the fast engine, alternately through TaperThread
// (which checks the request counters before every pass and publishes the
// profile at most every publishInterval and after the last pass) and through
// TaperSimulation::draw_fiber() alone, the two in turn first. Reports the
// medians and the fastest of each, and the overhead in percent from both:
// on a busy machine the fastest runs are the ones least disturbed.
void BM_PublishOverhead(benchmark::State& state)
{
    const SimulationParameters p = worstCase(65000);
    const int rounds = static_cast<int>(state.range(0));
    std::vector<double> direct, threaded;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (int k = 0; k < 2; ++k) {
                if ((k == 0) == (round % 2 == 0)) {
                    TaperSimulation sim;
                    sim.params = p;
                    const auto start = std::chrono::steady_clock::now();
                    sim.init_fiber();
                    sim.draw_fiber();
                    direct.push_back(seconds(std::chrono::steady_clock::now() - start));
                } else {
                    TaperThread worker;
                    const auto start = std::chrono::steady_clock::now();
                    worker.restart(p);
                    worker.waitForIdle(std::chrono::hours(1));
                    threaded.push_back(seconds(std::chrono::steady_clock::now() - start));
                }
            }
        }
    }
    const double d = median(direct);
    const double t = median(threaded);
    const double dMin = *std::min_element(direct.begin(), direct.end());
    const double tMin = *std::min_element(threaded.begin(), threaded.end());
    state.counters["direct_s"] = d;
    state.counters["thread_s"] = t;
    state.counters["overhead_pct"] = 100.0 * (t - d) / d;
    state.counters["direct_min_s"] = dMin;
    state.counters["thread_min_s"] = tMin;
    state.counters["overhead_min_pct"] = 100.0 * (tMin - dMin) / dMin;
}
BENCHMARK(BM_PublishOverhead)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
