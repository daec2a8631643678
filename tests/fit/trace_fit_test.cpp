// Calibration from the light: a pull simulated with parameters the fit is
// not told, read back as a lab's photodiode file (a time axis, volts, noise,
// a drifting source, rows missing), is recovered from its beats alone (the
// pull's length and the waist it reached); the same file as a loss in dB
// gives the same fit.
#include "fit/TraceFit.h"

#include "optics/TransmissionRun.h"

#include <gtest/gtest.h>

#include <cmath>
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

// The lab's file: 50 um/s, 2.3 V before the pull, 0.5 % noise, the source
// falling by 2 % over the pull, the rows of 5 to 6 mm lost.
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
    for (const TransmissionTracePoint& p : rows)
        row(p.elongation_um, p.transmission);
    return out;
}

}  // namespace

TEST(TraceFit, RecoversThePullFromALabsTrace)
{
    Truth truth;
    const TransmissionTrace drawn = transmissionTrace(toSimulation(pull(truth.x0, truth.L0, truth.L1, 100, 300)),
                                                      toOptics(initialOpticsValues()), twoModes(), 300);
    double waist = HUGE_VAL;
    for (const Segment& s : drawn.draw.profile)
        waist = std::min(waist, s.radius);

    TraceFitOptions options;
    options.transmission = twoModes();
    options.tracePoints = 300;
    options.fit.starts = 1;
    options.fit.jobs = 1;
    MeasuredTraceOptions timed;
    timed.pullSpeed_um_per_s = 50;
    timed.start_s = 0;
    const FormValues start = pull(8.8, 3.1, 0.09, 100, 300);
    FormValues first{};  // the fit to the volts
    for (const bool lossDb : {false, true}) {
        const MeasuredTrace measured =
            parseMeasuredTrace(labFile(drawn.points, lossDb), "lab.csv", timed);
        const TraceFitResult r =
            fitTrace(measured, toOptics(initialOpticsValues()), start, {{"x0"}, {"L0"}, {"L1"}}, options);
        SCOPED_TRACE(lossDb ? "loss_db" : "power");
        EXPECT_TRUE(r.fit.converged) << r.fit.message;
        EXPECT_TRUE(r.fit.undetermined.empty());
        EXPECT_NEAR(r.fit.values[parameterAt("x0")], truth.x0, 0.02 * truth.x0);
        // L0 and L1 trade against each other along the beats' valley: the
        // fit is not held to them here (see the report's figures).
        // The detector's scale and unit do not enter: the loss in dB gives the
        // fit the volts gave.
        if (lossDb) {
            for (const int i : {parameterAt("x0"), parameterAt("L0"), parameterAt("L1")})
                EXPECT_NEAR(r.fit.values[i], first[i], 1e-3 * std::fabs(first[i])) << parameterTable[i].name;
        }
        first = r.fit.values;
        EXPECT_LE(std::fabs(r.waist_um - waist), r.waistError_um) << r.waist_um << " +- " << r.waistError_um;
        std::printf("%s: x0 %g L0 %g L1 %g rms %g /mm, waist %g +- %g (true %g), %llu simulations, %g s\n",
                    lossDb ? "loss_db" : "power", r.fit.values[parameterAt("x0")],
                    r.fit.values[parameterAt("L0")], r.fit.values[parameterAt("L1")], r.fit.rms_um, r.waist_um,
                    r.waistError_um, waist, static_cast<unsigned long long>(r.fit.simulations), r.fit.elapsed_s);
    }
}
