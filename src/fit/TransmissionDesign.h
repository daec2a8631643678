#pragma once

#include "fit/DesignTarget.h"
#include "fit/ProfileFit.h"
#include "fit/TaperDesign.h"
#include "sim/DrawDescription.h"
#include "sim/SimulationRun.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace taper {

// The transmission of one draw and how far it depends on the draw's
// resolution, both fractions of the power entered.
struct TransmissionFigure {
    TransmissionFigure() = default;
    TransmissionFigure(double fraction, double error, std::shared_ptr<const SimulationResult> drawn = {})
        : transmission(fraction), resolutionError(error), draw(std::move(drawn))
    {
    }

    double transmission = std::numeric_limits<double>::quiet_NaN();
    double resolutionError = std::numeric_limits<double>::quiet_NaN();
    // The draw the figure is of, when the function that computed it keeps
    // it: the caller of a search then need not draw its design again.
    std::shared_ptr<const SimulationResult> draw;
};

// Computes the figure of a draw; throws std::exception when it cannot. The
// caller supplies it (the optics' model), so the search needs no optics.
using TransmissionOfDraw = std::function<TransmissionFigure(const DrawSpec& draw)>;

// Where a search stands, for a progress report.
struct TransmissionSearchStep {
    double factor = 0;    // the adiabatic factor being tried
    double segments = 0;  // the resolution its figure is worked out at
    double steps = 0;
    int factorsTried = 0;  // before this one
    bool figure = false;   // false: designing the taper at factor; true: its transmission
};

struct TransmissionDesignOptions {
    double relativeStep = 0.02;  // the bisection in ln F stops when F_fail / F_pass is below 1 + this
    double smallestFactor = 1.0 / 1024;  // below it the search gives up
    // Polynomial designs fit with these; their stop flag ends the whole
    // search (table designs draw with fit.engine and stop too).
    FitOptions fit;
    // Told, on the search's thread, when it starts a factor's design and
    // each of its figures.
    std::function<void(const TransmissionSearchStep&)> onStep;
    // Segments and steps doubled all the way to the table's limit (64000 and
    // then 65000 segments): the plain search the benchmark compares with.
    bool plainSearch = false;
};

struct TransmissionDesign {
    DesignSpec spec;                                // the adiabatic spec at the factor found
    DesignResult design;                            // its target and draw (at base's resolution)
    HeatProgram heat;  // the design's: program=table, its table; otherwise L0 .. L5
    FormValues values{};        // the design's values at the resolution the figure was decided at
    TransmissionFigure figure;  // of the draw at values
    bool reached = false;       // figure.transmission >= the target, decided
    bool stopped = false;       // the stop flag ended the search
    int factorsTried = 0;
    // The smallest factor above spec.factor that was tried and failed (at
    // most 1 + relativeStep times it); 0 when F = 1 passed.
    double failedFactor = 0;
};

// The shortest taper of the asked waist (spec.waist) whose transmission reaches
// spec.transmission: the largest adiabatic factor F that passes, from F = 1,
// halving until one passes, then bisecting in ln F. F passes when the
// transmission exceeds the target by more than ten times its resolution
// error; it fails when it falls short by as much. Undecided, the draw's
// segments and steps are doubled (kept for later factors) up to the
// parameter table's limit, where F counts as failed; a count whose next
// doubling would pass the limit goes to the limit at once. The figure need
// not rise steadily as F falls (it swings with the beats of the modes), so
// the factor is whatever boundary between a pass and a failure the halving
// and bisection close in on. A design that cannot
// be made at F counts as failed. Throws FitError when no F down to
// options.smallestFactor passes (naming the last reason), DesignSpecError
// for a spec without a target. When stopped, returns with stopped set and the
// last factor that passed, if any (reached false when none).
TransmissionDesign designForTransmission(const DesignSpec& spec, const FormValues& base,
                                         const LimitAngle& limit,
                                         const TransmissionOfDraw& transmissionOf,
                                         const TransmissionDesignOptions& options = {});

// The design's report line, as taper-sim prints it after the design's:
// "Design for transmission: adiabatic factor 0.177 reaches 99.9075 %
// (+-0.0001 %), asked 99.9 % (64000 segments, 10000 steps; 10 factors
// tried)", with its newline.
std::string transmissionDesignLine(const TransmissionDesign& design);

}  // namespace taper
