#include "fit/HeatZoneRecipe.h"

#include "fit/ProfileFit.h"
#include "sim/SimulationRun.h"
#include "sim/TaperSimulation.h"
#include "text/NumberText.h"

namespace taper {

namespace {

constexpr std::uint64_t maximumRows = 10'000'000;

}  // namespace

std::vector<RecipeRow> heatZoneRecipe(const FormValues& values)
{
    TaperSimulation sim(TaperSimulation::Engine::reference);
    sim.params = toSimulation(values);
    const std::uint64_t passes = expectedPasses(sim.params);
    if (passes > maximumRows)
        throw FitError("the draw makes more than 10 million passes; no recipe");
    std::vector<RecipeRow> rows;
    rows.reserve(passes);
    // The draw loop's x: per-side extrusion, a running sum of dx.
    const double dx = (sim.params.x0 * 0.5) / sim.params.steps;
    double x = 0;
    for (std::uint64_t p = 0; p < passes; ++p) {
        rows.push_back({2 * x, sim.heat_zone_length(x)});
        x = x + dx;
    }
    return rows;
}

void writeRecipeCsv(std::ostream& out, const std::vector<RecipeRow>& rows)
{
    out << "x_um,hot_zone_um\n";
    for (const RecipeRow& r : rows)
        out << significantNumber(r.x_um, 17) << ',' << significantNumber(r.hot_zone_um, 17) << '\n';
}

}  // namespace taper
