#include "text/GlassWarnings.h"

#include "sim/GlassLimits.h"
#include "text/NumberText.h"

#include <cmath>

namespace taper {

std::vector<std::string> glassWarnings(const SimulationParameters& p, const SimulationResult& r)
{
    std::vector<std::string> out;
    const double peak_c = r.peak_temp_k - celsius_offset_k;
    const double log10Peak = log10Viscosity(p, r.peak_temp_k);
    // peak_temp_k is the peak of the draw's last pass, the figure the window
    // shows: every pass stretches the glass, so the last one must be soft too.
    const std::string peak = "the last pass peaks at " + fixedNumber(peak_c, 1) + " C";
    if (log10Peak > softening_log10_viscosity_pa_s) {
        const double softening_c = softeningTemperature_c(p);
        out.push_back("the glass never softens: " + peak + ", viscosity 10^"
                      + significantNumber(log10Peak, 3) + " Pa s, above the softening point's 10^"
                      + significantNumber(softening_log10_viscosity_pa_s, 2) + " Pa s"
                      + (std::isnan(softening_c) ? std::string()
                                                 : " (" + significantNumber(softening_c, 4)
                                                       + " C with these glass constants)")
                      + "; a fiber this cold does not draw, and the shape does not follow the "
                        "laser power");
    }
    if (peak_c > fast_evaporation_c)
        out.push_back(peak + ", above " + significantNumber(fast_evaporation_c, 4)
                      + " C, where fused silica evaporates fast (its boiling point); the taper "
                        "would lose glass");
    return out;
}

}  // namespace taper
