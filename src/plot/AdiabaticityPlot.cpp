#include "AdiabaticityPlot.h"

#include "ChartStyle.h"

#include <QChart>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <QScatterSeries>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

using namespace chartStyle;

namespace {

bool showable(double v)
{
    return v > 0 && std::isfinite(v);
}

// Curves on log axes: runs of showable points, each run its own series so
// that a gap is not bridged by a straight line.
class LogCurve {
public:
    void add(double x, double y)
    {
        if (showable(x) && showable(y)) {
            if (!open)
                runs.emplace_back();
            runs.back().emplace_back(x, y);
            open = true;
        } else {
            open = false;
        }
    }
    void breakRun() { open = false; }

    // Adds the runs to the chart with one legend entry; returns the y range.
    void attachTo(QChart& chart, QAbstractAxis* x, QAbstractAxis* y, const QString& name,
                  const QPen& pen) const
    {
        bool first = true;
        for (const auto& run : runs) {
            auto* series = new QLineSeries;
            series->setName(name);
            series->setPen(pen);
            series->append(run);
            attach(chart, series, x, y);
            if (!first)
                hideFromLegend(chart, series);
            first = false;
        }
    }

    std::vector<QList<QPointF>> runs;

private:
    bool open = false;
};

QString modeTitle(ModeModel model)
{
    return model == ModeModel::vector ? QStringLiteral("vector modes HE<sub>11</sub> / HE<sub>12</sub>")
                                      : QStringLiteral("scalar modes LP<sub>01</sub> / LP<sub>02</sub>");
}

} // namespace

std::unique_ptr<QChart> adiabaticityChart(const AdiabaticityReport& report,
                                          const AdiabaticityPlotOptions& options)
{
    const double factor = report.summary.factor;

    // The limit is a function of the radius alone: drawn over sorted radii,
    // once per radius, whatever the order of the segments.
    std::vector<std::pair<double, double>> limit;
    for (const SegmentAdiabaticity& s : report.segments)
        if (showable(s.radius_um) && showable(s.limit_mrad))
            limit.emplace_back(s.radius_um, s.limit_mrad);
    if (limit.empty())
        throw std::invalid_argument("adiabaticity plot: no segment with a positive radius and limit");
    std::sort(limit.begin(), limit.end());
    limit.erase(std::unique(limit.begin(), limit.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                limit.end());

    LogCurve limitCurve, fastCurve, taperCurve;
    for (const auto& [r, l] : limit) {
        limitCurve.add(r, l);
        fastCurve.add(r, factor * l);
    }
    // The taper in profile order, so a radius that comes back is seen.
    QList<QPointF> raw;
    for (const SegmentAdiabaticity& s : report.segments) {
        taperCurve.add(s.radius_um, s.angle_mrad);
        if (showable(s.radius_um) && showable(s.slope_mrad))
            raw.append(QPointF(s.radius_um, s.slope_mrad));
    }

    // Ranges in whole decades over what is drawn. Angles far below the
    // lowest limit (the flat waist, rounding noise) would stretch the angle
    // axis over empty decades: the axis stops three decades under the top.
    double rLo = limit.front().first, rHi = limit.back().first;
    double yLo = 1e300, yHi = 0;
    auto cover = [&](const std::vector<QList<QPointF>>& runs) {
        for (const auto& run : runs)
            for (const QPointF& p : run) {
                yLo = std::min(yLo, p.y());
                yHi = std::max(yHi, p.y());
            }
    };
    cover(limitCurve.runs);
    cover(taperCurve.runs);
    if (factor != 1)
        cover(fastCurve.runs);
    if (options.rawSlope)
        for (const QPointF& p : raw)
            yHi = std::max(yHi, p.y());
    yLo = std::max(yLo, yHi * 1e-3);
    const auto [xMin, xMax] = decadeRange(rLo, rHi);
    const auto [yMin, yMax] = decadeRange(yLo, yHi);

    const QString title = QStringLiteral("Adiabaticity of the taper: %1").arg(modeTitle(options.model));
    QChart* chart = newChart(title);
    QLogValueAxis* x = logAxis(QStringLiteral("outer radius [µm]"));
    QLogValueAxis* y = logAxis(QStringLiteral("local half angle [mrad]"));
    x->setRange(xMin, xMax);
    y->setRange(yMin, yMax);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    if (options.rawSlope && !raw.isEmpty()) {
        auto* points = new QScatterSeries;
        points->setName(QStringLiteral("segment slope"));
        points->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        points->setMarkerSize(4);
        QColor faint = rawGrey;
        faint.setAlpha(110);
        points->setColor(faint);
        points->setBorderColor(Qt::transparent);
        points->append(raw);
        attach(*chart, points, x, y);
    }
    limitCurve.attachTo(*chart, x, y, QStringLiteral("adiabaticity limit"),
                        QPen(limitRed, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (factor != 1) {
        QPen dashed(limitRed, 2.0, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin);
        fastCurve.attachTo(*chart, x, y, QStringLiteral("F × limit, F = %1").arg(factor, 0, 'g', 4),
                           dashed);
    }
    taperCurve.attachTo(*chart, x, y, QStringLiteral("taper (smoothed)"),
                        QPen(taperBlue, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    return std::unique_ptr<QChart>(chart);
}

QString plotAdiabaticity(const AdiabaticityReport& report, const QString& path,
                         const AdiabaticityPlotOptions& options, QSize size)
{
    std::unique_ptr<QChart> chart;
    try {
        chart = adiabaticityChart(report, options);
    } catch (const std::invalid_argument& e) {
        return QStringLiteral("cannot write the plot '%1': %2").arg(path, QString::fromStdString(e.what()));
    }
    return saveChart(*chart, path, size);
}
