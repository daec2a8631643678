#pragma once

#include "optics/FiberOptics.h"
#include "optics/ModeTable.h"
#include "sim/DrawDescription.h"
#include "sim/HeatProgram.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "sim/TaperSimulation.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace taper {

// How sure a draw is: the same taper drawn many times with some parameters
// drifting at random (each normal around its nominal value), and what that
// does to the figures. Sample i is drawn from a generator seeded by the
// seed and i alone, so any thread, process or machine that draws sample i
// draws the same values, and the samples do not depend on how they are
// shared out.

// One parameter's drift: a normal with standard deviation `spread`, in the
// parameter's form unit, or a fraction of its nominal value when relative.
struct ToleranceSpread {
    int parameter = -1;  // index into parameterTable
    double spread = 0;
    bool relative = false;

    // The standard deviation around nominal, form units.
    double sigma(const FormValues& nominal) const;
};

inline constexpr std::size_t maxToleranceSamples = 1000000;
inline constexpr std::uint64_t defaultToleranceSeed = 1;
// A spread may take its parameter outside the parameter's range in at most
// this share of the samples (about 3.09 standard deviations to the nearer
// end); such a draw is drawn again, so the normal is cut at the range.
inline constexpr double maxOutsideShare = 1e-3;

// NAME=SPREAD[,NAME=SPREAD...], SPREAD a number (form units) or a
// percentage ("2%"). False, with error set to one line, for an unknown or
// repeated name or a spread that is not a positive finite number.
bool parseToleranceSpreads(std::string_view text, std::vector<ToleranceSpread>& spreads,
                           std::string& error);

// Why the spreads cannot be sampled around nominal: a parameter of the
// numerics (segments, steps), or a spread that would leave the parameter's
// range more often than maxOutsideShare. Empty when they can.
std::string toleranceProblem(std::span<const ToleranceSpread> spreads, const FormValues& nominal);

// The values of sample `index`: nominal with each spread's parameter drawn
// from its normal, in the order of the spreads.
FormValues toleranceSample(const FormValues& nominal, std::span<const ToleranceSpread> spreads,
                           std::uint64_t seed, std::uint64_t index);

// The figures of every sample, in this order; transmission only when asked.
enum ToleranceFigure : int {
    waistFigure,
    lengthFigure,
    angleFigure,
    peakTempFigure,
    adiabaticityFigure,
    transmissionFigure,
    toleranceFigureCount
};
struct ToleranceFigureInfo {
    const char* column;  // the samples' CSV column and the JSON key: "waist_diameter_um"
    const char* label;   // "waist diameter"
    const char* unit;    // "um"; empty for a ratio
};
extern const std::array<ToleranceFigureInfo, toleranceFigureCount> toleranceFigureInfo;
using ToleranceFigures = std::array<double, toleranceFigureCount>;  // NaN where not computed

// How each sample is drawn and measured.
struct TolerancePlan {
    FormValues nominal{};
    std::vector<ToleranceSpread> spreads;
    std::uint64_t seed = defaultToleranceSeed;
    std::size_t samples = 0;
    TaperSimulation::Engine engine = TaperSimulation::Engine::fast;
    HeatProgram heat;  // the polynomial L0 .. L5 unless a table replaces it
    // The light: adiabaticity with model and factor, and the transmission
    // with transmissionModes coupled modes (0: not computed).
    FiberOptics fiber = initialOptics();
    ModeModel model = ModeModel::vector;
    double factor = 1.0;
    int transmissionModes = 0;
    // The adiabaticity's modes for every sample, when the spreads leave the
    // guide alone (r0 not among them); null: each sample solves its own.
    // Set by prepareTolerance, from the plan alone.
    std::shared_ptr<const ModeTable> modes;
};

// Builds plan.modes: when no spread varies r0, one table over the radii of
// the nominal draw down to half its waist, which every sample reads (radii
// outside it are solved directly). Deterministic, so every process that
// prepares the same plan reads the same table.
void prepareTolerance(TolerancePlan& plan);

// One sample drawn and measured. A figure that cannot be computed (a taper
// too thin to solve its modes) is NaN; a draw that cannot be made throws
// std::runtime_error naming the sample.
struct ToleranceSample {
    FormValues values{};
    ToleranceFigures figures{};
};
ToleranceSample drawToleranceSample(const TolerancePlan& plan, std::uint64_t index,
                                    bool helperThread = true);

// Samples first .. first + count - 1 on `threads` threads (at least 1),
// each sample on the first free thread; the result is in sample order and
// the same for any threads. progress, when set, is called on the calling
// thread with the samples done, at least every tenth of a second. stop,
// when set, ends the run early (the result then holds fewer samples).
std::vector<ToleranceSample> runTolerance(const TolerancePlan& plan, std::uint64_t first,
                                          std::size_t count, int threads,
                                          const std::function<void(std::size_t)>& progress = {},
                                          const std::atomic<bool>* stop = nullptr);

// What the samples say about one figure, over its finite values.
struct ToleranceStatistics {
    std::size_t finite = 0;  // samples where the figure is a number
    double mean = 0, std = 0;  // std: the sample standard deviation (n - 1)
    double p5 = 0, p50 = 0, p95 = 0;  // percentiles, linear between order statistics
    // Spearman's rank correlation with each spread's parameter, in the
    // order of the spreads; NaN where either does not vary (a figure whose
    // sd is below 1e-10 of its mean, the rounding of the draw's arithmetic,
    // does not).
    std::vector<double> rankCorrelation;
    int strongest = -1;  // the spread with the largest |rank correlation|; -1: none
};
struct ToleranceSummary {
    std::array<ToleranceStatistics, toleranceFigureCount> figures;
    std::array<bool, toleranceFigureCount> reported{};  // transmission only when computed
};
ToleranceSummary summarizeTolerance(const TolerancePlan& plan, std::span<const ToleranceSample> samples);

// A whole study: how it was drawn, its samples in order and their summary.
struct ToleranceStudy {
    TolerancePlan plan;
    std::vector<ToleranceSample> samples;
    ToleranceSummary summary;
};

// p in [0, 1] of sorted values, linear between order statistics (the
// definition NumPy and pandas use by default).
double percentileOfSorted(std::span<const double> sorted, double p);
// Spearman's rank correlation of x and y (ties take their mean rank); NaN
// when either is constant or they have fewer than two values.
double rankCorrelation(std::span<const double> x, std::span<const double> y);

}  // namespace taper
