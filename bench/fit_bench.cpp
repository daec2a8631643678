// Wall time of the fits at the default resolution (1000 segments, 1000
// steps): one draw, a three-parameter calibration, and the two designs with
// x0 and L0 .. L5; then the calibration from the light: the beats of a
// million-row trace and a three-parameter fit to a 5000-row trace, each
// beside its time budget (1 s, 30 s) as a ratio, the fit with each draw's
// own mode tables and with tables shared by its draws. A plain main: each fit is
// run once, as a lab would.
//   fit_bench [jobs] [light]    (light: the calibration from the light only)
//   fit_bench [jobs] design [SOURCE_DIR [fits|transmission]]
//     the README's designs and calibration as taper-sim makes them, beside
//     their budgets (3 s, 3 s, 2 s, and 10 s for the transmission design):
//     each by the plain method and the fast one in the same run, with the
//     ratio of their wall times and their processor times (SOURCE_DIR holds
//     docs/measured-profile.csv; the search's steps go to standard error;
//     fits or transmission runs that half alone).
#include "fit/DesignLimit.h"
#include "fit/DesignTarget.h"
#include "fit/HeatProgramDesign.h"
#include "fit/ProfileFit.h"
#include "fit/SimulatedProfile.h"
#include "fit/TaperDesign.h"
#include "fit/TraceFit.h"
#include "fit/TransmissionDesign.h"
#include "optics/Adiabaticity.h"
#include "optics/BeatRidge.h"
#include "optics/ModeTable.h"
#include "optics/TransmissionRun.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

using namespace taper;

