// Calibration from the light: a pull simulated with parameters the fit is
// not told, read back as a lab's photodiode file (a fine grid of rows, a
// time axis, volts, noise, a drifting source, rows missing), is recovered
// from its beats alone: x0, L0 and L1 within 2 %, each within the interval
// the fit states, and the waist within its; the same file as a loss in dB
// gives the same fit.
#include "fit/TraceFit.h"

#include "Sanitizers.h"
#include "optics/TransmissionRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

using namespace taper;

namespace {

// A small pull whose waist reaches about 20 um: the fundamental and LP02
// beat up to about twice a mm of elongation, eight trace rows a beat.
FormValues pull(double x0, double L0, double L1, int segments, int steps)
{
    FormValues v = initialFormValues();
    v[parameterAt("x0")] = x0;
    v[parameterAt("L0")] = L0;
    v[parameterAt("L1")] = L1;
    v[parameterAt("segments")] = segments;
    v[parameterAt("steps")] = steps;
    return v;
}

TransmissionOptions twoModes()
{
    TransmissionOptions o;
    o.modes = 2;
    return o;
}

struct Truth {
    double x0 = 9, L0 = 3, L1 = 0.1;
};

// The lab's rows over the pull: a fine grid, 3 um of elongation a row (the
// noise averages down as the square root of the rows: from 300 rows the fit
// allows L1 +-3.5 %).
constexpr int labRows = 3000;

// Under the sanitizers, where each fit takes minutes, the loss in dB is
// read and compared with the volts row by row but not fitted again: its fit
// runs the same code on the same rows but for their scale.
constexpr bool refitTheLoss = !underSanitizers;

// The lab's file: labRows rows over the pull (the simulated trace taken
// linearly between its rows, as the fit takes its own), 50 um/s, 2.3 V
// before the pull, 0.5 % noise on each row, the source falling by 2 % over
// the pull, the rows of 5 to 6 mm lost.
std::string labFile(const std::vector<TransmissionTracePoint>& rows, bool lossDb)
{
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 0.005);
    std::string out = lossDb ? "time_s,loss_db\n" : "# photodiode, V\ntime_s,power\n";
    const double speed = 50, last = rows.back().elongation_um;
    auto row = [&](double e, double transmission) {
        if (e > 5000 && e < 6000)
            return;
        const double volts = 2.3 * transmission * (1 - 0.02 * e / last) * (1 + noise(random));
        out += std::to_string(e / speed) + ","
               + std::to_string(lossDb ? -10 * std::log10(volts / 2.3) : volts) + "\n";
    };
    for (int i = 0; i < 20; ++i)  // before the pull
        row(-10.0 * (20 - i), 1);
    for (std::size_t i = 0, j = 0; i < static_cast<std::size_t>(labRows); ++i) {
        const double at = last * static_cast<double>(i) / (labRows - 1);
        while (j + 2 < rows.size() && rows[j + 1].elongation_um <= at)
            ++j;
        const double f = (at - rows[j].elongation_um) / (rows[j + 1].elongation_um - rows[j].elongation_um);
        row(at, rows[j].transmission + f * (rows[j + 1].transmission - rows[j].transmission));
    }
    return out;
}

}  // namespace

TEST(TraceFit, RecoversThePullFromALabsTrace)
{
    Truth truth;
    const TransmissionTrace drawn = transmissionTrace(drawOf(pull(truth.x0, truth.L0, truth.L1, 100, 300)),
                                                      toOptics(initialOpticsValues()), twoModes(), 300);
    double waist = HUGE_VAL;
    for (const Segment& s : drawn.draw.profile)
        waist = std::min(waist, s.radius);

    MeasuredTraceOptions timed;
    timed.pullSpeed_um_per_s = 50;
    timed.start_s = 0;
    const MeasuredTrace volts = parseMeasuredTrace(labFile(drawn.points, false), "lab.csv", timed);
    // The detector's unit does not enter: the loss in dB reads as the volts
    // do but for the scale (the volts are divided by their noisy level
    // before the pull, the loss by the source's true power), to the file's
    // six decimals; the fit's misfit is scale-free and sees nothing else.
    const MeasuredTrace loss = parseMeasuredTrace(labFile(drawn.points, true), "lab.csv", timed);
    ASSERT_EQ(loss.size(), volts.size());
    const double scale = loss.transmission.back() / volts.transmission.back();
    for (std::size_t i = 0; i < volts.size(); ++i) {
        ASSERT_EQ(loss.elongation_um[i], volts.elongation_um[i]);
        ASSERT_NEAR(loss.transmission[i], scale * volts.transmission[i], 1e-5) << i;
    }

    TraceFitOptions options;
    options.transmission = twoModes();
    options.tracePoints = 300;
    options.fit.starts = 1;
    options.fit.jobs = 1;
    options.fit.parameterTolerance = 1e-4;
    options.fit.probeSteps = {1e-2, 1e-3};
    const TraceFitResult r = fitTrace(volts, toOptics(initialOpticsValues()), pull(8.8, 3.1, 0.09, 100, 300),
                                      {{"x0"}, {"L0"}, {"L1"}}, options);
    EXPECT_TRUE(r.fit.converged) << r.fit.message;
    EXPECT_TRUE(r.fit.undetermined.empty());
    const double fitted[3] = {r.fit.values[parameterAt("x0")], r.fit.values[parameterAt("L0")],
                              r.fit.values[parameterAt("L1")]};
    const double made[3] = {truth.x0, truth.L0, truth.L1};
    ASSERT_EQ(r.errors.size(), 3u);
    // Each within 2 % and within the interval the fit states (L1 trades
    // against L0 along the phase's valley: its 2 % needs the rows' fit and
    // the fine grid's rows).
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(fitted[i], made[i], 0.02 * made[i]) << i;
        EXPECT_NEAR(fitted[i], made[i], r.errors[i]) << i;
    }
    EXPECT_LT(r.fit.rms_um, 0.02);  // cycles: the beats' phase is followed
    EXPECT_LE(std::fabs(r.waist_um - waist), r.waistError_um) << r.waist_um << " +- " << r.waistError_um;

    std::printf("x0 %g L0 %g (+-%g) L1 %g (+-%g), rms %g cycles, waist %g +- %g (true %g); %llu simulations, %g s\n",
                fitted[0], fitted[1], r.errors[1], fitted[2], r.errors[2], r.fit.rms_um, r.waist_um, r.waistError_um,
                waist, static_cast<unsigned long long>(r.fit.simulations), r.fit.elapsed_s);
    if (!refitTheLoss)
        return;
    // The loss in dB: the same fit, to the search's resolution (a quarter
    // of the stated interval: the search's finest step is a part of it).
    const TraceFitResult l = fitTrace(loss, toOptics(initialOpticsValues()), pull(8.8, 3.1, 0.09, 100, 300),
                                      {{"x0"}, {"L0"}, {"L1"}}, options);
    EXPECT_TRUE(l.fit.converged) << l.fit.message;
    const int fittedIndex[3] = {parameterAt("x0"), parameterAt("L0"), parameterAt("L1")};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(l.fit.values[fittedIndex[i]], fitted[i], 0.25 * r.errors[i]) << i;
    EXPECT_NEAR(l.waist_um, r.waist_um, 0.25 * r.waistError_um);
}
