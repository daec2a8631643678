#include "fit/TransmissionDesign.h"

#include "fit/HeatProgramDesign.h"
#include "text/NumberText.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace taper {

namespace {

constexpr int segmentsIndex = parameterAt("segments");
constexpr int stepsIndex = parameterAt("steps");

enum class Verdict { pass, fail, stopped };

struct Trial {
    Verdict verdict = Verdict::fail;
    TransmissionDesign design;
    std::string why;  // of a failure
};

std::string percent(double fraction)
{
    return significantNumber(100 * fraction, 6) + " %";
}

// Tries one factor after another; the resolution only grows, so a factor
// tried later starts at the resolution an earlier one needed.
struct FactorSearch {
    bool stopRequested() const { return options.fit.stop && options.fit.stop->load(); }

    void tell(double factor, bool figure) const
    {
        if (options.onStep)
            options.onStep({factor, segments, steps, started - 1, figure});
    }

    Trial tryFactor(double factor)
    {
        Trial t;
        t.design.spec = spec;
        t.design.spec.factor = factor;
        ++started;
        tell(factor, false);
        try {
            design(t.design);
        } catch (const std::invalid_argument& e) {  // FitError, DesignSpecError
            t.verdict = stopRequested() ? Verdict::stopped : Verdict::fail;
            t.why = e.what();
            return t;
        }
        if (stopRequested()) {
            t.verdict = Verdict::stopped;
            return t;
        }
        decide(t);
        return t;
    }

    void design(TransmissionDesign& d) const
    {
        DesignSpec atFactor = d.spec;
        atFactor.transmission = 0;  // a plain adiabatic design at that factor
        if (spec.program == DesignSpec::Program::table) {
            ProgramDesign p = designHeatProgram(atFactor, base, options.fit.draw(), limit);
            d.design = std::move(p.design);
            d.heat = HeatProgram(std::make_shared<const HotZoneProgram>(std::move(p.program)));
        } else {
            d.design = designTaper(atFactor, base, options.fit, limit);
        }
        d.values = d.design.fit.values;
    }

    // Twice the segments and steps, as far as the table allows; false at its
    // limit. Past the plain search, a count whose next doubling would pass
    // the limit goes to the limit at once: a last step from 64000 to 65000
    // segments costs a whole figure at the finest draws and decides nothing
    // the next one would not.
    bool refine()
    {
        const auto next = [this](double count, int index) {
            const double most = parameterTable[index].maximum;
            const double twice = std::min(2 * count, most);
            return !options.plainSearch && 2 * twice > most ? most : twice;
        };
        const double s = next(segments, segmentsIndex);
        const double n = next(steps, stepsIndex);
        if (s == segments && n == steps)
            return false;
        segments = s;
        steps = n;
        return true;
    }

    // The figure at growing resolutions until it is clear of the target by
    // ten times its resolution error.
    void decide(Trial& t)
    {
        TransmissionDesign& d = t.design;
        const double target = spec.transmission;
        for (;;) {
            d.values[segmentsIndex] = segments;
            d.values[stepsIndex] = steps;
            tell(d.spec.factor, true);
            try {
                FitDraw how = options.fit.draw();
                how.heat = d.heat;
                d.figure = transmissionOf(how.at(d.values));
            } catch (const std::exception& e) {
                t.verdict = stopRequested() ? Verdict::stopped : Verdict::fail;
                t.why = std::string("the transmission cannot be computed: ") + e.what();
                return;
            }
            if (stopRequested()) {
                t.verdict = Verdict::stopped;
                return;
            }
            const double margin = d.figure.transmission - target;
            if (!std::isfinite(margin)) {
                t.why = "the transmission is not a finite number";
                return;
            }
            if (d.figure.resolutionError < std::fabs(margin) / 10) {
                d.reached = margin > 0;
                t.verdict = d.reached ? Verdict::pass : Verdict::fail;
                t.why = "it reaches " + percent(d.figure.transmission);
                return;
            }
            if (!refine()) {
                t.why = "its transmission " + percent(d.figure.transmission) + " (+-"
                        + percent(d.figure.resolutionError)
                        + ") is not decided at the largest segments and steps";
                return;
            }
        }
    }

    const DesignSpec& spec;  // with the target
    const FormValues& base;
    const LimitAngle& limit;
    const TransmissionOfDraw& transmissionOf;
    const TransmissionDesignOptions& options;
    double segments, steps;  // the resolution of the next figure, form units
    int started = 0;         // factors tried so far, the one under way included
};

}  // namespace

TransmissionDesign designForTransmission(const DesignSpec& spec, const FormValues& base,
                                         const LimitAngle& limit,
                                         const TransmissionOfDraw& transmissionOf,
                                         const TransmissionDesignOptions& options)
{
    if (!(spec.transmission > 0 && spec.transmission < 1))
        throw DesignSpecError("design: a transmission target between 0 and 1 is needed");
    FactorSearch search{
        spec, base, limit, transmissionOf, options, base[segmentsIndex], base[stepsIndex], 0};
    int tried = 0;
    double failed = 0;  // the smallest factor that failed; 0: none
    auto finish = [&tried, &failed](Trial& t, bool stopped) {
        t.design.stopped = stopped;
        t.design.failedFactor = failed;
        t.design.factorsTried = tried;
        return std::move(t.design);
    };

    // Halving from F = 1 to the first factor that passes.
    Trial best;
    for (double f = 1;; f /= 2) {
        if (f < options.smallestFactor)
            throw FitError("no adiabatic factor down to " + significantNumber(options.smallestFactor)
                           + " reaches the transmission " + percent(spec.transmission)
                           + " (at F = " + significantNumber(failed) + ", " + best.why + ")");
        Trial t = search.tryFactor(f);
        ++tried;
        if (t.verdict == Verdict::stopped)
            return finish(t, true);
        if (t.verdict == Verdict::pass) {
            best = std::move(t);
            break;
        }
        failed = f;
        best.why = std::move(t.why);
    }
    // Bisection in ln F between the largest that passed and the smallest that failed.
    double passed = best.design.spec.factor;
    while (failed > 0 && failed / passed > 1 + options.relativeStep) {
        const double f = std::sqrt(passed * failed);
        Trial t = search.tryFactor(f);
        ++tried;
        if (t.verdict == Verdict::stopped)
            return finish(best, true);
        if (t.verdict == Verdict::pass) {
            passed = f;
            best = std::move(t);
        } else {
            failed = f;
        }
    }
    return finish(best, false);
}

std::string transmissionDesignLine(const TransmissionDesign& t)
{
    const double e = t.figure.resolutionError;
    // The table keeps segments and steps integral; the casts are guarded
    // against a NaN all the same.
    const auto count = [&t](int index) {
        const double v = t.values[index];
        return std::isfinite(v) ? std::to_string(static_cast<long long>(v)) : shortestNumber(v);
    };
    return "Design for transmission: adiabatic factor " + significantNumber(t.spec.factor, 3)
           + " reaches " + transmissionPercent(t.figure.transmission, e) + " % (+-"
           + transmissionPercent(e, e) + " %), asked " + significantNumber(100 * t.spec.transmission)
           + " % (" + count(segmentsIndex) + " segments, " + count(stepsIndex) + " steps; "
           + std::to_string(t.factorsTried) + " factors tried)\n";
}

}  // namespace taper
