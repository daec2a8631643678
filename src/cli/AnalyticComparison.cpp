#include "cli/AnalyticComparison.h"

#include "cli/OutputPart.h"

#include "cli/Report.h"
#include "sim/HeatZoneTerms.h"
#include "text/ParameterText.h"

#include <cmath>

namespace taper {

namespace {

// "+0.031 %", "-1.250 %": fixed to a thousandth of a percent.
std::string percentText(double p)
{
    if (!std::isfinite(p))
        return shortestNumber(p) + " %";
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
    // "literal" + std::string chains.
    std::string out = p >= 0 ? "+" : "";
    out += fixedNumber(p, 3);
    out += " %";
    return out;
}

}  // namespace

AnalyticComparison compareWithAnalytic(const FormValues& v, const SimulationResult& r)
{
    AnalyticComparison c;
    for (int k = 2; k <= heatZoneDegree; ++k) {
        if (v[heatZoneTerm(k)] != 0) {
            c.reason = std::string(parameterTable[heatZoneTerm(2)].name) + " to "
                       + std::string(parameterTable[heatZoneTerm(heatZoneDegree)].name)
                       + " are not all 0, so the hot zone does not grow linearly with the extrusion";
            return c;
        }
    }
    c.a = v[heatZoneTerm(1)];
    const SimulationParameters p = toSimulation(v);
    const double r0 = p.r0;
    const double L0 = p.L0;
    const double x = p.x0;
    if (!(1 + c.a * x / L0 > 0)) {
        c.reason = "the hot zone L0 + L1 x shrinks to nothing before the end of the draw";
        return c;
    }
    c.applies = true;
    c.waistRadiusUm = analyticWaistRadius(r0, L0, c.a, x);
    c.taperLengthUm = x + L0;
    c.waistDeviationPercent = 100 * (r.figures.waist_diameter / 2 - c.waistRadiusUm) / c.waistRadiusUm;
    c.taperLengthDeviationPercent = 100 * (r.figures.taper_length - c.taperLengthUm) / c.taperLengthUm;
    return c;
}

std::string analyticLines(const AnalyticComparison& c)
{
    if (!c.applies)
        return "Analytic comparison: does not apply (" + c.reason + ")\n";
    return "Analytic (uniform hot zone L0 + L1 x): minimum radius " + significantNumber(c.waistRadiusUm)
           + " [um], total length " + significantNumber(c.taperLengthUm) + " [um]\n"
           + "Model deviation: minimum radius " + percentText(c.waistDeviationPercent)
           + ", total length " + percentText(c.taperLengthDeviationPercent) + "\n";
}

Json analyticJson(const AnalyticComparison& c)
{
    if (!c.applies)
        return {{"applies", false}, {"reason", c.reason}};
    return {{"applies", true},
            {std::string(parameterTable[heatZoneTerm(1)].name), c.a},
            {"waist_radius_um", c.waistRadiusUm},
            {"taper_length_um", c.taperLengthUm},
            {"waist_deviation_percent", c.waistDeviationPercent},
            {"taper_length_deviation_percent", c.taperLengthDeviationPercent}};
}

namespace {

class AnalyticOutput final : public OutputPart {
public:
    bool asked(const CliRequest& request) const override { return request.compareAnalytic; }
    void addJson(const CliRequest&, const RunOutcome& run, Json& report) const override
    {
        report["analytic"] = analyticJson(compareWithAnalytic(run.values, run.result));
    }
    void addLines(const CliRequest&, const RunOutcome& run, std::string&,
                  std::string& after) const override
    {
        after += analyticLines(compareWithAnalytic(run.values, run.result));
    }
};

}  // namespace

const OutputPart& analyticOutput()
{
    return onePart<AnalyticOutput>();
}

}  // namespace taper
