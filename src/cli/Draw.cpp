#include "cli/Draw.h"

#include "cli/ProgressBar.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace taper {

SimulationResult simulate(const DrawSpec& draw, bool progress, const DrawFunction& by)
{
    RunOptions options;
    std::optional<ProgressBar> bar;
    if (progress) {
        const std::uint64_t passes = expectedPasses(draw.params);
        bar.emplace(stderr, passes == UINT64_MAX ? 0 : passes, "passes");
        options.onPass = [&bar](std::uint64_t done) { bar->update(done); };
    }
    return by ? by(draw, options) : runSimulation(draw, options);
}

}  // namespace taper
