#pragma once

#include "fit/FitSimulation.h"
#include "fit/TargetProfile.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace taper {

// Fits form parameters so that the simulated final profile matches a target
// profile, and optionally a measured peak temperature.
//
// Every fitted parameter is scaled to [0, 1] over its bounds. Default bounds
// (form units) are not the form's ranges, which span many orders of
// magnitude more than any draw uses:
//  - L1 .. L5: each term may change the heat-zone length at the end of a
//    draw of the start's extrusion by as much as the start's L0 + x0, either
//    way from its start value (the polynomial is evaluated only for
//    extrusions 0 .. x0, so only its shape over that range matters);
//  - parameters whose form range is positive: a factor 4 either side of the
//    start;
//  - the others (A, B, T0): the start +- half its magnitude (at least 1).
// All are cut to the form range. r0 and w0 are whole numbers in the form;
// the core takes any real, so they are fitted continuously and rounded in
// the rounded result like every parameter is rounded to its decimals.
// segments and steps set the resolution and are never fitted. A fitted x0
// moves by about 1e-11 of itself to where the draw makes steps + 1 passes
// (extrusionWithFullPasses): the pass count's rounding would otherwise
// make the merit jump as x0 varies.

struct FitParameter {
    std::string name;
    double lower = std::numeric_limits<double>::quiet_NaN();  // form units; NaN: default
    double upper = std::numeric_limits<double>::quiet_NaN();
};

struct FitOptions {
    // A pyrometer reading of the peak temperature, degrees C. It adds the
    // residual (T_sim - T_measured) / kelvinPerMicron to the profile's
    // residuals: a miss of kelvinPerMicron K weighs as much as 1 um RMS.
    std::optional<double> peakTempC;
    double kelvinPerMicron = 10.0;

    int starts = 4;                     // the start values plus starts - 1 Latin-hypercube points
    int jobs = 2;                       // starts run on this many threads
    std::uint64_t seed = 1;             // of the Latin hypercube: the same seed, the same fit
    int maxEvaluations = 0;             // simulations per start; 0: as below
    int evaluationsPerParameter = 200;  // simulations per start and fitted parameter, when 0 above
    double parameterTolerance = 1e-6;   // a local search ends when its steps are this small (scaled)
    double initialStep = 0.05;          // first steps of a local search, fraction of each range
    double restartStep = 0.01;          // the same for each search from the best point
    int restartEvaluationsPerParameter = 30;  // a search from the best point: at most this (n + 1)
    // After a local search, probes along each scaled parameter (these steps,
    // either way) and along the line from the start, and a new local search
    // from the best point; one that lowers the merit by more than
    // rmsTolerance_um and relativeTolerance of it goes on from there (the
    // lowest of the probes of one kind and step: each kind and step is drawn
    // whole, on `jobs` threads when one search runs alone, so one thread or
    // several draw the same probes and choose the same point).
    std::vector<double> probeSteps{1e-2, 1e-3, 1e-4};
    double rmsTolerance_um = 1e-5;
    double relativeTolerance = 1e-3;

    // Identifiability: a parameter that moved by identifiabilityStep of its
    // range changes the profile by less than profileThreshold_um RMS (and the
    // peak temperature by less than peakThreshold_k, when one is measured)
    // is not determined and keeps its start value.
    double identifiabilityStep = 0.01;
    double profileThreshold_um = 1e-6;
    double peakThreshold_k = 1e-6;

    // A profile fit (fitProfile, the designs) searches coarse first: its
    // starts draw with segments and steps divided by this (not below the
    // form's least), and the best start's point is then searched on and
    // verified at the given resolution, so only the draws near the answer
    // are fine ones. 1: every draw at the given resolution. Fits of other
    // measures (fitMeasure) draw at the given resolution throughout.
    int coarseDivisor = 4;

    TaperSimulation::Engine engine = TaperSimulation::Engine::fast;

    // Called after every draw of the optimisation, from the thread that made
    // it (several at once when jobs > 1): the draws made so far by the
    // starts and the smallest merit any of them reached (um). Keep it cheap.
    std::function<void(std::uint64_t simulations, double bestMerit)> onEvaluation;

