#include "ChartStyle.h"

#include <QChart>
#include <QFont>
#include <QLegend>
#include <QLegendMarker>
#include <QLogValueAxis>
#include <QPen>
#include <QValueAxis>
#include <QXYSeries>

#include <algorithm>
#include <cmath>
#include <limits>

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

} // namespace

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

QLogValueAxis* logAxis(const QString& title)
{
    auto* axis = new QLogValueAxis;
    styleAxis(*axis, title, Qt::black);
    axis->setBase(10);
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setMinorTickCount(8);  // 2, 3, ... 9 times each power of ten
    axis->setMinorGridLineVisible(true);
    return axis;
}

std::pair<double, double> decadeRange(double lo, double hi)
{
    const double a = std::pow(10.0, std::floor(std::log10(lo) + 1e-9));
    double b = std::pow(10.0, std::ceil(std::log10(hi) - 1e-9));
    if (!(b > a))
        b = 10 * a;
    return {a, b};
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

} // namespace chartStyle
