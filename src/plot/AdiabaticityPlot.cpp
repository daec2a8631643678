#include "plot/AdiabaticityPlot.h"

#include "plot/ChartStyle.h"
#include "text/NumberText.h"

#include <QCategoryAxis>
#include <QChart>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace taper {

using namespace chartStyle;

namespace {

bool showable(double v)
{
    return v > 0 && std::isfinite(v);
}

// A curve on log-log axes, as runs of points a log axis can show; each run
// becomes its own series so that a gap is not bridged by a straight line.
class LogCurve {
public:
    void add(double x, double y)
    {
        if (showable(x) && showable(y) && y >= floor) {
            if (!open)
                runs.emplace_back();
            runs.back().append(QPointF(x, y));
            open = true;
        } else {
            open = false;
        }
    }

    // The runs, in log10 of their values, with one legend entry.
    void attachTo(QChart& chart, QAbstractAxis* x, QAbstractAxis* y, const QString& name,
                  const QPen& pen) const
    {
        bool first = true;
        for (const QList<QPointF>& run : runs) {
            auto* series = new QLineSeries;
            series->setName(name);
            series->setPen(pen);
            for (const QPointF& p : run)
                series->append(std::log10(p.x()), std::log10(p.y()));
            attach(chart, series, x, y);
            if (!first)
                hideFromLegend(chart, series);
            first = false;
        }
    }

    double floor = 0;  // values below are left out, like zeros
    std::vector<QList<QPointF>> runs;

private:
    bool open = false;
};

QString modeTitle(ModeModel model)
{
    return model == ModeModel::vector ? QStringLiteral("vector modes HE<sub>11</sub> / HE<sub>12</sub>")
                                      : QStringLiteral("scalar modes LP<sub>01</sub> / LP<sub>02</sub>");
}

// The limit over sorted radii, once per radius: a function of the radius
// alone, whatever the order of the segments.
std::vector<std::pair<double, double>> limitByRadius(const AdiabaticityReport& report)
{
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
    return limit;
}

// Angle range: up to the highest curve, down to the lowest one, but angles
// a hundred times under the lowest limit say nothing about adiabaticity:
// the axis stops there, so that the flat ends and the waist (angles of
// rounding size) do not stretch it over empty decades. Angles under the
// axis are left out like zeros. fastFactor is 0 when that curve is not shown.
LogScale angleScale(const AdiabaticityReport& report,
                    const std::vector<std::pair<double, double>>& limit, double fastFactor,
                    bool rawSlope)
{
    double yHi = 0, lowestLimit = 1e300;
    for (const auto& [r, l] : limit) {
        yHi = std::max({yHi, l, fastFactor * l});
        lowestLimit = std::min({lowestLimit, l, fastFactor > 0 ? fastFactor * l : 1e300});
    }
    double yLo = lowestLimit;
    for (const SegmentAdiabaticity& s : report.segments) {
        if (!showable(s.radius_um))
            continue;
        if (showable(s.angle_mrad)) {
            yHi = std::max(yHi, s.angle_mrad);
            yLo = std::min(yLo, s.angle_mrad);
        }
        if (rawSlope && showable(s.slope_mrad))
            yHi = std::max(yHi, s.slope_mrad);
    }
    return logScale(std::max(yLo, 1e-2 * lowestLimit), yHi);
}

// The taper in profile order, so that a radius that comes back is seen:
// its smoothed curve, its raw slopes (log10) and the segment closest to the
// limit.
struct TaperPoints {
    LogCurve curve;
    QList<QPointF> raw;
    const SegmentAdiabaticity* worst = nullptr;
};

TaperPoints taperPoints(const AdiabaticityReport& report, double floor)
{
    TaperPoints t;
    t.curve.floor = floor;
    for (const SegmentAdiabaticity& s : report.segments) {
        t.curve.add(s.radius_um, s.angle_mrad);
        if (showable(s.radius_um) && showable(s.slope_mrad) && s.slope_mrad >= floor)
            t.raw.append(QPointF(std::log10(s.radius_um), std::log10(s.slope_mrad)));
        if (showable(s.radius_um) && showable(s.angle_mrad) && std::isfinite(s.ratio)
            && (!t.worst || s.ratio > t.worst->ratio))
            t.worst = &s;
    }
    return t;
}

void addRawSlope(QChart& chart, const QList<QPointF>& raw, QAbstractAxis* x, QAbstractAxis* y)
{
    auto* points = new QScatterSeries;
    points->setName(QStringLiteral("raw slope"));
    points->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    points->setMarkerSize(4);
    QColor faint = rawGrey;
    faint.setAlpha(110);
    points->setColor(faint);
    points->setBorderColor(Qt::transparent);
    points->append(raw);
    attach(chart, points, x, y);
}

void addWorstMark(QChart& chart, const SegmentAdiabaticity& worst, QAbstractAxis* x, QAbstractAxis* y)
{
    auto* mark = new QScatterSeries;
    mark->setName(QStringLiteral("worst angle/limit %1")
                      .arg(QString::fromStdString(significantNumber(worst.ratio, 3))));
    mark->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    mark->setMarkerSize(14);
    mark->setColor(Qt::transparent);
    mark->setBorderColor(Qt::black);
    mark->setPen(QPen(Qt::black, 2.0));
    mark->append(std::log10(worst.radius_um), std::log10(worst.angle_mrad));
    attach(chart, mark, x, y);
}

}  // namespace

