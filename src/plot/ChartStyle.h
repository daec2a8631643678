#pragma once

#include <QColor>
#include <QString>

#include <span>
#include <utility>

class QAbstractAxis;
class QChart;
class QLogValueAxis;
class QValueAxis;
class QXYSeries;

// The look the plots share: white background, no rounded frame, title and
// labels in pixel sizes (so PNG and SVG come out alike), light grid, legend
// at the top. Internal to taper_plot.
namespace chartStyle {

inline constexpr int titlePixels = 20;
inline constexpr int axisTitlePixels = 16;
inline constexpr int labelPixels = 14;

inline const QColor taperBlue{0x1f, 0x4e, 0x9c};
inline const QColor limitRed{0xc0, 0x39, 0x2b};
inline const QColor warmOrange{0xd3, 0x6b, 0x00};
inline const QColor rawGrey{0x6a, 0x8c, 0xc8};

// A new chart with the common look and the given (HTML) title.
QChart* newChart(const QString& title);

QValueAxis* linearAxis(const QString& title, QColor labelColor = Qt::black);
QLogValueAxis* logAxis(const QString& title);

// Axis ranges: a log axis spans whole decades, a linear one nice round ticks.
std::pair<double, double> decadeRange(double lo, double hi);
void setLinearRange(QValueAxis& axis, double lo, double hi);

// Adds the series to the chart on both axes.
void attach(QChart& chart, QXYSeries* series, QAbstractAxis* x, QAbstractAxis* y);

// Hides the series' legend entry (for the second and later runs of a curve
// that a gap has split).
void hideFromLegend(QChart& chart, QXYSeries* series);

// Lowest and highest finite value (lo > hi when there is none).
std::pair<double, double> finiteRange(std::span<const double> v);

} // namespace chartStyle
