// The tolerance study's cost per sample at the default draw (laser power 2 %
// and L0 1 %): one mode table shared by every sample against each sample's
// own, side by side in one run, in processor time (wall time on a shared
// machine says more about the neighbours), and what 10000 samples take.
//   tolerance_bench [samples] [threads]
#include "fit/Tolerance.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

using namespace taper;

namespace {

struct Timing {
    double cpu_s, wall_s;
};

Timing timed(const TolerancePlan& plan, std::size_t samples, int threads)
{
    const std::clock_t c0 = std::clock();
    const auto t0 = std::chrono::steady_clock::now();
    (void)runTolerance(plan, 0, samples, threads);
    return {double(std::clock() - c0) / CLOCKS_PER_SEC,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()};
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t samples = argc > 1 ? std::size_t(std::atol(argv[1])) : 200;
    const int threads = argc > 2 ? std::atoi(argv[2]) : int(std::max(1u, std::thread::hardware_concurrency()));
    TolerancePlan shared;
    shared.nominal = initialFormValues();
    shared.spreads = {{parameterAt("laserpower"), 0.02, true}, {parameterAt("L0"), 0.01, true}};
    prepareTolerance(shared);
    TolerancePlan own = shared;
    own.modes.reset();
    const Timing a = timed(own, samples, threads), b = timed(shared, samples, threads);
    std::printf("%zu samples on %d threads, processor time per sample:\n", samples, threads);
    std::printf("  own mode table   %7.2f ms   (wall %6.2f s)\n", 1e3 * a.cpu_s / double(samples), a.wall_s);
    std::printf("  shared table     %7.2f ms   (wall %6.2f s)   ratio %.2f\n",
                1e3 * b.cpu_s / double(samples), b.wall_s, a.cpu_s / b.cpu_s);
    std::printf("10000 samples on 2 idle cores: about %.0f s\n", 1e4 * b.cpu_s / double(samples) / 2);
    return 0;
}
