#include "plot/ProfilePlot.h"

#include "plot/ChartStyle.h"

#include <QChart>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace taper {

using namespace chartStyle;

namespace {

constexpr double mmPerUm = 1e-3;

int finitePairs(std::span<const double> x, std::span<const double> y)
{
    int n = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        n += std::isfinite(x[i]) && std::isfinite(y[i]);
    return n;
}

}  // namespace

QString validateProfilePlot(std::span<const double> z_um, std::span<const double> radius_um,
                            std::span<const double> temperature_k)
{
    if (z_um.size() != radius_um.size() || z_um.size() != temperature_k.size())
        return QStringLiteral("profile plot: z, radius and temperature lists differ in size "
                              "(%1, %2, %3)")
            .arg(z_um.size())
            .arg(radius_um.size())
            .arg(temperature_k.size());
    if (finitePairs(z_um, radius_um) < 2)
        return QStringLiteral("profile plot: fewer than two points with a finite z and radius");
    return {};
}

std::unique_ptr<QChart> profileChart(std::span<const double> z_um, std::span<const double> radius_um,
                                     std::span<const double> temperature_k)
{
    if (const QString bad = validateProfilePlot(z_um, radius_um, temperature_k); !bad.isEmpty())
        throw std::invalid_argument(bad.toStdString());

    QChart* chart = newChart(QStringLiteral("Simulated half profile"));
    QValueAxis* x = linearAxis(QStringLiteral("z from the outer end [mm]"));
    QValueAxis* r = linearAxis(QStringLiteral("outer radius [µm]"), taperBlue);
    QValueAxis* t = linearAxis(QStringLiteral("temperature [K]"), warmOrange);
    t->setGridLineVisible(false);  // one grid, the radius axis'
    t->setMinorGridLineVisible(false);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(r, Qt::AlignLeft);
    chart->addAxis(t, Qt::AlignRight);

    const auto [rLo, rHi] =
        addCurve(*chart, x, r, z_um, radius_um, mmPerUm, QStringLiteral("outer radius"),
                 QPen(taperBlue, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const auto [tLo, tHi] =
        addCurve(*chart, x, t, z_um, temperature_k, mmPerUm, QStringLiteral("temperature"),
                 QPen(warmOrange, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const auto [zLo, zHi] = finiteRange(z_um);
    setLinearRange(*x, mmPerUm * zLo, mmPerUm * zHi);
    // Radius from zero, so the waist reads as a fraction of the fiber.
    setLinearRange(*r, std::min(0.0, rLo), rHi);
    if (tHi >= tLo)
        setLinearRange(*t, tLo, tHi);
    else
        t->setVisible(false);  // no finite temperature
    return std::unique_ptr<QChart>(chart);
}

QString plotProfile(std::span<const double> z_um, std::span<const double> radius_um,
                    std::span<const double> temperature_k, const QString& path, QSize size)
{
    if (const QString bad = validateProfilePlot(z_um, radius_um, temperature_k); !bad.isEmpty())
        return QStringLiteral("cannot write the plot '%1': %2").arg(path, bad);
    return saveChart(*profileChart(z_um, radius_um, temperature_k), path, size);
}

} // namespace taper
