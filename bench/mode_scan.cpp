// A fine scan of the mode solver over the outer radius: for each fiber and
// model, both indices at every step from 1 um to 63 um. It reports where
// either index leaves a smooth curve (a step far larger than the steps on
// both sides of it: a skipped or swapped mode) and where the second mode
// appears or disappears. Usage: mode_scan [STEP_UM] (default 0.01).
#include "optics/ModeSolver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace taper;

namespace {

struct NamedFiber {
    const char* name;
    FiberOptics fiber;
};

// Steps of an index curve that are more than `factor` times both
// neighbouring steps (and above rounding): the curve jumps there.
int reportJumps(const char* what, const std::vector<double>& r, const std::vector<double>& n)
{
    constexpr double factor = 8, floor = 1e-11;
    int jumps = 0;
    for (std::size_t i = 1; i + 2 < n.size(); ++i) {
        const double before = std::fabs(n[i] - n[i - 1]), step = std::fabs(n[i + 1] - n[i]),
                     after = std::fabs(n[i + 2] - n[i + 1]);
        if (std::isnan(step) || step < floor)
            continue;
        if (step > factor * before + floor && step > factor * after + floor) {
            std::printf("  %s jumps between r = %.2f and %.2f um: %.12f -> %.12f\n", what, r[i],
                        r[i + 1], n[i], n[i + 1]);
            ++jumps;
        }
    }
    return jumps;
}

}  // namespace

int main(int argc, char** argv)
{
    const double step = argc > 1 ? std::atof(argv[1]) : 0.01;
    const FiberOptics standard = initialOptics();
    FiberOptics nm780 = standard;
    nm780.coreRadius_um = 2.2;
    nm780.nCore = 1.4630;
    nm780.nCladding = 1.4570;
    nm780.wavelength_um = 0.78;
    FiberOptics water = standard;
    water.nOutside = 1.333;
    const NamedFiber fibers[] = {{"default", standard}, {"780 nm", nm780}, {"default in water", water}};
    int total = 0;
    for (const NamedFiber& f : fibers)
        for (ModeModel model : {ModeModel::scalar, ModeModel::vector}) {
            const ModeSolver solver(f.fiber, 62.5, model);
            std::vector<double> r, n1, n2;
            for (int i = 0;; ++i) {
                const double radius = 1 + i * step;
                if (radius > 63 + 1e-9)
                    break;
                const ModePair p = solver.solve(radius);
                r.push_back(radius);
                n1.push_back(p.nEff1);
                n2.push_back(p.secondGuided ? p.nEff2 : NAN);
            }
            std::printf("%s, %s: %zu radii\n", f.name, model == ModeModel::vector ? "vector" : "scalar",
                        r.size());
            total += reportJumps("n_eff_1", r, n1) + reportJumps("n_eff_2", r, n2);
            for (std::size_t i = 1; i < r.size(); ++i)
                if (std::isnan(n2[i]) != std::isnan(n2[i - 1]))
                    std::printf("  second mode %s at r = %.2f um\n",
                                std::isnan(n2[i]) ? "cut off" : "guided", r[i]);
        }
    std::printf("%d jumps\n", total);
    return total == 0 ? 0 : 1;
}
