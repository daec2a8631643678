#include "plot/ChartStyle.h"

#include "text/NumberText.h"

#include <QCategoryAxis>
#include <QChart>
#include <QFont>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <QXYSeries>

#include <algorithm>
#include <cmath>
#include <limits>

namespace taper {

namespace chartStyle {

namespace {

QFont pixelFont(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void styleAxis(QAbstractAxis& axis, const QString& title, QColor labelColor)
{
    axis.setTitleText(title);
    axis.setTitleFont(pixelFont(axisTitlePixels));
    axis.setTitleBrush(labelColor);
    axis.setLabelsFont(pixelFont(labelPixels));
    axis.setLabelsColor(labelColor);
    axis.setLinePen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
    axis.setGridLinePen(QPen(QColor(0xd8, 0xd8, 0xd8), 1.0));
    axis.setMinorGridLinePen(QPen(QColor(0xee, 0xee, 0xee), 1.0));
}

}  // namespace

QChart* newChart(const QString& title)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(pixelFont(titlePixels, true));
    chart->setTitleBrush(Qt::black);
    chart->setBackgroundBrush(Qt::white);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setDropShadowEnabled(false);
    chart->setMargins(QMargins(12, 8, 20, 12));
    chart->setAnimationOptions(QChart::NoAnimation);
    QLegend* legend = chart->legend();
    legend->setFont(pixelFont(labelPixels));
    legend->setLabelColor(Qt::black);
    legend->setAlignment(Qt::AlignTop);
    legend->setMarkerShape(QLegend::MarkerShapeFromSeries);
    return chart;
}

QValueAxis* linearAxis(const QString& title, QColor labelColor)
{
    auto* axis = new QValueAxis;
    styleAxis(*axis, title, labelColor);
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setMinorTickCount(1);
    return axis;
}

SideAxes sideAxes(QChart& chart, const QString& xTitle, const QString& leftTitle, QColor leftColor,
                  const QString& rightTitle, QColor rightColor)
{
    SideAxes a{linearAxis(xTitle), linearAxis(leftTitle, leftColor),
               linearAxis(rightTitle, rightColor)};
    a.right->setGridLineVisible(false);
    a.right->setMinorGridLineVisible(false);
    chart.addAxis(a.x, Qt::AlignBottom);
    chart.addAxis(a.left, Qt::AlignLeft);
    chart.addAxis(a.right, Qt::AlignRight);
    return a;
}

LogScale logScale(double lo, double hi)
{
    // Fewer labels per decade the more decades there are.
    const double span = hi / lo;
    std::vector<int> mantissas{1};
    if (span <= 30)
        mantissas = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    else if (span <= 1000)
        mantissas = {1, 2, 5};
    const int k0 = static_cast<int>(std::floor(std::log10(lo))) - 1;
    const int k1 = static_cast<int>(std::ceil(std::log10(hi))) + 1;
    std::vector<double> ticks, all;
    for (int k = k0; k <= k1; ++k) {
        const double decade = std::pow(10.0, k);
        for (int m = 1; m <= 9; ++m) {
            const double v = m * decade;
            all.push_back(v);
            if (std::find(mantissas.begin(), mantissas.end(), m) != mantissas.end())
                ticks.push_back(v);
        }
    }
    // A value that is a tick up to rounding stays on it.
    constexpr double slack = 1e-9;
    LogScale s;
    s.lo = *std::prev(std::upper_bound(ticks.begin(), ticks.end(), lo * (1 + slack)));
    s.hi = *std::lower_bound(ticks.begin(), ticks.end(), hi * (1 - slack));
    if (!(s.hi > s.lo))
        s.hi = *std::upper_bound(ticks.begin(), ticks.end(), s.lo * (1 + slack));
    for (double v : ticks)
        if (v >= s.lo && v <= s.hi)
            s.labelled.push_back(v);
    for (double v : all)
        if (v > s.lo && v < s.hi
            && std::find(s.labelled.begin(), s.labelled.end(), v) == s.labelled.end())
            s.minor.push_back(v);
    return s;
}

QCategoryAxis* labelledAxis(const QString& title)
{
    auto* axis = new QCategoryAxis;
    styleAxis(*axis, title, Qt::black);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    return axis;
}

QCategoryAxis* logAxis(const QString& title, const LogScale& scale)
{
    QCategoryAxis* axis = labelledAxis(title);
    axis->setRange(std::log10(scale.lo), std::log10(scale.hi));
    axis->setStartValue(std::log10(scale.lo));
    for (double v : scale.labelled)
        axis->append(QString::fromStdString(significantNumber(v)), std::log10(v));
    return axis;
}

void addMinorGrid(QChart& chart, QAbstractAxis* x, QAbstractAxis* y, const LogScale& xs,
                  const LogScale& ys)
{
    const QPen pen(QColor(0xee, 0xee, 0xee), 1.0);
    const double x0 = std::log10(xs.lo), x1 = std::log10(xs.hi);
    const double y0 = std::log10(ys.lo), y1 = std::log10(ys.hi);
    auto line = [&](double ax, double ay, double bx, double by) {
        auto* series = new QLineSeries;
        series->setPen(pen);
        series->append(ax, ay);
        series->append(bx, by);
        attach(chart, series, x, y);
        hideFromLegend(chart, series);
    };
    for (double v : xs.minor)
        line(std::log10(v), y0, std::log10(v), y1);
    for (double v : ys.minor)
        line(x0, std::log10(v), x1, std::log10(v));
}

void setLinearRange(QValueAxis& axis, double lo, double hi)
{
    if (!(hi > lo)) {
        const double pad = lo != 0 ? 0.1 * std::fabs(lo) : 1.0;
        lo -= pad;
        hi += pad;
    }
    axis.setRange(lo, hi);
    axis.applyNiceNumbers();
}

void attach(QChart& chart, QXYSeries* series, QAbstractAxis* x, QAbstractAxis* y)
{
    chart.addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

std::pair<double, double> addCurve(QChart& chart, QAbstractAxis* xAxis, QAbstractAxis* yAxis,
                                   std::span<const double> x, std::span<const double> y,
                                   double xScale, const QString& name, const QPen& pen)
{
    std::vector<QList<QPointF>> runs;
    bool open = false;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t i = 0; i < y.size(); ++i) {
        if (std::isfinite(x[i]) && std::isfinite(y[i])) {
            if (!open)
                runs.emplace_back();
            runs.back().append(QPointF(xScale * x[i], y[i]));
            lo = std::min(lo, y[i]);
            hi = std::max(hi, y[i]);
            open = true;
        } else {
            open = false;
        }
    }
    bool first = true;
    for (const QList<QPointF>& run : runs) {
        auto* series = new QLineSeries;
        series->setName(name);
        series->setPen(pen);
        series->append(run);
        attach(chart, series, xAxis, yAxis);
        if (!first)
            hideFromLegend(chart, series);
        first = false;
    }
    return {lo, hi};
}

void hideFromLegend(QChart& chart, QXYSeries* series)
{
    for (QLegendMarker* marker : chart.legend()->markers(series))
        marker->setVisible(false);
}

std::pair<double, double> finiteRange(std::span<const double> v)
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (double x : v) {
        if (std::isfinite(x)) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    return {lo, hi};
}

}  // namespace chartStyle

}  // namespace taper
