#pragma once

#include <QColor>
#include <QString>

#include <span>
#include <utility>
#include <vector>

class QAbstractAxis;
class QCategoryAxis;
class QChart;
class QPen;
class QValueAxis;
class QXYSeries;

namespace taper {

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

// Linear axes at the bottom, left and right of the chart, titles and
// labels of the side axes in their curves' colours; one grid, the left
// axis'.
struct SideAxes {
    QValueAxis* x;
    QValueAxis* left;
    QValueAxis* right;
};
SideAxes sideAxes(QChart& chart, const QString& xTitle, const QString& leftTitle, QColor leftColor,
                  const QString& rightTitle, QColor rightColor);
void setLinearRange(QValueAxis& axis, double lo, double hi);  // nice round ticks

// A logarithmic axis. QLogValueAxis labels only the powers of its base, so
// a taper from 63 to 38 um would show no radius label at all; instead the
// series carry log10 of their values on a linear axis whose labelled ticks
// (1, 2, 5 or every digit times a power of ten, by the span) are categories.
struct LogScale {
    double lo = 1, hi = 10;        // range in values: labelled ticks at both ends
    std::vector<double> labelled;  // ticks with a label and a grid line
    std::vector<double> minor;     // 1 .. 9 times a power of ten without a label
};
// For 0 < lo <= hi, both finite.
LogScale logScale(double lo, double hi);
QCategoryAxis* logAxis(const QString& title, const LogScale& scale);
// An axis labelled at the values one appends (styled as the others, labels
// on their values), for scales a value axis cannot draw.
QCategoryAxis* labelledAxis(const QString& title);
// The light grid lines at the minor ticks of both axes (a category axis
// draws only its own), as series without a legend entry.
void addMinorGrid(QChart& chart, QAbstractAxis* x, QAbstractAxis* y, const LogScale& xs,
                  const LogScale& ys);

// Adds the series to the chart on both axes.
void attach(QChart& chart, QXYSeries* series, QAbstractAxis* x, QAbstractAxis* y);

// A curve of y against xScale times x, split where a value is not finite
// (each run its own series, the first with the legend entry) so that a gap
// is not bridged; returns the lowest and highest y drawn (lo > hi: none).
// The two lists are indexed alike.
std::pair<double, double> addCurve(QChart& chart, QAbstractAxis* xAxis, QAbstractAxis* yAxis,
                                   std::span<const double> x, std::span<const double> y,
                                   double xScale, const QString& name, const QPen& pen);

// Hides the series' legend entry (for the second and later runs of a curve
// that a gap has split).
void hideFromLegend(QChart& chart, QXYSeries* series);

// Lowest and highest finite value (lo > hi when there is none).
std::pair<double, double> finiteRange(std::span<const double> v);

}  // namespace chartStyle

} // namespace taper
