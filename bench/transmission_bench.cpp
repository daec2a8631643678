// Speed of the coupled-mode transmission, side by side in one run: the
// final transmission of a 65000-segment draw with 5 modes (mode table
// included) at 1000 and 10000 steps, against the walk node by node; the
// trace of 500 points during the 1000-step draw on both cores, against
// the plain trace (each row's own table, walked node by node, one thread;
// timed on every tenth row); and the ratio to solving the modes at every
// step on a 2000-segment draw of the same taper. The taper is the design
// waist=20,length=5,adiabatic=0.5 (its fitted x0 and L0..L5). Wall times,
// best of a few runs; the processor time shows how much of the wall time
// the second core took.
#include "optics/TransmissionRun.h"

#include "DrawnTapers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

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

namespace {

// The final taper's transmission at 1000 and 10000 steps: the table and the
// walk against the walk node by node.
void benchFinalTransmission(const FiberOptics& fiber, const TransmissionOptions& options,
                            const TransmissionOptions& nodeByNode)
{
    for (const double steps : {1000.0, 10000.0}) {
        const SimulationParameters p = design(65000, steps);
        const SimulationResult draw = runSimulation(p);
        const TaperPath path = wholeTaper(draw.profile);
        const auto range = std::minmax_element(path.radius_um.begin(), path.radius_um.end());
        const auto lo = range.first, hi = range.second;  // lambdas capture these, not bindings
        double t = 0, tNode = 0, cpu = 0;
        const double finalTime = seconds(
            [&] { t = computeTransmission(draw.profile, fiber, p.r0, options).fundamental; }, 5, &cpu);
        const CoupledModeTable table = transmissionTable(fiber, p.r0, 5, *lo, *hi);
        const double tableTime = seconds([&] { transmissionTable(fiber, p.r0, 5, *lo, *hi); }, 3);
        const double walkTime =
            seconds([&] { t = computeTransmission(path, table, options).fundamental; }, 20);
        const double nodeTime =
            seconds([&] { tNode = computeTransmission(path, table, nodeByNode).fundamental; }, 10);
        std::printf("final transmission, 65000 segments x %.0f steps, 5 modes: %.4f s wall, %.4f s "
                    "processor (target <= 0.1 s)\n"
                    "  table %.4f s + walk %.4f s; walked node by node %.4f s: walk %.1fx faster "
                    "(T %.12f vs %.12f)\n",
                    steps, finalTime, cpu, tableTime, walkTime, nodeTime, nodeTime / walkTime, t, tNode);
    }
}

// The trace with its draw against the plain trace, row by row on its own.
void benchTrace(const SimulationParameters& big, const FiberOptics& fiber,
                const TransmissionOptions& options, const TransmissionOptions& nodeByNode)
{
    double drawCpu = 0, traceCpu = 0;
    const double drawTime = seconds([&] { runSimulation(big); }, 1, &drawCpu);
    TransmissionTrace trace;
    const double traceTime =
        seconds([&] { trace = transmissionTrace(big, fiber, options, 500); }, 1, &traceCpu);
    std::printf(
        "trace of 500 points with its draw: %.3f s wall, %.3f s processor (the draw alone %.3f s, "
        "%.3f s; target <= 5 s)\n",
        traceTime, traceCpu, drawTime, drawCpu);
    // The plain trace: every tenth traced profile, each with its own table
    // and walked node by node, one after the other; ten times that is the
    // whole trace's time.
    std::vector<std::uint64_t> passes;
    for (std::size_t i = 0; i < trace.points.size(); i += 10)
        passes.push_back(trace.points[i].pass);
    const std::vector<std::vector<Segment>> profiles = profilesAfter(big, passes);
    double largest = 0, plainCpu = 0;
    const double plainTime = seconds(
        [&] {
            for (std::size_t i = 0; i < profiles.size(); ++i) {
                const double plain =
                    computeTransmission(profiles[i], fiber, big.r0, nodeByNode).fundamental;
                largest = std::max(largest, std::fabs(plain - trace.points[10 * i].transmission));
            }
        },
        1, &plainCpu);
    const double scale = static_cast<double>(trace.points.size()) / static_cast<double>(profiles.size());
    std::printf(
        "  plain trace (own table per row, node by node, one thread): %.1f s wall, %.1f s processor "
        "(from %zu of %zu rows): %.1fx the wall time, %.1fx the processor time (rows differ by "
        "at most %.1e)\n",
        plainTime * scale, plainCpu * scale, profiles.size(), trace.points.size(),
        plainTime * scale / traceTime, plainCpu * scale / traceCpu, largest);
}

// A small draw: the table and flat runs against modes solved at every node.
void benchTableAgainstDirect(const SimulationParameters& big, const FiberOptics& fiber,
                             const TransmissionOptions& options, const TransmissionOptions& nodeByNode)
{
    const SimulationParameters small = design(2000, 1000);
    const SimulationResult d = runSimulation(small);
    const TaperPath path = wholeTaper(d.profile);
    const auto range = std::minmax_element(path.radius_um.begin(), path.radius_um.end());
    const auto lo = range.first, hi = range.second;
    double tTable = 0, tDirect = 0;
    const double tableTime = seconds(
        [&] {
            const CoupledModeTable table = transmissionTable(fiber, big.r0, 5, *lo, *hi);
            tTable = computeTransmission(path, table, options).fundamental;
        },
        3);
    const ModeSolver solver(fiber, big.r0, ModeModel::scalar);
    const double directTime = seconds(
        [&] { tDirect = computeTransmission(path, DirectModes(solver, 5), nodeByNode).fundamental; }, 1);
    std::printf("2000 segments: table and flat runs %.4f s, modes solved at every node %.3f s: %.0fx "
                "faster (T %.9f vs %.9f)\n",
                tableTime, directTime, directTime / tableTime, tTable, tDirect);
}

// The vector coupled modes against the scalar ones, side by side: the
// final figure of the 65000-segment draw (table and walk) and the trace of
// 500 rows with its draw.
void benchModels(const SimulationParameters& big, const FiberOptics& fiber)
{
    const SimulationResult draw = runSimulation(big);
    TransmissionOptions scalar, vector;
    vector.model = ModeModel::vector;
    double tS = 0, tV = 0, cpuS = 0, cpuV = 0;
    const double finalS = seconds(
        [&] { tS = computeTransmission(draw.profile, fiber, big.r0, scalar).fundamental; }, 3, &cpuS);
    const double finalV = seconds(
        [&] { tV = computeTransmission(draw.profile, fiber, big.r0, vector).fundamental; }, 3, &cpuV);
    std::printf("final figure, 65000 segments, 5 modes: scalar %.4f s wall, %.4f s processor; vector %.4f s "
                "wall, %.4f s processor: vector %.2fx the scalar wall time, %.2fx its processor time (target "
                "<= 0.2 s; T %.6f vs %.6f)\n",
                finalS, cpuS, finalV, cpuV, finalV / finalS, cpuV / cpuS, tS, tV);
    const double traceS = seconds([&] { transmissionTrace(big, fiber, scalar, 500); }, 1, &cpuS);
    const double traceV = seconds([&] { transmissionTrace(big, fiber, vector, 500); }, 1, &cpuV);
    std::printf("trace of 500 rows with its draw: scalar %.3f s wall, %.3f s processor; vector %.3f s wall, "
                "%.3f s processor: vector %.2fx the scalar wall time, %.2fx its processor time (target <= 8 s)\n",
                traceS, cpuS, traceV, cpuV, traceV / traceS, cpuV / cpuS);
}

}  // namespace

int main()
{
    const FiberOptics fiber = initialOptics();
    TransmissionOptions options;  // 5 modes
    TransmissionOptions nodeByNode = options;
    nodeByNode.flatRunBudget = 0;
    const SimulationParameters big = design(65000, 1000);
    benchFinalTransmission(fiber, options, nodeByNode);
    benchTrace(big, fiber, options, nodeByNode);
    benchTableAgainstDirect(big, fiber, options, nodeByNode);
    benchModels(big, fiber);
    return 0;
}
