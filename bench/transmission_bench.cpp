// Speed of the coupled-mode transmission, side by side in one run: the
// final transmission of a 65000-segment draw with 5 modes (mode table
// included), the trace of 500 points during that draw on both cores, and
// the ratio to the straightforward way (the modes solved at every step
// instead of read from the table) on a 2000-segment draw of the same taper.
// The taper is the design waist=20,length=5,adiabatic=0.5 (its fitted x0
// and L0..L5). Wall times, best of a few runs.
#include "optics/TransmissionRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>

using namespace taper;

namespace {

SimulationParameters design(double segments, double steps)
{
    FormValues v = initialFormValues();
    const std::pair<const char*, double> values[] = {
        {"segments", segments},      {"steps", steps},           {"x0", 11.540065901983233},
        {"L0", 2.514041275669351},   {"L1", 0.0402489513273902}, {"L2", 4.259401614913569},
        {"L3", -15.091818245992055}, {"L4", 17.00196798337674},  {"L5", -6.0867548137342435}};
    for (const auto& [name, value] : values)
        v[static_cast<std::size_t>(formParameters.indexOf(name))] = value;
    return toSimulation(v);
}

// Best wall time of `runs`; cpu gets the processor time of that run (both
// threads), which a machine shared with other work disturbs less.
double seconds(const std::function<void()>& f, int runs, double* cpu = nullptr)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const std::clock_t c0 = std::clock();
        const auto start = std::chrono::steady_clock::now();
        f();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (wall < best && cpu)
            *cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        best = std::min(best, wall);
    }
    return best;
}

}  // namespace

int main()
{
    const FiberOptics fiber = initialOptics();
    TransmissionOptions options;  // 5 modes
    const SimulationParameters big = design(65000, 1000);
    const SimulationResult draw = runSimulation(big);
    double t = 0, cpu = 0;
    const double finalTime = seconds(
        [&] { t = computeTransmission(draw.profile, fiber, big.r0, options).fundamental; }, 5, &cpu);
    std::printf("final transmission, 65000 segments, 5 modes: %.4f s wall, %.4f s processor (T = %.6f; "
                "target <= 0.1 s)\n",
                finalTime, cpu, t);

    double drawCpu = 0, traceCpu = 0;
    const double drawTime = seconds([&] { runSimulation(big); }, 1, &drawCpu);
    const double traceTime = seconds([&] { transmissionTrace(big, fiber, options, 500); }, 1, &traceCpu);
    std::printf(
        "trace of 500 points with its draw: %.3f s wall, %.3f s processor (the draw alone %.3f s, "
        "%.3f s; target <= 5 s)\n",
        traceTime, traceCpu, drawTime, drawCpu);

    const SimulationParameters small = design(2000, 1000);
    const SimulationResult d = runSimulation(small);
    const TaperPath path = wholeTaper(d.profile);
    const auto range = std::minmax_element(path.radius_um.begin(), path.radius_um.end());
    const auto lo = range.first, hi = range.second;  // lambdas capture these, not bindings
    double tTable = 0, tDirect = 0;
    const double tableTime = seconds(
        [&] {
            const CoupledModeTable table = transmissionTable(fiber, big.r0, 5, *lo, *hi);
            tTable = computeTransmission(path, table, options).fundamental;
        },
        3);
    const ModeSolver solver(fiber, big.r0, ModeModel::scalar);
    const double directTime = seconds(
        [&] { tDirect = computeTransmission(path, DirectModes(solver, 5), options).fundamental; }, 1);
    std::printf("2000 segments: table %.4f s, modes solved at every step %.3f s: %.0fx faster "
                "(T %.9f vs %.9f)\n",
                tableTime, directTime, directTime / tableTime, tTable, tDirect);
    return 0;
}
