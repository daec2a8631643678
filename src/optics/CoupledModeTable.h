#pragma once

#include "optics/LocalModes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace taper {

// The first `modes` local modes at one outer radius, as the coupled-mode
// integrators read them. Entries past `modes` (and `fields`) are unused.
struct ModeValues {
    static constexpr int maxModes = 20;
    int modes = 0;
    int fields = 0;                             // localFieldCount of the model
    std::array<double, maxModes> nEff{};        // nOutside where the mode is cut off
    std::array<std::array<double, maxModes>, maxLocalFields> field{};  // [f][m], 0 where cut off
    std::array<bool, maxModes> guided{};
};

// Where the integrators get their modes from: a table, or the solver itself
// (the plain way, kept for the benchmark and as a reference).
class ModeSource {
public:
    virtual ~ModeSource() = default;
    // `hint` is the caller's: a table keeps its last interval there, so a
    // walk along a taper finds the next one at once. Safe to call from
    // several threads with their own hints.
    virtual void at(double radius_um, ModeValues& out, std::size_t& hint) const = 0;
    virtual int modes() const = 0;
    virtual const ModeSolver& solver() const = 0;
};

// Solves the modes at every call.
class DirectModes final : public ModeSource {
public:
    // Throws std::invalid_argument unless 1 <= modes <= maxModes.
    DirectModes(const ModeSolver& solver, int modes);
    void at(double radius_um, ModeValues& out, std::size_t& hint) const override;
    int modes() const override { return modes_; }
    const ModeSolver& solver() const override { return solver_; }

private:
    ModeSolver solver_;
    int modes_;
};

// A mode table's build ended by its stop flag.
class ModeTableStopped : public std::runtime_error {
public:
    ModeTableStopped() : std::runtime_error("stopped") { }
};

// The modes on a grid in log r, interpolated by cubics through the four
// nearest nodes. The grid is refined until the interpolant matches direct
// solves at every interval's midpoint: effective indices to nEffTolerance,
// interface values to fieldTolerance times the mode's largest value there, or to
// the rounding the solve leaves in them where a mode is close to its
// cut-off (its index within 1e-7 of the outside index). An interval
// holding a mode's cut-off is not refined for that mode; the cut-off radius
// itself is found by bisection, so that the guided test is exact. Where a single mode is guided nothing is refined: with no second
// mode there is no coupling, and the one mode's phase is the common phase
// that no power depends on. That is where a nanofiber's fundamental lies
// within 1e-11 of the outside index, its field values too ill-conditioned
// to match any tolerance.
class CoupledModeTable final : public ModeSource {
public:
    static constexpr double nEffTolerance = 1e-10;
    static constexpr double fieldTolerance = 1e-6;
    // A whole taper's table holds some 10000 nodes; a refinement that needs
    // ten times that does not converge, and ends with an error.
    static constexpr std::size_t maxNodes = 100000;

    // Throws std::invalid_argument unless 0 < rMin_um <= rMax_um (finite),
    // 1 <= modes <= maxModes; std::domain_error
    // naming a radius where the refinement needs more than maxNodes, or a
    // radius too thin to solve (ModeSolver::solve); ModeTableStopped once
    // stop, when given, reads true (it is read before every solve).
    CoupledModeTable(const ModeSolver& solver, int modes, double rMin_um, double rMax_um,
                     const std::atomic<bool>* stop = nullptr);

    // Interpolated within [rMin, rMax], solved directly outside.
    void at(double radius_um, ModeValues& out, std::size_t& hint) const override;
    int modes() const override { return modes_; }
    const ModeSolver& solver() const override { return solver_; }

    double rMin() const { return rMin_; }
    double rMax() const { return rMax_; }
    // Outer radius below which mode m (0-based) is cut off; 0 where it is
    // guided over the whole range.
    double cutoffRadius(int m) const { return cutoff_[static_cast<std::size_t>(m)]; }
    std::size_t nodeCount() const { return logR_.size(); }

private:
    // Solves the modes at exp(logR) into a row; with a prediction of the
    // effective indices it tracks them instead of scanning.
    void fill(double logR, double* row, const double* guess = nullptr) const;
    void interpolate(double logR, std::size_t first, double* out) const;
    std::size_t stencil(double logR, std::size_t& hint) const;
    void refine();
    std::vector<double> insertNodes(const std::vector<std::pair<double, std::vector<double>>>& inserts);
    void findCutoffs();
    void checkStop() const;
    bool resolved(double left, double right, const std::vector<double>& guess,
                  const std::vector<double>& solved) const;

    ModeSolver solver_;
    int modes_;
    int fields_;  // interface values per mode
    double rMin_, rMax_;
    std::vector<double> logR_;
    std::vector<double> values_;  // per node: nEff, then each interface value, `modes` each
    std::vector<double> cutoff_, logCutoff_;
    const std::atomic<bool>* stop_;
};

// Mode tables over fixed bands of log radius, band k covering
// [r0 exp(-(k + 1) w), r0 exp(-k w)] for the band width w, each built once,
// when a source first needs it, by whichever thread asks (the others wait).
// What a radius reads thus depends on that radius alone, never on the
// radii asked for before or on the order threads asked in: walks of
// different tapers share the work and get the figures they would get
// alone. Safe to use from several threads.
class BandedModeTables {
public:
    static constexpr double defaultBandWidth = 0.25;  // in ln r

    // Throws std::invalid_argument as CoupledModeTable does, or for a band
    // width that is not a positive number. stop, when given, is every
    // band's stop flag.
    BandedModeTables(const ModeSolver& solver, int modes, double bandWidth = defaultBandWidth,
                     const std::atomic<bool>* stop = nullptr);
    ~BandedModeTables();
    BandedModeTables(const BandedModeTables&) = delete;
    BandedModeTables& operator=(const BandedModeTables&) = delete;

    // The modes over [rMin_um, rMax_um] from the bands covering it (built
    // here if need be; what a band's build throws is passed on, and the
    // next caller tries again). The source lives as long as this object.
    std::unique_ptr<ModeSource> source(double rMin_um, double rMax_um);

    // Bands whose table is built.
    int bandsBuilt() const { return built_.load(); }

private:
    struct Band;
    class Source;
    const CoupledModeTable& band(int k);
    double edge(int k) const;  // the top of band k, the bottom of band k - 1
    int bandOf(double radius_um) const;

    ModeSolver solver_;
    int modes_;
    double width_, logR0_;
    const std::atomic<bool>* stop_;
    std::mutex mutex_;  // guards the map, not the bands' tables
    std::map<int, std::unique_ptr<Band>> bands_;
    std::atomic<int> built_{0};
};

}  // namespace taper
