#include "cli/Draw.h"

#include "cli/ProgressBar.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace taper {

SimulationResult simulate(const FormValues& values, TaperSimulation::Engine engine, bool progress,
                          std::shared_ptr<const HotZoneProgram> hotZone, const DrawFunction& draw)
{
    RunOptions options;
    options.engine = engine;
    options.hotZone = std::move(hotZone);
    const SimulationParameters params = toSimulation(values);
    std::optional<ProgressBar> bar;
    if (progress) {
        const std::uint64_t passes = expectedPasses(params);
        bar.emplace(stderr, passes == UINT64_MAX ? 0 : passes, "passes");
        options.onPass = [&bar](std::uint64_t done) { bar->update(done); };
    }
    return draw ? draw(params, options) : runSimulation(params, options);
}

}  // namespace taper
