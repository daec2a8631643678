#pragma once

#include "plot/ChartFile.h"

#include <QSize>
#include <QString>

#include <memory>
#include <span>

class QChart;

namespace taper {

// A fit at a glance: the target points (markers) and the fitted profile
// (line), radius in µm against the distance from the taper centre in mm,
// on one pair of axes. z and radius in µm; each pair of lists is indexed
// alike. Points with a non-finite coordinate are left out.

// Empty, or one line naming what is wrong: a pair of lists of different
// sizes, no finite target point, or fewer than two finite fitted points.
QString validateFitPlot(std::span<const double> targetZ_um, std::span<const double> targetRadius_um,
                        std::span<const double> fitZ_um, std::span<const double> fitRadius_um);

// Throws std::invalid_argument with validateFitPlot's text.
std::unique_ptr<QChart> fitChart(std::span<const double> targetZ_um,
                                 std::span<const double> targetRadius_um,
                                 std::span<const double> fitZ_um, std::span<const double> fitRadius_um);

// The chart written to path (PNG or SVG by extension); empty, or one line
// naming the file and what went wrong. Needs a QApplication.
QString plotFit(std::span<const double> targetZ_um, std::span<const double> targetRadius_um,
                std::span<const double> fitZ_um, std::span<const double> fitRadius_um,
                const QString& path, QSize size = defaultPlotSize);

} // namespace taper