namespace {

void printFit(const char* what, const FitResult& r)
{
    std::printf("%-22s %6.2f s  %5llu simulations  %6.1f simulations/s  rms %.4f um  %s%s\n", what,
                r.elapsed_s, static_cast<unsigned long long>(r.simulations),
                static_cast<double>(r.simulations) / r.elapsed_s, r.rms_um,
                r.converged ? "converged: " : "NOT converged: ", r.message.c_str());
}

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The beats of a million rows, and a fit of x0, L0 and L1 to a 5000-row trace
// the simulation made (two coupled modes, 300 trace rows a draw).
void lightBench(const FitOptions& options)
{
    const std::size_t rows = 1000000;
    std::vector<double> e(rows), t(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        e[i] = 0.02 * static_cast<double>(i);  // 20 mm
        const double mm = e[i] / 1000;
        t[i] = 0.9 + 0.05 * std::cos(2 * std::numbers::pi * (0.5 * mm + 0.2 * mm * mm));
    }
    // Wall time, and the processor time of both threads: on a shared
    // machine the wall time waits for a core as well.
    auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    const std::size_t windows = beatRidge(e, t).size();
    const double ridge_s = secondsSince(t0);
    const double cpu_s = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    std::printf("%-22s %6.3f s  (%.3f s of processor time)  %zu windows  %.2f of the 1 s budget\n",
                "beats of 1e6 rows", ridge_s, cpu_s, windows, ridge_s / 1.0);

    FormValues truth = initialFormValues();
    truth[parameterAt("x0")] = 9;
    truth[parameterAt("L0")] = 3;
    truth[parameterAt("L1")] = 0.1;
    truth[parameterAt("segments")] = 100;
    truth[parameterAt("steps")] = 300;
    TraceFitOptions o;
    o.fit = options;
    o.transmission.modes = 2;
    o.tracePoints = 300;
    const TransmissionTrace made =
        transmissionTrace(drawOf(truth), toOptics(initialOpticsValues()), o.transmission, o.tracePoints);
    MeasuredTrace measured;  // 5000 rows, linear between the made ones
    const auto& p = made.points;
    for (std::size_t i = 0, j = 0; i < 5000; ++i) {
        const double at = p.back().elongation_um * static_cast<double>(i) / 4999;
        while (j + 2 < p.size() && p[j + 1].elongation_um <= at)
            ++j;
        const double f = (at - p[j].elongation_um) / (p[j + 1].elongation_um - p[j].elongation_um);
        measured.elongation_um.push_back(at);
        measured.transmission.push_back(p[j].transmission + f * (p[j + 1].transmission - p[j].transmission));
    }
    FormValues start = truth;
    start[parameterAt("x0")] = 8.8;
    start[parameterAt("L0")] = 3.1;
    start[parameterAt("L1")] = 0.09;
    // The same fit with every draw solving its own mode tables, then with
    // the tables shared by the fit's draws, then with shared tables on the
    // phase alone (without the rows' last stage). The wall time counts the
    // whole fit, its Gauss-Newton steps before the search too.
    struct Variant {
        const char* name;
        bool shared, rows;
    };
    double elapsed[3] = {0, 0, 0};
    const Variant variants[3] = {{"light, own tables", false, true},
                                 {"light, shared tables", true, true},
                                 {"light, phase alone", true, false}};
    for (int k = 0; k < 3; ++k) {
        o.shareModeTables = variants[k].shared;
        o.fitRows = variants[k].rows;
        const auto began = std::chrono::steady_clock::now();
        const TraceFitResult r =
            fitTrace(measured, toOptics(initialOpticsValues()), start, {{"x0"}, {"L0"}, {"L1"}}, o);
        elapsed[k] = secondsSince(began);
        printFit(variants[k].name, r.fit);
        std::printf("%-22s x0 %.4f mm  L0 %.4f mm  L1 %.4f (made with 9, 3, 0.1); waist %.3f +- %.3f um; "
                    "%.1f s in all, %.2f of the 30 s budget\n",
                    "", r.fit.values[parameterAt("x0")], r.fit.values[parameterAt("L0")],
                    r.fit.values[parameterAt("L1")], r.waist_um, r.waistError_um, elapsed[k], elapsed[k] / 30);
    }
    std::printf("%-22s %.2f of the own tables' time\n", "shared tables", elapsed[1] / elapsed[0]);
    std::printf("%-22s %.2f of the phase alone's time\n", "with the rows", elapsed[1] / elapsed[2]);
}

// The adiabaticity limit of the default fiber, as taper-sim's designs use it.
// The plain limit's table began at the asked waist radius, and the drawn
// waist's radii below it were solved directly at every draw of a design.
struct DefaultLimit {
    FiberOptics fiber = toOptics(initialOpticsValues());
    double r0 = r0_um(initialFormValues());
    LimitAngle table = adiabaticDesignLimit(fiber, r0, 10.0, ModeModel::vector);
    std::shared_ptr<const ModeTable> fromWaist =
        std::make_shared<const ModeTable>(ModeSolver(fiber, r0, ModeModel::vector), 10.0, r0);
    LimitAngle limit(bool plain) const
    {
        if (!plain)
            return table;
        return [t = fromWaist](double r) { return t->adiabaticLimit(r); };
    }
};

// The figure taper-sim decides a factor by: the draw and its resolution
// error, the draw made beside the comparison.
TransmissionOfDraw figureOfDraw(const FiberOptics& fiber)
{
    return [fiber](const DrawSpec& draw) {
        const ResolvedTransmission r = transmissionWithResolutionError(draw, fiber);
        return TransmissionFigure{r.transmission.fundamental, r.resolutionError};
    };
}

TransmissionDesign timedTransmissionDesign(const DefaultLimit& l, const FitOptions& options, bool plain,
                                           double& seconds)
{
    TransmissionDesignOptions o;
    o.fit = options;
    o.plainSearch = plain;
    const auto t0 = std::chrono::steady_clock::now();
    o.onStep = [t0](const TransmissionSearchStep& s) {
        std::fprintf(stderr, "    %7.2f s  F %.5f  %s at %.0f x %.0f\n", secondsSince(t0), s.factor,
                    s.figure ? "figure" : "design", s.segments, s.steps);
    };
    TransmissionDesign t = designForTransmission(parseDesignSpec("waist=20,length=5,transmission=0.999,program=table"),
                                                 initialFormValues(), l.limit(plain), figureOfDraw(l.fiber), o);
    seconds = secondsSince(t0);
    return t;
}

void printRatio(const char* what, double plain_s, double fast_s, double budget_s)
{
    std::printf("%-22s plain %7.2f s  fast %7.2f s  ratio %.1fx faster  %.2f of the %.0f s budget\n", what,
                plain_s, fast_s, plain_s / fast_s, fast_s / budget_s, budget_s);
}

// The worst local angle / limit of a drawn taper, as taper-sim reports it.
double worstRatio(const DefaultLimit& l, const SimulationResult& drawn, double factor)
{
    return profileAdiabaticity(drawn.profile, l.fiber, l.r0, ModeModel::vector, factor).summary.worstRatio;
}

double processorSeconds(std::clock_t since)
{
    return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC;
}

// Beneath printRatio's line: the processor time of all threads, plain and fast.
void printProcessorTimes(const double (&seconds)[2])
{
    std::printf("%-22s processor time: plain %.2f s  fast %.2f s  ratio %.1fx\n", "", seconds[0], seconds[1],
                seconds[0] / seconds[1]);
}

// The polynomial design and the README's calibration, each every draw at
// the given resolution (plain) and coarse first (fast), side by side, in
// wall time and in the processor time of all threads (on a machine shared
// with other work the wall time waits for a core as well).
void readmeFitBench(const FitOptions& options, const DefaultLimit& l, const std::string& sourceDir)
{
    const FormValues defaults = initialFormValues();
    const TargetProfile measured = readTargetProfile(sourceDir + "/docs/measured-profile.csv", r0_um(defaults));
    double design_s[2] = {}, cal_s[2] = {}, designCpu_s[2] = {}, calCpu_s[2] = {};
    for (const bool plain : {true, false}) {
        FitOptions o = options;
        if (plain)
            o.coarseDivisor = 1;
        std::clock_t c0 = std::clock();
        const DesignResult poly =
            designTaper(parseDesignSpec("waist=20,length=5,adiabatic=0.5"), defaults, o, l.limit(false));
        designCpu_s[plain ? 0 : 1] = processorSeconds(c0);
        printFit(plain ? "design poly, plain" : "design poly, fast", poly.fit);
        std::printf("%-22s length %.1f um  waist %.4f um  worst ratio %.4f\n", "", poly.fitted_length_um,
                    poly.fitted_waist_um, worstRatio(l, poly.fit.best, 0.5));
        design_s[plain ? 0 : 1] = poly.fit.elapsed_s;

        c0 = std::clock();
        const FitResult cal = fitProfile(measured, defaults, {{"L0"}, {"L1"}, {"x0"}}, o);
        calCpu_s[plain ? 0 : 1] = processorSeconds(c0);
        printFit(plain ? "calibration, plain" : "calibration, fast", cal);
        std::printf("%-22s L0 %.6f  L1 %.6f  x0 %.6f\n", "", cal.values[parameterAt("L0")],
                    cal.values[parameterAt("L1")], cal.values[parameterAt("x0")]);
        cal_s[plain ? 0 : 1] = cal.elapsed_s;
    }
    printRatio("design adiabatic poly", design_s[0], design_s[1], 3);
    printProcessorTimes(designCpu_s);
    printRatio("README calibration", cal_s[0], cal_s[1], 2);
    printProcessorTimes(calCpu_s);
}

// The README's adiabatic designs and calibration as taper-sim makes them.
// The table design side by side with the plain limit; the polynomial design
// and the calibration every draw fine and coarse first.
void readmeDesignBench(const FitOptions& options, const std::string& sourceDir)
{
    const DefaultLimit l;
    const DesignSpec spec = parseDesignSpec("waist=20,length=5,adiabatic=0.5,program=table");
    double s[2] = {};
    for (const bool plain : {true, false}) {
        const auto t0 = std::chrono::steady_clock::now();
        const ProgramDesign p = designHeatProgram(spec, initialFormValues(), options.draw(), l.limit(plain));
        s[plain ? 0 : 1] = secondsSince(t0);
        std::printf("%-22s %s: length %.1f um  waist %.4f um  %d draws\n", "design adiabatic table",
                    plain ? "plain" : "fast", p.design.fitted_length_um, p.design.fitted_waist_um, p.iterations);
    }
    printRatio("design adiabatic table", s[0], s[1], 3);
    readmeFitBench(options, l, sourceDir);
}

// The transmission design of the README both ways, in wall time and in the
// processor time of all threads.
void transmissionDesignBench(const FitOptions& options)
{
    const DefaultLimit l;
    double s[2] = {}, cpu_s[2] = {};
    for (const bool plain : {true, false}) {
        const std::clock_t c0 = std::clock();
        const TransmissionDesign t = timedTransmissionDesign(l, options, plain, s[plain ? 0 : 1]);
        cpu_s[plain ? 0 : 1] = processorSeconds(c0);
        std::printf("%-22s %s: %s", "design transmission", plain ? "plain" : "fast",
                    transmissionDesignLine(t).c_str());
        std::printf("%-22s length %.0f um  waist %.3f um  failed factor %.5f\n", "",
                    t.design.fitted_length_um, t.design.fitted_waist_um, t.failedFactor);
    }
    printRatio("design transmission", s[0], s[1], 10);
    printProcessorTimes(cpu_s);
}

}  // namespace

int main(int argc, char** argv)
{
    FitOptions options;
    if (argc > 1)
        options.jobs = std::atoi(argv[1]);
    if (argc > 2 && std::strcmp(argv[2], "light") == 0) {
        lightBench(options);
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[2], "design") == 0) {
        // A fifth word runs one half: "fits" or "transmission".
        const char* only = argc > 4 ? argv[4] : "";
        if (std::strcmp(only, "transmission") != 0)
            readmeDesignBench(options, argc > 3 ? argv[3] : ".");
        if (std::strcmp(only, "fits") != 0)
            transmissionDesignBench(options);
        return 0;
    }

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
    lightBench(options);
    return 0;
}
