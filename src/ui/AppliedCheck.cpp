/*
 * Simulates the form values a dialog is about to apply and turns the outcome into report text.
 * checkApplied sends the rounded values through drawAndLook first; if they miss a transmission
 * target, it sends the candidates from neighbours the same way until one reaches it. The outcome
 * travels in an AppliedCheck, from which appliedCheckText builds its lines, partly through the
 * profile snapshot kept in the optics input. The caller's stop flag is passed to both the draw and
 * the optics calculation of each candidate.
 */
#include "ui/AppliedCheck.h"

#include "fit/DesignTarget.h"
#include "fit/SimulatedProfile.h"
#include "optics/TransmissionRun.h"
#include "sim/SimulationRun.h"
#include "text/GlassWarnings.h"
#include "text/NumberText.h"
#include "text/ParameterText.h"
#include "text/ResultText.h"
#include "ui/MainWindowForm.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace taper {

namespace {

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

QString tr(const char* s)
{
    return QCoreApplication::translate("AppliedCheck", s);
}

// Draws values as the window's worker does and looks at the final profile as
// the optics dock does. False when stopped.
bool drawAndLook(const AppliedCheckRequest& request, const FormValues& values,
                 const std::atomic<bool>* stop, AppliedCheck& out)
{
    const SimulationParameters params = toSimulation(values);
    RunOptions run;
    run.stop = stop;
    const SimulationResult drawn = runSimulation(DrawSpec(params, request.heat), run);
    if (!drawn.completed)
        return false;
    auto snapshot = std::make_shared<ProfileSnapshot>();
    snapshot->parameters = params;
    snapshot->heat = request.heat;
    // Copied, not moved: drawn is read again below for the thinned length, the waist and the
    // warnings.
    snapshot->fiber = drawn.profile;
    snapshot->peak_temp = drawn.peak_temp_k;
    snapshot->complete = true;
    snapshot->updateFigures();
    out.values = values;
    out.optics = computeOpticsFigures({snapshot, request.fiber, request.model}, stop);
    // The optics may have been cut short, so the flag is read again before more is derived from
    // them. By now out holds the new values and perhaps partial figures, so callers must go by the
    // returned false.
    if (stop && stop->load(std::memory_order_relaxed))
        return false;
    const SimulatedProfile profile(drawn.profile);
    out.length_um = 2 * thinnedHalfLength(profile.z(), profile.radius(), params.r0);
    // min_element returns the end iterator for an empty range, which must not be dereferenced, so
    // an empty profile gives a waist of 0.
    out.waist_um = profile.radius().empty()
                       ? 0.0
                       : 2 * *std::min_element(profile.radius().begin(), profile.radius().end());
    out.warnings = glassWarnings(params, drawn);
    // Stays false when there is no target, so a false here means a miss only if target is set.
    out.meetsTarget = request.target && reachesTarget(out.optics, *request.target);
    return true;
}

// The boxes' neighbours of v: one fitted parameter one last digit up or down,
// within its range.
std::vector<FormValues> neighbours(const FormValues& v, const std::vector<int>& fitted)
{
    // At most two entries per fitted parameter, in the order of fitted with the upward step first.
    // The order matters, because checkApplied takes the first candidate that reaches the target,
    // not the best one.
    std::vector<FormValues> out;
    for (const int i : fitted) {
        const ParameterInfo& p = parameterTable[i];
        // With 2 decimals the step is 0.01, so 1.25 yields 1.26 and then 1.24.
        const double step = std::pow(10.0, -p.decimals);
        for (const double sign : {1.0, -1.0}) {
            FormValues n = v;
            // Through the decimals' text, the value the box itself would hold.
            const std::optional<double> held = parseFinite(fixedNumber(v[i] + sign * step, p.decimals));
            if (!held)
                continue;
            n[i] = *held;
            if (n[i] >= p.minimum && n[i] <= p.maximum && boxFault(i, n[i]).empty())
                out.push_back(n);
        }
    }
    return out;
}

}  // namespace

bool reachesTarget(const OpticsFigures& f, double target)
{
    return f.transmission && f.transmission->fundamental >= target;  // false for NaN
}

