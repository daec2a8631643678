// Any bytes as a tabulated heat program (taper-sim --hot-zone): either a
// program that keeps every promise of the reader, or one TargetProfileError
// of one line naming the source. A program read has at least one row, the
// columns of equal length, x strictly increasing and every row within the
// ranges of an extrusion and a hot zone (hotZoneProgramProblem finds
// nothing), and the length it gives at any extrusion lies between the
// lengths of its rows: at a row's x exactly that row's length, before the
// first and after the last the end rows'. Anything else (a crash, another
// exception escaping, a broken promise) is a finding.
#include "fit/HeatZoneRecipe.h"
#include "fit/TargetProfile.h"
#include "sim/HotZoneProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

using namespace taper;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkProgram(const HotZoneProgram& p)
{
    check(hotZoneProgramProblem(p).empty());
    const auto range = std::minmax_element(p.hot_zone_um.begin(), p.hot_zone_um.end());
    const double shortest = *range.first, longest = *range.second;
    const auto between = [&](double L) { return L >= shortest && L <= longest; };
    for (std::size_t i = 0; i < p.size(); ++i) {
        check(p.at(p.x_um[i]) == p.hot_zone_um[i]);
        if (i + 1 < p.size())
            check(between(p.at(p.x_um[i] + 0.5 * (p.x_um[i + 1] - p.x_um[i]))));
    }
    constexpr double infinity = std::numeric_limits<double>::infinity();
    check(p.at(-1.0) == p.hot_zone_um.front() && p.at(-infinity) == p.hot_zone_um.front());
    check(p.at(infinity) == p.hot_zone_um.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        checkProgram(parseHotZoneProgram(in, "fuzz.csv"));
    } catch (const TargetProfileError& e) {
        const std::string message = e.what();
        check(message.rfind("fuzz.csv:", 0) == 0);
        check(message.find('\n') == std::string::npos);
    }
    return 0;
}
