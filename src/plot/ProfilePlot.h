#pragma once

#include "plot/ChartFile.h"

#include <QSize>
#include <QString>

#include <memory>
#include <span>

class QChart;

namespace taper {

// The simulated half profile: outer radius (left axis, µm) and temperature
// (right axis, K) against the distance from the outer end in mm. The three
// lists are indexed alike (segment 0 the outer end); z in µm. Points with a
// non-finite value are left out of that curve, and a curve is drawn in
// pieces around them.

// Empty, or one line naming what is wrong: lists of different sizes, or
// fewer than two points with finite values.
QString validateProfilePlot(std::span<const double> z_um, std::span<const double> radius_um,
                            std::span<const double> temperature_k);

// Throws std::invalid_argument with validateProfilePlot's text.
std::unique_ptr<QChart> profileChart(std::span<const double> z_um, std::span<const double> radius_um,
                                     std::span<const double> temperature_k);

// The chart written to path (PNG or SVG by extension); empty, or one line
// naming the file and what went wrong. Needs a QApplication.
QString plotProfile(std::span<const double> z_um, std::span<const double> radius_um,
                    std::span<const double> temperature_k, const QString& path,
                    QSize size = defaultPlotSize);

} // namespace taper
