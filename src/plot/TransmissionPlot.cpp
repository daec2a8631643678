#include "plot/TransmissionPlot.h"

#include "optics/ShortTimeFourier.h"
#include "plot/ChartStyle.h"

#include <QChart>
#include <QGraphicsItem>
#include <QImage>
#include <QLegend>
#include <QPainter>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <functional>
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

template <class Chart>
QString plotOrError(const QString& path, QSize size, Chart makeChart)
{
    std::unique_ptr<QChart> chart;
    try {
        chart = makeChart();
    } catch (const std::invalid_argument& e) {
        return cannotWrite(path, e.what());
    }
    return saveChart(*chart, path, size);
}

constexpr double floorDb = -40;

// The heat map's colours from the floor (-40 dB) to the strongest cell
// (0 dB): dark violet through blue and green to yellow.
QColor heatColour(double db)
{
    static const QColor stops[] = {{0x44, 0x01, 0x54}, {0x3b, 0x52, 0x8b}, {0x21, 0x91, 0x8c},
                                   {0x5e, 0xc9, 0x62}, {0xfd, 0xe7, 0x25}};
    constexpr int last = int(std::size(stops)) - 1;
    const double at = std::isfinite(db) ? std::clamp((db - floorDb) / -floorDb, 0.0, 1.0) * last : 0.0;
    const int i = std::min(int(at), last - 1);
    const double f = at - i;
    auto mix = [&](int a, int b) { return int(std::lround(a + f * (b - a))); };
    return QColor(mix(stops[i].red(), stops[i + 1].red()), mix(stops[i].green(), stops[i + 1].green()),
                  mix(stops[i].blue(), stops[i + 1].blue()));
}

// The spectrogram's cells, painted into the chart's plot area at whatever
// size the chart is laid out: one pixel a cell in an image, stretched over
// the cells' extent in axis units without smoothing, so that every cell
// stays a sharp rectangle in PNG and SVG alike. Above the plot area's
// background, under the axes and the legend.
class HeatMapItem final : public QGraphicsItem {
public:
    HeatMapItem(QChart& chart, const QValueAxis& x, const QValueAxis& y, QImage cells, QRectF extent)
        : QGraphicsItem(&chart), chart_(chart), x_(x), y_(y), cells_(std::move(cells)), extent_(extent)
    {
        setZValue(1.5);  // Qt Charts: plot area 0, shades 1, grid 2, axes 3
    }