    // When set, read before every pass of every draw: once true, each draw
    // ends at once and fails, so the fit returns within about one pass
    // (unconverged, its values meaningless). Another thread may set it.
    const std::atomic<bool>* stop = nullptr;

    // How each draw of the fit is made: the polynomial heat program, the
    // engine, the stop flag.
    FitDraw draw() const { return {HeatProgram{}, DrawEngine{engine, {}}, stop}; }
};

// Bounds of a fitted parameter in form units.
struct FitBounds {
    int index = -1;  // into parameterTable
    double lower = 0;
    double upper = 0;
};

struct FitResult {
    FormValues values{};        // fitted, full precision (form units)
    FormValues rounded{};       // rounded to the form's decimals
    double rms_um = 0;          // at values
    double largest_um = 0;      // largest |residual| at values
    double rounded_rms_um = 0;  // at rounded
    double merit = 0;           // what was minimised: sqrt(rms^2 + peak residual^2)
    double peak_temp_c = 0;     // simulated at values
    std::uint64_t simulations = 0;
    double elapsed_s = 0;
    bool converged = false;
    std::string message;                    // why the best start stopped
    std::vector<FitBounds> bounds;          // the parameters fitted
    std::vector<std::string> undetermined;  // not determined by the data, kept at the start
    SimulationResult best;                  // the simulation at values
};

// Bad names, bounds or start values: one line naming what is wrong.
class FitError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Resolves names and bounds against start; throws FitError.
std::vector<FitBounds> resolveFitBounds(const std::vector<FitParameter>& parameters,
                                        const FormValues& start);

FitResult fitProfile(const TargetProfile& target, const FormValues& start,
                     const std::vector<FitParameter>& parameters, const FitOptions& options = {});

// How one draw compares with the data a fit is made to: what the search
// minimises and what it reports.
struct FitScore {
    double merit = 1e30;  // minimised; 1e30 for a draw that failed
    double rms = 0;       // the misfit in the data's unit (um for a profile)
    double largest = 0;   // the largest misfit of one point, same unit
    bool failed = true;
    std::string failure;  // why, when failed
    SimulationResult draw;
    // The misfits, each weighted so that merit^2 is their sum of squares
    // (for the uncertainty of what the fit derives); may be empty.
    std::vector<double> residuals;
    double pullEnd_um = 0;  // a trace's measure: the elongation at the end of the pull
};

// The data of a fit, seen by the search: a profile, a measured trace, or
// both. Called from the starts' threads at once: score must be safe to
// call concurrently.
class FitMeasure {
public:
    virtual ~FitMeasure() = default;
    // Draws values and scores the draw.
    virtual FitScore score(const FormValues& values, const FitDraw& engine) const = 0;
    // Parameters among bounds (their indices) that the data does not
    // determine at values: a move of options.identifiabilityStep of the
    // range leaves the prediction still. simulations grows by the draws made.
    virtual std::vector<int> undetermined(const FormValues& values, const std::vector<FitBounds>& bounds,
                                          const FitOptions& options, std::uint64_t& simulations) const = 0;
};

// A draw scored against a target profile (and options.peakTempC when set):
// the profile's measure, for a measure that draws otherwise.
FitScore scoreProfileDraw(SimulationResult draw, const TargetProfile& target, const FitOptions& options);

// The fit of any measure (fitProfile's search, its starts, probes and
// honesty); rms_um, largest_um and rounded_rms_um of the result hold the
// measure's rms and largest, in its unit.
FitResult fitMeasure(const FitMeasure& measure, const FormValues& start,
                     const std::vector<FitParameter>& parameters, const FitOptions& options = {});

// Parameters among `bounds` whose change by step of its range does not move
// the profile (nor the peak temperature, when peakTempC is given), at values.
// simulations is increased by the draws made.
std::vector<int> undeterminedParameters(const TargetProfile& target, const FormValues& values,
                                        const std::vector<FitBounds>& bounds, const FitOptions& options,
                                        std::uint64_t& simulations);

constexpr double celsiusOffsetK = 273.15;

}  // namespace taper
