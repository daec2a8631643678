#include "sim/SimulationRun.h"

#include "sim/GlassLimits.h"

#include <chrono>

namespace taper {

namespace {

class PassCounter final : public TaperSimulation::DrawObserver {
public:
    PassCounter(const RunOptions& o, const TaperSimulation& s, std::uint32_t n)
        : onPass(o.onPass),
          onProfile(o.onProfile),
          wanted(o.profilePasses),
          stop(o.stop),
          sim(s),
          segments(n)
    {
    }
    bool stopRequested() override { return stop && stop->load(std::memory_order_relaxed); }
    void passDone(bool /*drawComplete*/) override
    {
        ++done;
        if (onPass)
            onPass(done);
        while (next < wanted.size() && wanted[next] < done)
            ++next;
        if (next < wanted.size() && wanted[next] == done && onProfile) {
            profile.resize(segments);
            sim.copyProfile(profile.data(), segments);
            onProfile(done, profile);
        }
    }

private:
    const std::function<void(std::uint64_t)>& onPass;
    const std::function<void(std::uint64_t, std::span<const Segment>)>& onProfile;
    const std::vector<std::uint64_t>& wanted;
    const std::atomic<bool>* stop;
    const TaperSimulation& sim;
    std::uint32_t segments;
    std::size_t next = 0;
    std::vector<Segment> profile;
    std::uint64_t done = 0;
};

}  // namespace

SimulationResult runSimulation(const DrawSpec& draw, const RunOptions& options)
{
    const SimulationParameters& params = draw.params;
    SimulationResult result;
    TaperSimulation sim(draw.engine.kind, draw.engine.fast);
    sim.params = params;
    sim.heat = draw.heat;
    const auto start = std::chrono::steady_clock::now();
    if (!sim.init_fiber())
        return result;
    result.initialised = true;
    PassCounter counter(options, sim, params.segments);
    result.completed = sim.draw_fiber(counter);
    result.elapsed_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.passes = sim.passes();
    const std::uint32_t n = params.segments;
    result.profile.resize(n);
    sim.copyProfile(result.profile.data(), n);
    computeProfileFigures(result.profile.data(), n, params.r0, result.figures);
    result.half_length_um = halfLength(result.profile.data(), n);
    result.peak_temp_k = sim.peak_temp;
    result.peak_viscosity_pa_s = viscosity_pa_s(params, sim.peak_temp);
    return result;
}

std::uint64_t expectedPasses(const SimulationParameters& params)
{
    const double half = params.x0 * 0.5;
    if (!(half >= 0))
        return 0;
    const double dx = half / params.steps;
    std::uint64_t passes = 0;
    for (double x = 0;;) {
        ++passes;
        const double next = x + dx;
        if (!(next <= params.x0 * 0.5))
            return passes;
        if (next == x)  // dx too small to move x: the draw would never end
            return UINT64_MAX;
        x = next;
    }
}

}  // namespace taper
