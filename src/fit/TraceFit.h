#pragma once

#include "fit/MeasuredTrace.h"
#include "fit/ProfileFit.h"
#include "optics/BeatRidge.h"
#include "optics/Transmission.h"
#include "sim/SimulationParameters.h"

#include <vector>

namespace taper {

// Calibration from the light: form parameters fitted so that the beats of
// the simulated pull's transmission trace match the beats of a measured one.
//
// The misfit is the beats' accumulated phase against the elongation. In
// each window of the measured trace the ridge of the beats
// (optics/BeatRidge.h) gives the frequency of its strongest beat, the
// simulated trace's in the same window (the simulated transmission taken at
// the measured rows, linear between its own) likewise. In each window the
// beat's phase is read (the rows demodulated at its frequency about the
// window's centre), and the phase accumulates from window to window by what
// the frequencies make over the step, corrected to the readings: a
// window's phase is its own reading plus whole cycles, so the noise of the
// readings does not accumulate. The misses of the two phases are weighted
// by how far the measured beat stands above the window's noise (five
// times the median of its bins): sqrt(sum w (phase_sim - phase_measured)^2
// / sum w), in cycles.
// Why the phase: neither a frequency nor a phase depends on the detector's
// scale; a drift of the source is slow beside the beats and is taken out
// with each window's weighted straight line; noise spreads over every bin
// while a beat gathers in one; the gaps of the rows are left out of every
// window, and windows where noise wins are left out and bridged like the
// gaps (by the frequencies, the readings either side fixing the cycles). A
// window where the simulated pull shows no beat (flat, or past its end)
// adds no phase. The trace is taken to end with the pull: the merit adds
// the miss of the simulated pull's final elongation, as the cycles the
// beats' weighted mean frequency makes over it.
// Far from the fitted pull a reading can fall either side of half a cycle,
// so the fit first steps on the phase the frequencies make alone (smooth,
// but only as precise as the ridge), then on the read phase.
// The last word is the rows' (fitTrace): once the phases match, the
// measured rows are fitted by the simulated ones times a slow envelope
// (a cubic in the elongation, fitted anew at each draw: the detector's
// scale and the source's drift), by least squares. The phase gathers each
// window into one reading and leaves out the beats' depth and the level's
// curve; the rows keep them, and at the same noise pin the heat zone's
// growth L1 about twice as closely. The misfit reported stays the phase's,
// in cycles.

// The finest step, a fraction of each parameter's range, at which the
// trace's search and its probes look: the beats' phase, drawn at a trace's
// rows through a draw's discrete passes, moves in small steps of its own
// below it, which a finer search would follow as if they were the data's.
inline constexpr double traceFitFinestStep = 1e-4;

// A simulated trace has at least a spectrogram's smallest window of rows.
inline constexpr int minTraceFitPoints = 8;

struct TraceFitOptions {
    FitOptions fit;
    TransmissionOptions transmission;  // of each simulated trace
    int tracePoints = 500;             // rows of each simulated trace
    // The stated waist's interval: this many standard deviations of the
    // fit's uncertainty (from the rows' misses, or with a profile from the
    // phase's, whose windows overlap by 7/8: their count is divided by 8 as
    // independent data).
    double waistSigmas = 2;
    // Damped Gauss-Newton steps before the search, at most this many on the
    // phase the ridge's frequencies make and as many on the read phase
    // (each draws the pull 2 n + 1 times for n parameters).
    int gaussNewtonIterations = 8;
    // The draws read their modes from tables shared by the whole fit
    // (false: each draw solves its own, as a lone trace does).
    bool shareModeTables = true;
    // fitTrace's last stage fits the rows (false: the phase's fit is the
    // answer, as with a profile too).
    bool fitRows = true;
};

struct TraceFitResult {
    FitResult fit;                          // rms_um etc. hold cycles per mm
    std::vector<BeatRidgePoint> measured;   // the measured trace's ridge
    std::vector<BeatRidgePoint> simulated;  // the fitted pull's, in the same windows
    double waist_um = 0;                    // radius at the end of the fitted pull
    double waistError_um = 0;               // +- that many um (NaN when not estimable)
    // Of each parameter of fit.bounds, +- as many form units, the same
    // standard deviations: how far the beats let it move along the merit's
    // valley (NaN for an undetermined one, or when not estimable).
    std::vector<double> errors;
    double phaseRms_cycles = 0;  // the trace's misfit at the fitted point
};

// Throws FitError for bad names, bounds or options, and std::invalid_argument
// when the measured trace has no window of beats.
TraceFitResult fitTrace(const MeasuredTrace& measured, const FiberOptics& fiber, const FormValues& start,
                        const std::vector<FitParameter>& parameters, const TraceFitOptions& options = {});

// The same fitted to a profile and the trace at once (the profile's merit,
// in um, and the phase's, in cycles, added in squares); fit.rms_um,
// largest_um and rounded_rms_um are the profile's, phaseRms_cycles the
// trace's. Throws as fitTrace does, and FitError for an empty target.
TraceFitResult fitProfileAndTrace(const TargetProfile& target, const MeasuredTrace& measured,
                                  const FiberOptics& fiber, const FormValues& start,
                                  const std::vector<FitParameter>& parameters, const TraceFitOptions& options = {});

// "Waist from the trace: 10.94 um (+-0.12)"
std::string traceWaistLine(const TraceFitResult& r);
// "Allowed by the trace: x0 +-0.012, L0 +-0.09, L1 +-0.02" (as many
// standard deviations as the waist's)
std::string traceErrorsLine(const TraceFitResult& r);

}  // namespace taper
