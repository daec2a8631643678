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
// The misfit is the ridge of the beats (optics/BeatRidge.h): in each window
// of the measured trace, the frequency of its strongest beat against the
// simulated trace's in the same window (the simulated transmission taken at
// the measured rows, linear between its own), weighted by how far the
// measured beat's amplitude stands above the window's noise (three times the
// median of its bins): sqrt(sum w (f_sim - f_measured)^2 / sum w), cycles per
// mm of elongation. Why the ridge: a frequency does not depend on the
// detector's scale; a drift of the source is slow beside the beats and is
// taken out with each window's mean; noise spreads over every bin while a
// beat gathers in one, and windows where noise wins weigh little; the gaps
// of the rows are left out of every window. A measured window whose
// simulated counterpart has no beat (flat, or beyond the simulated pull)
// counts its whole measured frequency as misfit. The trace is taken to end
// with the pull: the merit adds the relative miss of the simulated pull's
// final elongation, times the beats' weighted mean frequency.

// A simulated trace has at least a spectrogram's smallest window of rows.
inline constexpr int minTraceFitPoints = 8;

struct TraceFitOptions {
    FitOptions fit;
    TransmissionOptions transmission;  // of each simulated trace
    int tracePoints = 500;             // rows of each simulated trace
    // The stated waist's interval: this many standard deviations of the
    // fit's uncertainty (the windows overlap by 7/8: their count is divided
    // by 8 as independent data).
    double waistSigmas = 2;
    // Damped Gauss-Newton steps on the phase misses before the search, at
    // most this many (each draws the pull 2 n + 1 times for n parameters).
    int gaussNewtonIterations = 8;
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
};

// Throws FitError for bad names, bounds or options, and std::invalid_argument
// when the measured trace has no window of beats.
TraceFitResult fitTrace(const MeasuredTrace& measured, const FiberOptics& fiber, const FormValues& start,
                        const std::vector<FitParameter>& parameters, const TraceFitOptions& options = {});

// "Waist from the trace: 10.94 um (+-0.12)"
std::string traceWaistLine(const TraceFitResult& r);
// "Allowed by the trace: x0 +-0.012, L0 +-0.09, L1 +-0.02" (as many
// standard deviations as the waist's)
std::string traceErrorsLine(const TraceFitResult& r);

}  // namespace taper
