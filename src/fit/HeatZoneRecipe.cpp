/*
 * Tabulates the hot-zone length over the extrusion of a draw, writes such a table as CSV and reads
 * one back as a HotZoneProgram. The recipe comes from stepping x and asking the simulation for the
 * length at each step. On the way in, the shared two-column CSV reader supplies the rows, and each
 * is checked before it enters the program.
 */
#include "fit/HeatZoneRecipe.h"

#include "fit/ProfileFit.h"
#include "fit/TargetProfile.h"
#include "sim/SimulationRun.h"
#include "sim/TaperSimulation.h"
#include "text/NumberText.h"

#include <sstream>

namespace taper {

namespace {

constexpr std::uint64_t maximumRows = 10'000'000;

}  // namespace

std::vector<RecipeRow> heatZoneRecipe(const DrawSpec& draw)
{
    TaperSimulation sim(TaperSimulation::Engine::reference);
    sim.params = draw.params;
    sim.heat = draw.heat;
    const std::uint64_t passes = expectedPasses(sim.params);
    // Tested before the reserve, so an oversized count ends in a FitError and not in a huge
    // allocation.
    if (passes > maximumRows)
        throw FitError("the draw makes more than 10 million passes; no recipe");
    std::vector<RecipeRow> rows;
    rows.reserve(passes);
    // The draw loop's x: per-side extrusion, a running sum of dx.
    const double dx = (sim.params.x0 * 0.5) / sim.params.steps;
    double x = 0;
    for (std::uint64_t p = 0; p < passes; ++p) {
        // The row is taken before x advances, so the first stands at 0: with x0 = 1000 and steps =
        // 100, dx is 5 and the rows are at 0, 10, 20. x counts one side, hence the doubling.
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

HotZoneProgram parseHotZoneProgram(std::istream& in, const std::string& sourceName)
{
    auto fail = [&sourceName](std::size_t lineNo, const std::string& what) {
        return TargetProfileError(sourceName + ":" + std::to_string(lineNo) + ": " + what);
    };
    std::size_t linesRead = 0;
    const std::vector<CsvRow> rows = readTwoColumnCsv(in, sourceName, "x_um", "hot_zone_um", &linesRead);
    HotZoneProgram program;
    for (const CsvRow& row : rows) {
        // A negative x skips this test and is left to hotZoneRowProblem.
        if (row.value[0] >= 0 && !program.x_um.empty() && !(row.value[0] > program.x_um.back()))
            throw fail(row.line, "the extrusion " + row.text[0] + " does not increase");
        if (const std::string why = hotZoneRowProblem(row.value[0], row.value[1], row.text[0], row.text[1]);
            !why.empty())
            throw fail(row.line, why);
        program.x_um.push_back(row.value[0]);
        program.hot_zone_um.push_back(row.value[1]);
    }
    if (program.x_um.empty())
        throw fail(linesRead, "no rows; a heat program needs at least one");
    return program;
}

HotZoneProgram readHotZoneProgram(const std::string& path)
{
    std::istringstream in(readTableFile(path, "a heat program"));
    return parseHotZoneProgram(in, path);
}

}  // namespace taper
