#include "plot/TolerancePlot.h"

#include "plot/ChartStyle.h"

#include <QBarCategoryAxis>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QChart>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace taper {

using namespace chartStyle;

std::unique_ptr<QChart> toleranceChart(std::span<const ToleranceBox> boxes, const QString& title)
{
    auto chart = std::unique_ptr<QChart>(newChart(title));
    auto* series = new QBoxPlotSeries;
    series->setBrush(QColor(taperBlue.red(), taperBlue.green(), taperBlue.blue(), 60));
    series->setPen(QPen(taperBlue, 1.5));
    QStringList categories;
    double lo = 0, hi = 0;
    bool any = false;
    for (const ToleranceBox& b : boxes) {
        const double v[] = {b.p5, b.p25, b.p50, b.p75, b.p95};
        if (!std::all_of(std::begin(v), std::end(v), [](double x) { return std::isfinite(x); }))
            continue;
        any = true;
        lo = std::min(lo, b.p5);
        hi = std::max(hi, b.p95);
        series->append(new QBoxSet(b.p5, b.p25, b.p50, b.p75, b.p95, b.label));
        categories << b.label;
    }
    if (!any)
        throw std::invalid_argument("tolerance plot: no figure with finite percentiles");
    chart->addSeries(series);
    chart->legend()->hide();  // the axis says what the boxes are
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    QValueAxis* y = linearAxis(QStringLiteral("away from the median [%]: box 25-75 %, whiskers 5-95 % of the samples"));
    // A figure that does not move still shows as a line at 0.
    const double pad = std::max(0.05 * (hi - lo), 1e-3);
    setLinearRange(*y, lo - pad, hi + pad);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    return chart;
}

}  // namespace taper
