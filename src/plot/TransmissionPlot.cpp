#include "plot/TransmissionPlot.h"

#include "plot/ChartStyle.h"

#include <QChart>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace taper {

using namespace chartStyle;

namespace {

constexpr double mmPerUm = 1e-3;

QString cannotWrite(const QString& path, const char* why)
{
    return QStringLiteral("cannot write the plot '%1': %2").arg(path, QString::fromUtf8(why));
}

}  // namespace

std::unique_ptr<QChart> transmissionTraceChart(std::span<const TransmissionTracePoint> trace)
{
    if (trace.empty())
        throw std::invalid_argument("transmission plot: the trace has no row");
    std::vector<double> elongation, percent, waist;
    for (const TransmissionTracePoint& p : trace) {
        elongation.push_back(p.elongation_um);
        percent.push_back(100 * p.transmission);
        waist.push_back(p.waist_radius_um);
    }

    QChart* chart = newChart(QStringLiteral("Transmission trace"));
    QValueAxis* x = linearAxis(QStringLiteral("elongation [mm]"));
    QValueAxis* t = linearAxis(QStringLiteral("T [%]"), taperBlue);
    QValueAxis* r = linearAxis(QStringLiteral("waist [µm]"), warmOrange);
    r->setGridLineVisible(false);  // one grid, the transmission axis'
    r->setMinorGridLineVisible(false);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(t, Qt::AlignLeft);
    chart->addAxis(r, Qt::AlignRight);

    // The legend names the curves in full; the axis titles stay short enough
    // to fit along the axes of a chart 250 pixels high.
    const auto [tLo, tHi] =
        addCurve(*chart, x, t, elongation, percent, mmPerUm, QStringLiteral("transmission"),
                 QPen(taperBlue, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const auto [rLo, rHi] =
        addCurve(*chart, x, r, elongation, waist, mmPerUm, QStringLiteral("waist radius"),
                 QPen(warmOrange, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const auto [eLo, eHi] = finiteRange(elongation);
    if (eHi >= eLo)
        setLinearRange(*x, mmPerUm * eLo, mmPerUm * eHi);
    else
        setLinearRange(*x, 0, 1);
    if (tHi >= tLo)
        setLinearRange(*t, tLo, tHi);
    else
        setLinearRange(*t, 0, 100);
    // The waist from zero, so that it reads as a fraction of the fiber.
    if (rHi >= rLo)
        setLinearRange(*r, std::min(0.0, rLo), rHi);
    else
        r->setVisible(false);
    return std::unique_ptr<QChart>(chart);
}

QString plotTransmissionTrace(std::span<const TransmissionTracePoint> trace, const QString& path,
                              QSize size)
{
    std::unique_ptr<QChart> chart;
    try {
        chart = transmissionTraceChart(trace);
    } catch (const std::invalid_argument& e) {
        return cannotWrite(path, e.what());
    }
    return saveChart(*chart, path, size);
}

}  // namespace taper