std::unique_ptr<QChart> adiabaticityChart(const AdiabaticityReport& report,
                                          const AdiabaticityPlotOptions& options)
{
    const double factor = report.summary.factor;
    const bool fastCurveShown = showable(factor) && factor != 1;  // F = 1 is the limit itself
    const auto limit = limitByRadius(report);
    const LogScale xs = logScale(limit.front().first, limit.back().first);
    const LogScale ys = angleScale(report, limit, fastCurveShown ? factor : 0.0, options.rawSlope);

    LogCurve limitCurve, fastCurve;
    limitCurve.floor = fastCurve.floor = ys.lo;
    for (const auto& [r, l] : limit) {
        limitCurve.add(r, l);
        fastCurve.add(r, factor * l);
    }
    const TaperPoints taper = taperPoints(report, ys.lo);

    QChart* chart =
        newChart(QStringLiteral("Adiabaticity of the taper: %1").arg(modeTitle(options.model)));
    QCategoryAxis* x = logAxis(QStringLiteral("outer radius [µm]"), xs);
    QCategoryAxis* y = logAxis(QStringLiteral("local half angle [mrad]"), ys);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    addMinorGrid(*chart, x, y, xs, ys);

    if (options.rawSlope && !taper.raw.isEmpty())
        addRawSlope(*chart, taper.raw, x, y);
    limitCurve.attachTo(*chart, x, y, QStringLiteral("adiabaticity limit"),
                        QPen(limitRed, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (fastCurveShown)
        fastCurve.attachTo(*chart, x, y,
                           QStringLiteral("F × limit (F = %1)")
                               .arg(QString::fromStdString(significantNumber(factor, 4))),
                           QPen(limitRed, 2.0, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin));
    taper.curve.attachTo(*chart, x, y, QStringLiteral("taper (smoothed)"),
                         QPen(taperBlue, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (taper.worst && taper.worst->angle_mrad >= ys.lo)
        addWorstMark(*chart, *taper.worst, x, y);
    return std::unique_ptr<QChart>(chart);
}

QString plotAdiabaticity(const AdiabaticityReport& report, const QString& path,
                         const AdiabaticityPlotOptions& options, QSize size)
{
    std::unique_ptr<QChart> chart;
    try {
        chart = adiabaticityChart(report, options);
    } catch (const std::invalid_argument& e) {
        return QStringLiteral("cannot write the plot '%1': %2")
            .arg(path, QString::fromStdString(e.what()));
    }
    return saveChart(*chart, path, size);
}

}  // namespace taper
