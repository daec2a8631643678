#pragma once

#include "sim/FastEngine.h"
#include "sim/HeatProgram.h"
#include "sim/PassEngine.h"
#include "sim/Segment.h"
#include "sim/SimulationParameters.h"

#include <cstdint>
#include <memory>
#include <span>

namespace taper {

// The simulation core: lays out a straight half-fiber and draws it out pass
// by pass, heating it with the laser and stretching it by fluidity while
// each segment keeps its volume. Single-threaded from the caller's view; the
// thread that runs it for the desktop program is TaperThread.
class TaperSimulation {
public:
    static constexpr std::uint32_t capacity = 66000;    // segments
    static constexpr std::uint32_t walk_limit = 65535;  // largest count temperature_pass visits
    static constexpr double t_ambient = 295.0;          // K

    enum class Engine { reference, fast };

    // What the draw loop reports to whoever runs it.
    class DrawObserver {
    public:
        virtual ~DrawObserver() = default;
        // Asked before every pass; true ends the draw at once.
        virtual bool stopRequested() { return false; }
        // After every pass, and once when the draw ends normally (drawComplete).
        virtual void passDone(bool /*drawComplete*/) { }
    };

    // fastOptions matter only with Engine::fast.
    explicit TaperSimulation(Engine engine = Engine::fast, const FastEngineOptions& fastOptions = {});
    ~TaperSimulation();
    TaperSimulation(const TaperSimulation&) = delete;
    TaperSimulation& operator=(const TaperSimulation&) = delete;

    // The parameter block of the current run.
    SimulationParameters params;
    double peak_temp = t_ambient;  // K, highest temperature of the latest pass
    double step_extrusion = 0;     // um, per-side extrusion of one draw step
    // How the fiber is heated: the polynomial L0 .. L5 of params unless a
    // tabulated program replaces it.
    HeatProgram heat;

    Engine engine() const { return engineKind; }

    // Lays out the straight fiber for params (with a heat program, its hot
    // zone at the start takes L0's place). False, writing nothing, when
    // params.segments exceeds the capacity.
    bool init_fiber();

    // Draws the fiber out to half of x0. True when the draw completed, false
    // when the observer asked it to stop.
    bool draw_fiber(DrawObserver& observer);
    bool draw_fiber();

    // Heat-zone length, um, for a per-side extrusion x (um): the heat
    // program's length at 2x; never shorter than w0 (the beam heats at least
    // its own width).
    double heat_zone_length(double x) const;

    // One heating pass for a per-side extrusion x; sets every temperature in
    // use and peak_temp.
    void temperature_pass(double x);

    // Stretches every segment by its share of step_extrusion.
    void stretch_step();

    // Glass viscosity at T (K), in the unit that A implies.
    double viscosity(double T) const;

    // Passes made by the latest draw_fiber().
    std::uint64_t passes() const { return passCount; }

    // Working arrays, capacity entries each, for reading the profile and for
    // laying out test profiles by hand.
    double* radius() { return arrays.radius; }
    double* length() { return arrays.length; }
    double* temperature() { return arrays.temperature; }
    const double* radius() const { return arrays.radius; }
    const double* length() const { return arrays.length; }
    const double* temperature() const { return arrays.temperature; }

    Segment segment(std::uint32_t i) const
    {
        return {arrays.radius[i], arrays.length[i], arrays.temperature[i]};
    }

    // Writes the first n segments (n at most capacity) as Segment records.
    void copyProfile(Segment* out, std::uint32_t n) const;

private:
    struct AlignedDelete {
        void operator()(double* p) const;
    };

    Engine engineKind;
    std::unique_ptr<PassEngine> passEngine;
    std::unique_ptr<double, AlignedDelete> storage;  // the four arrays in one block
    FiberArrays arrays{};
    std::uint64_t passCount = 0;
};

}  // namespace taper