    QRectF boundingRect() const override { return chart_.rect(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF area = chart_.plotArea();
        auto px = [&](double v) {
            return area.left() + (v - x_.min()) / (x_.max() - x_.min()) * area.width();
        };
        auto py = [&](double v) {
            return area.bottom() - (v - y_.min()) / (y_.max() - y_.min()) * area.height();
        };
        const QRectF target(QPointF(px(extent_.left()), py(extent_.bottom())),
                            QPointF(px(extent_.right()), py(extent_.top())));
        painter->save();
        painter->setClipRect(area);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawImage(target, cells_);
        painter->restore();
    }

private:
    const QChart& chart_;
    const QValueAxis& x_;
    const QValueAxis& y_;
    QImage cells_;   // a column a window, the lowest frequency at the bottom
    QRectF extent_;  // left, right: elongation; top, bottom: lowest, highest frequency
};

// The legend's key to the colours: empty series with square markers.
void addColourKey(QChart& chart, QAbstractAxis* x, QAbstractAxis* y)
{
    for (int db = 0; db >= int(floorDb); db -= 10) {
        auto* key = new QScatterSeries;
        key->setName(db == int(floorDb) ? QStringLiteral("≤ %1 dB").arg(db) : QStringLiteral("%1 dB").arg(db));
        key->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        key->setColor(heatColour(db));
        key->setBorderColor(heatColour(db));
        attach(chart, key, x, y);
    }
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
    const auto [x, t, r] = sideAxes(*chart, QStringLiteral("elongation [mm]"), QStringLiteral("T [%]"),
                                    taperBlue, QStringLiteral("waist [µm]"), warmOrange);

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
    return plotOrError(path, size, [&] { return transmissionTraceChart(trace); });
}

std::unique_ptr<QChart> transmissionSpectrogramChart(std::span<const TransmissionTracePoint> trace)
{
    std::vector<double> elongation, transmission;
    for (const TransmissionTracePoint& p : trace) {
        elongation.push_back(mmPerUm * p.elongation_um);
        transmission.push_back(p.transmission);
    }
    const Spectrogram s = spectrogram(elongation, transmission);  // throws for a bad trace
    const std::size_t columns = s.centre.size(), bins = s.frequency.size();
    const double strongest = *std::max_element(s.amplitude.begin(), s.amplitude.end());
    QImage cells(int(columns), int(bins), QImage::Format_RGB32);
    std::size_t highest = 0;  // the highest bin with a cell above the floor
    for (std::size_t c = 0; c < columns; ++c)
        for (std::size_t k = 0; k < bins; ++k) {
            const double db = strongest > 0 ? 20 * std::log10(s.at(c, k) / strongest) : floorDb;
            cells.setPixelColor(int(c), int(bins - 1 - k), heatColour(db));
            if (db > floorDb)
                highest = std::max(highest, k);
        }
    const double halfHop = 0.5 * s.hop * s.step, halfBin = 0.5 * s.frequency[1];
    const double nyquist = s.frequency.back();
    // Bin 0 and the highest bin reach half a bin beyond 0 and the highest
    // frequency; the axis stops at both.
    const QRectF extent(QPointF(s.centre.front() - halfHop, -halfBin),
                        QPointF(s.centre.back() + halfHop, nyquist + halfBin));

    QChart* chart = newChart(QStringLiteral("Beats of the transmission"));
    QValueAxis* x = linearAxis(QStringLiteral("elongation [mm]"));
    QValueAxis* y = linearAxis(QStringLiteral("beat frequency [1/mm]"));
    for (QValueAxis* axis : {x, y}) {  // the cells fill the plot: no grid over them
        axis->setGridLineVisible(false);
        axis->setMinorGridLineVisible(false);
    }
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // The pull's whole elongation, as in the trace, though the cells leave
    // out its first and last half window.
    setLinearRange(*x, elongation.front(), elongation.back());
    // Beats crowd the low frequencies: the axis ends a quarter above the
    // highest bin that rises above the floor (at least four bins up).
    const double top = std::max(1.25 * s.frequency[highest], s.frequency[std::min<std::size_t>(4, bins - 1)]);
    setLinearRange(*y, 0, std::min(top, nyquist));
    addColourKey(*chart, x, y);
    new HeatMapItem(*chart, *x, *y, std::move(cells), extent);  // owned by the chart
    return std::unique_ptr<QChart>(chart);
}

QString plotTransmissionSpectrogram(std::span<const TransmissionTracePoint> trace,
                                    const QString& path, QSize size)
{
    return plotOrError(path, size, [&] { return transmissionSpectrogramChart(trace); });
}

std::unique_ptr<QChart> transmissionSpectrumChart(std::span<const SpectrumPoint> spectrum)
{
    if (spectrum.empty())
        throw std::invalid_argument("spectrum plot: no wavelength");
    std::vector<double> wavelength, percent;
    for (const SpectrumPoint& p : spectrum) {
        wavelength.push_back(p.wavelength_um);
        percent.push_back(100 * p.transmission);
    }
    QChart* chart = newChart(QStringLiteral("Transmission spectrum"));
    QValueAxis* x = linearAxis(QStringLiteral("wavelength [µm]"));
    QValueAxis* t = linearAxis(QStringLiteral("T [%]"), taperBlue);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(t, Qt::AlignLeft);
    const auto [tLo, tHi] = addCurve(*chart, x, t, wavelength, percent, 1.0, QStringLiteral("transmission"),
                                     QPen(taperBlue, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (spectrum.size() == 1) {  // one wavelength: a point rather than a line
        auto* point = new QScatterSeries;
        point->setName(QStringLiteral("transmission"));
        point->setColor(taperBlue);
        point->append(wavelength.front(), percent.front());
        attach(*chart, point, x, t);
    }
    const auto [wLo, wHi] = finiteRange(wavelength);
    if (wHi >= wLo)
        setLinearRange(*x, wLo, wHi);
    if (tHi >= tLo)
        setLinearRange(*t, tLo, tHi);
    else
        setLinearRange(*t, 0, 100);
    chart->legend()->setVisible(false);  // one curve, named by the axis
    return std::unique_ptr<QChart>(chart);
}

QString plotTransmissionSpectrum(std::span<const SpectrumPoint> spectrum, const QString& path,
                                 QSize size)
{
    return plotOrError(path, size, [&] { return transmissionSpectrumChart(spectrum); });
}

}  // namespace taper
