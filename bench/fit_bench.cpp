// Wall time of the fits at the default resolution (1000 segments, 1000
// steps): one draw, a three-parameter calibration, and the two designs with
// x0 and L0 .. L5. A plain main: each fit is run once, as a lab would.
//   fit_bench [jobs]
#include "fit/DesignTarget.h"
#include "fit/ProfileFit.h"
#include "fit/SimulatedProfile.h"
#include "fit/TaperDesign.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace taper;

namespace {

void printFit(const char* what, const FitResult& r)
{
    std::printf("%-22s %6.2f s  %5llu simulations  %6.1f simulations/s  rms %.4f um  %s%s\n", what,
                r.elapsed_s, static_cast<unsigned long long>(r.simulations),
                static_cast<double>(r.simulations) / r.elapsed_s, r.rms_um,
                r.converged ? "converged: " : "NOT converged: ", r.message.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    FitOptions options;
    if (argc > 1)
        options.jobs = std::atoi(argv[1]);

    const FormValues defaults = initialFormValues();
    {
        const int draws = 20;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < draws; ++i)
            (void)simulateForm(defaults, FitDraw{});
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%-22s %6.2f ms per draw, %6.1f draws/s on one thread\n", "draw (defaults)",
                    1000 * s / draws, draws / s);
    }

    // Calibration: a profile the simulation made at known L0, L1, x0.
    FormValues truth = defaults;
    truth[parameterAt("L0")] = 8.0;
    truth[parameterAt("L1")] = 0.3;
    truth[parameterAt("x0")] = 12.0;
    const SimulationResult made = simulateForm(truth, FitDraw{});
    const TargetProfile target = SimulatedProfile(made.profile).sampled(12000.0, 300);
    const FitResult cal = fitProfile(target, defaults, {{"L0"}, {"L1"}, {"x0"}}, options);
    printFit("calibration L0 L1 x0", cal);
    std::printf("%-22s L0 %.4f mm  L1 %.4f  x0 %.4f mm (made with 8, 0.3, 12)\n", "",
                cal.values[parameterAt("L0")], cal.values[parameterAt("L1")],
                cal.values[parameterAt("x0")]);

    const DesignResult lin =
        designTaper(parseDesignSpec("waist=20,length=5,angle=10"), defaults, options);
    printFit("design linear", lin.fit);
    std::printf("%-22s length %.0f um (asked %.0f)  waist %.3f um (asked %.3f)\n", "",
                lin.fitted_length_um, lin.target_length_um, lin.fitted_waist_um, lin.target_waist_um);

    const double c = 1.0e-3;  // 1/um: a stand-in limit Omega_d(r) = c r
    const DesignResult adi = designTaper(parseDesignSpec("waist=20,length=5,adiabatic=0.5"), defaults,
                                         options, [c](double r) { return c * r; });
    printFit("design adiabatic", adi.fit);
    std::printf("%-22s length %.0f um (asked %.0f)  waist %.3f um (asked %.3f)\n", "",
                adi.fitted_length_um, adi.target_length_um, adi.fitted_waist_um, adi.target_waist_um);
    return 0;
}
