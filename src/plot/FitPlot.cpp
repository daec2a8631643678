#include "plot/FitPlot.h"

#include "plot/ChartStyle.h"

#include <QChart>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace taper {

using namespace chartStyle;

namespace {

constexpr double mmPerUm = 1e-3;

struct Bounds {
    double xLo = 1e300, xHi = -1e300, yLo = 1e300, yHi = -1e300;
    void cover(double x, double y)
    {
        xLo = std::min(xLo, x);
        xHi = std::max(xHi, x);
        yLo = std::min(yLo, y);
        yHi = std::max(yHi, y);
    }
};

int finitePairs(std::span<const double> x, std::span<const double> y)
{
    int n = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        n += std::isfinite(x[i]) && std::isfinite(y[i]);
    return n;
}

}  // namespace

QString validateFitPlot(std::span<const double> targetZ_um, std::span<const double> targetRadius_um,
                        std::span<const double> fitZ_um, std::span<const double> fitRadius_um)
{
    if (targetZ_um.size() != targetRadius_um.size())
        return QStringLiteral("fit plot: %1 target z values but %2 target radii")
            .arg(targetZ_um.size())
            .arg(targetRadius_um.size());
    if (fitZ_um.size() != fitRadius_um.size())
        return QStringLiteral("fit plot: %1 fitted z values but %2 fitted radii")
            .arg(fitZ_um.size())
            .arg(fitRadius_um.size());
    if (finitePairs(targetZ_um, targetRadius_um) < 1)
        return QStringLiteral("fit plot: no target point with a finite z and radius");
    if (finitePairs(fitZ_um, fitRadius_um) < 2)
        return QStringLiteral("fit plot: fewer than two fitted points with a finite z and radius");
    return {};
}

std::unique_ptr<QChart> fitChart(std::span<const double> targetZ_um,
                                 std::span<const double> targetRadius_um,
                                 std::span<const double> fitZ_um, std::span<const double> fitRadius_um)
{
    if (const QString bad = validateFitPlot(targetZ_um, targetRadius_um, fitZ_um, fitRadius_um);
        !bad.isEmpty())
        throw std::invalid_argument(bad.toStdString());

    QChart* chart = newChart(QStringLiteral("Target profile and fit"));
    QValueAxis* x = linearAxis(QStringLiteral("z from the taper centre [mm]"));
    QValueAxis* y = linearAxis(QStringLiteral("outer radius [µm]"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    Bounds b;
    auto* fit = new QLineSeries;
    fit->setName(QStringLiteral("fitted profile"));
    fit->setPen(QPen(taperBlue, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (std::size_t i = 0; i < fitZ_um.size(); ++i) {
        if (std::isfinite(fitZ_um[i]) && std::isfinite(fitRadius_um[i])) {
            fit->append(mmPerUm * fitZ_um[i], fitRadius_um[i]);
            b.cover(mmPerUm * fitZ_um[i], fitRadius_um[i]);
        }
    }
    auto* target = new QScatterSeries;
    target->setName(QStringLiteral("target"));
    target->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    target->setMarkerSize(9);
    target->setColor(Qt::white);
    target->setBorderColor(limitRed);
    target->setPen(QPen(limitRed, 2.0));
    for (std::size_t i = 0; i < targetZ_um.size(); ++i) {
        if (std::isfinite(targetZ_um[i]) && std::isfinite(targetRadius_um[i])) {
            target->append(mmPerUm * targetZ_um[i], targetRadius_um[i]);
            b.cover(mmPerUm * targetZ_um[i], targetRadius_um[i]);
        }
    }
    // The line under the markers, so every target point stays visible.
    attach(*chart, fit, x, y);
    attach(*chart, target, x, y);
    setLinearRange(*x, b.xLo, b.xHi);
    setLinearRange(*y, std::min(0.0, b.yLo), b.yHi);
    return std::unique_ptr<QChart>(chart);
}

QString plotFit(std::span<const double> targetZ_um, std::span<const double> targetRadius_um,
                std::span<const double> fitZ_um, std::span<const double> fitRadius_um,
                const QString& path, QSize size)
{
    if (const QString bad = validateFitPlot(targetZ_um, targetRadius_um, fitZ_um, fitRadius_um);
        !bad.isEmpty())
        return QStringLiteral("cannot write the plot '%1': %2").arg(path, bad);
    return saveChart(*fitChart(targetZ_um, targetRadius_um, fitZ_um, fitRadius_um), path, size);
}

} // namespace taper
