#pragma once

#include "optics/Adiabaticity.h"
#include "plot/ChartFile.h"
#include "optics/FiberOptics.h"

#include <QSize>
#include <QString>

#include <memory>

class QChart;

namespace taper {

// The picture taper papers show: the taper's smoothed local half angle
// against its outer radius on log-log axes, under the adiabaticity limit
// r (nEff1 - nEff2) / lambda and, dashed, F times that limit (left out when
// F = 1, where it is the limit itself). A taper is adiabatic where its curve
// stays below the F curve; a ring marks the segment closest to the limit.
// Radii increase to the right; both axes are labelled at 1-2-5 or every
// digit times a power of ten, or at powers of ten alone, by their span.
// Values a log axis cannot show (zero angles at the flat ends and the waist,
// negative or non-finite values) are left out, and so are angles more than
// a hundred times under the lowest limit; a curve they interrupt is drawn in
// pieces rather than bridged. Legend entries shorten with "..." in pictures
// narrower than about 850 pixels.
struct AdiabaticityPlotOptions {
    ModeModel model = ModeModel::vector;  // names the mode pair in the title
    bool rawSlope = true;                 // the per-segment slope as faint points
};

// Throws std::invalid_argument when the report has no segment with a
// positive radius and limit.
std::unique_ptr<QChart> adiabaticityChart(const AdiabaticityReport& report,
                                          const AdiabaticityPlotOptions& options = {});

// The chart written to path (PNG or SVG by extension); empty, or one line
// naming the file and what went wrong. Needs a QApplication.
QString plotAdiabaticity(const AdiabaticityReport& report, const QString& path,
                         const AdiabaticityPlotOptions& options = {}, QSize size = defaultPlotSize);

} // namespace taper