// Each candidate costs a full draw: 7 fitted parameters can mean 1 + 14 draws. onDraw is called
// without a test, so it must hold a callable; an empty std::function would throw.
AppliedCheck checkApplied(const AppliedCheckRequest& request, const std::atomic<bool>* stop,
                          const std::function<void(int drawn)>& onDraw)
{
    AppliedCheck check;
    check.target = request.target;
    int drawn = 0;
    if (!drawAndLook(request, request.rounded, stop, check)) {
        check.stopped = true;
        return check;
    }
    onDraw(++drawn);
    if (!request.target || check.meetsTarget)
        return check;
    // Kept as the starting point for each neighbour, while check goes on counting the tries.
    const AppliedCheck rounded = check;
    for (const FormValues& n : neighbours(request.rounded, request.fitted)) {
        AppliedCheck tried = rounded;
        tried.target = request.target;
        const bool done = drawAndLook(request, n, stop, tried);
        onDraw(++drawn);
        ++check.neighboursTried;
        // A cancelled try is dropped: the result keeps the figures of the rounded values, marked
        // as stopped.
        if (!done) {
            check.stopped = true;
            return check;
        }
        if (tried.meetsTarget) {
            // tried was copied from rounded, whose count is 0, so the count so far has to be
            // carried over.
            tried.neighboursTried = check.neighboursTried;
            return tried;
        }
    }
    return check;  // the rounded values, with meetsTarget false
}

QString appliedCheckText(const AppliedCheck& c)
{
    // Must come before the snapshot is dereferenced: a draw stopped early returns before the
    // optics, and with them the snapshot, are set.
    if (c.stopped)
        return tr("The check of the values Apply sets was cancelled.\n");
    const ProfileSnapshot& s = *c.optics.input.snapshot;
    QString t = tr("After Apply the window shows: Total length %1, Minimum radius %2, Steepest (half) "
                   "angle %3, Peak temperature %4\n")
                    .arg(text(resulttext::taperLength(s.figures.taper_length)),
                         text(resulttext::minimumRadius(s.figures.waist_diameter)),
                         text(resulttext::steepestAngle(s.figures.steepest_angle)),
                         text(resulttext::peakTemperature(s.peak_temp)));
    t += tr("Applied values: waist diameter %1 um, length %2 um")
             .arg(text(significantNumber(c.waist_um, 6)), text(significantNumber(c.length_um, 6)));
    if (c.optics.adiabaticity)
        t += tr(", worst adiabaticity ratio %1")
                 .arg(text(significantNumber(c.optics.adiabaticity->summary.worstRatio, 3)));
    t += QLatin1Char('\n');
    if (c.optics.transmission) {
        // Without a comparison at another resolution there is no error estimate, so 0 is passed
        // and the +- part is left out.
        const double e = c.optics.compared ? c.optics.resolutionError : 0;
        t += tr("Transmission of the applied values: %1 %")
                 .arg(text(transmissionPercent(c.optics.transmission->fundamental, e)));
        if (c.optics.compared)
            t += tr(" (+-%1 %)").arg(text(transmissionPercent(e, e)));
        t += QLatin1Char('\n');
    } else if (c.target) {
        // The reason for a missing transmission is reported only when a target was asked for.
        t += tr("Transmission of the applied values: %1\n").arg(text(c.optics.transmissionError));
    }
    // A count of 0 with a missed target means that no neighbour was available, for instance
    // because fitted is empty or each step left its range; the last branch words that case.
    if (c.target && c.neighboursTried > 0)
        t += c.meetsTarget
                 ? tr("The rounded values miss the target; a neighbour in the boxes' last digits "
                      "reaches it (%1 tried) and is what Apply sets.\n")
                       .arg(c.neighboursTried)
                 : tr("The boxes cannot hold a design that reaches the target: neither the rounded "
                      "values nor their %1 neighbours in the last digits do. Save exact "
                      "parameters... keeps the design for taper-sim.\n")
                       .arg(c.neighboursTried);
    else if (c.target && !c.meetsTarget)
        t += tr("The rounded values do not reach the target.\n");
    std::vector<std::string> warnings = c.warnings;
    if (c.optics.compared)
        if (std::string w = resolutionWarning(c.optics.resolutionError, c.optics.comparedSegments,
                                              c.optics.comparedSteps);
            !w.empty())
            warnings.push_back(std::move(w));
    for (const std::string& w : warnings)
        t += tr("Warning: %1\n").arg(text(w));
    return t;
}

}  // namespace taper
