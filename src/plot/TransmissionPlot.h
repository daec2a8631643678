#pragma once

#include "optics/TransmissionRun.h"
#include "plot/ChartFile.h"

#include <QSize>
#include <QString>

#include <memory>
#include <span>

class QChart;

namespace taper {

// The transmission of a drawn taper as a lab follows it.

// The trace: transmission in % against the elongation in mm, as the
// photodiode at the far end shows it during the pull, with the waist radius
// (um) on the right axis. The axis titles are short ("T [%]", "waist [µm]";
// the legend names the curves in full), so that they are not cut short in
// a widget about 350 by 250 pixels. trace: rows as
// transmissionTrace returns them; a row with a value that is not finite
// leaves a gap in that curve. Throws std::invalid_argument for an empty
// trace.
std::unique_ptr<QChart> transmissionTraceChart(std::span<const TransmissionTracePoint> trace);

// The chart written to path (PNG or SVG by extension); empty, or one line
// naming the file and what went wrong. Needs a QApplication.
QString plotTransmissionTrace(std::span<const TransmissionTracePoint> trace, const QString& path,
                              QSize size = defaultPlotSize);

}  // namespace taper
