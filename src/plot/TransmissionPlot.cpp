#include "plot/TransmissionPlot.h"

#include "optics/BeatRidge.h"
#include "optics/ShortTimeFourier.h"
#include "plot/ChartStyle.h"
#include "text/NumberText.h"

#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsItem>
#include <QImage>
#include <QLegend>
#include <QPainter>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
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
    // band: the frequencies (axis units, top to bottom) the cells may cover;
    // empty: the whole plot area.
    HeatMapItem(QChart& chart, const QValueAxis& x, const QAbstractAxis& y, QImage cells, QRectF extent,
                std::pair<double, double> band = {})
        : QGraphicsItem(&chart), chart_(chart), x_(x), y_(y), cells_(std::move(cells)), extent_(extent),
          band_(band)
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
        const auto y = yRange();  // (min, max); clang 14 cannot capture a structured binding
        auto py = [&](double v) {
            return area.bottom() - (v - y.first) / (y.second - y.first) * area.height();
        };
        const QRectF target(QPointF(px(extent_.left()), py(extent_.bottom())),
                            QPointF(px(extent_.right()), py(extent_.top())));
        painter->save();
        if (band_.first < band_.second)
            painter->setClipRect(area.intersected(
                QRectF(QPointF(area.left(), py(band_.second)), QPointF(area.right(), py(band_.first)))));
        else
            painter->setClipRect(area);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawImage(target, cells_);
        painter->restore();
    }

private:
    std::pair<double, double> yRange() const
    {
        if (const auto* value = qobject_cast<const QValueAxis*>(&y_))
            return {value->min(), value->max()};
        const auto& category = static_cast<const QCategoryAxis&>(y_);
        return {category.min(), category.max()};
    }

    const QChart& chart_;
    const QValueAxis& x_;
    const QAbstractAxis& y_;
    QImage cells_;   // a column a window, the lowest frequency at the bottom
    QRectF extent_;  // left, right: elongation; top, bottom: lowest, highest frequency
    std::pair<double, double> band_;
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


// At most this many stretches of a measured curve are drawn, each as its
// lowest and highest row: the beats' envelope survives, a million rows do
// not reach the chart.
constexpr std::size_t measuredStretches = 2000;

// The measured curve thinned for drawing, elongation in um and transmission
// in %; a NaN point between the rows either side of a gap.
void thinnedCurve(const MeasuredCurve& m, std::vector<double>& x, std::vector<double>& percent)
{
    const std::size_t n = m.elongation_um.size();
    std::vector<std::size_t> ends = traceGaps(m.elongation_um);
    ends.push_back(n);
    const std::size_t rows = std::max<std::size_t>(1, n / measuredStretches);
    std::size_t first = 0;
    for (const std::size_t end : ends) {
        if (first > 0) {
            x.push_back(m.elongation_um[first]);
            percent.push_back(std::nan(""));
        }
        for (std::size_t a = first; a < end; a += rows) {
            const std::size_t b = std::min(end, a + rows);
            const auto lo = std::min_element(m.transmission.begin() + a, m.transmission.begin() + b);
            const auto hi = std::max_element(m.transmission.begin() + a, m.transmission.begin() + b);
            for (const auto at : lo < hi ? std::array{lo, hi} : std::array{hi, lo}) {
                x.push_back(m.elongation_um[static_cast<std::size_t>(at - m.transmission.begin())]);
                percent.push_back(100 * *at);
            }
        }
        first = end;
    }
}

// The spectrogram of each piece of a measured curve between gaps that holds
// a window of the samples the whole curve would take; x in mm.
std::vector<Spectrogram> measuredSpectrograms(const MeasuredCurve& m)
{
    const std::size_t n = m.elongation_um.size();
    const int window = spectrogramWindow(n);
    std::vector<std::size_t> ends = traceGaps(m.elongation_um);
    ends.push_back(n);
    std::vector<Spectrogram> out;
    std::size_t first = 0;
    for (const std::size_t end : ends) {
        if (end - first >= static_cast<std::size_t>(window)) {
            std::vector<double> x(m.elongation_um.begin() + first, m.elongation_um.begin() + end);
            for (double& v : x)
                v *= mmPerUm;
            out.push_back(spectrogram(x, m.transmission.subspan(first, end - first), window));
        }
        first = end;
    }
    if (out.empty())
        throw std::invalid_argument("spectrogram: no stretch of the measured trace between gaps holds a window of "
                                    + std::to_string(window) + " rows");
    return out;
}

double strongestCell(const Spectrogram& s)
{
    return *std::max_element(s.amplitude.begin(), s.amplitude.end());
}

// The cells of a spectrogram in dB below strongest, a column a window and
// the lowest frequency at the bottom; highest grows to the highest bin with
// a cell above the floor.
QImage heatCells(const Spectrogram& s, double strongest, std::size_t& highest)
{
    const std::size_t columns = s.centre.size(), bins = s.frequency.size();
    QImage cells(int(columns), int(bins), QImage::Format_RGB32);
    for (std::size_t c = 0; c < columns; ++c)
        for (std::size_t k = 0; k < bins; ++k) {
            const double db = strongest > 0 ? 20 * std::log10(s.at(c, k) / strongest) : floorDb;
            cells.setPixelColor(int(c), int(bins - 1 - k), heatColour(db));
            if (db > floorDb)
                highest = std::max(highest, k);
        }
    return cells;
}

// Where the cells lie in axis units, raised by lift: bin 0 and the highest
// bin reach half a bin beyond 0 and the highest frequency.
QRectF heatExtent(const Spectrogram& s, double lift)
{
    const double halfHop = 0.5 * s.hop * s.step, halfBin = 0.5 * s.frequency[1];
    return QRectF(QPointF(s.centre.front() - halfHop, lift - halfBin),
                  QPointF(s.centre.back() + halfHop, lift + s.frequency.back() + halfBin));
}

}  // namespace

std::unique_ptr<QChart> transmissionTraceChart(std::span<const TransmissionTracePoint> trace,
                                               const MeasuredCurve& measured)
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
    // to fit along the axes of a chart 250 pixels high. A measured trace is
    // drawn first, under the simulated one.
    double mLo = HUGE_VAL, mHi = -HUGE_VAL;
    if (!measured.empty()) {
        std::vector<double> mx, mPercent;
        thinnedCurve(measured, mx, mPercent);
        std::tie(mLo, mHi) = addCurve(*chart, x, t, mx, mPercent, mmPerUm, QStringLiteral("measured transmission"),
                                      QPen(Qt::gray, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        elongation.push_back(measured.elongation_um.front());  // for the axis range only
        elongation.push_back(measured.elongation_um.back());
    }
    auto [tLo, tHi] = addCurve(*chart, x, t, std::span(elongation).first(trace.size()), percent, mmPerUm,
                               measured.empty() ? QStringLiteral("transmission")
                                                : QStringLiteral("simulated transmission"),
                               QPen(taperBlue, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    tLo = std::min(tLo, mLo);
    tHi = std::max(tHi, mHi);
    const auto [rLo, rHi] =
        addCurve(*chart, x, r, std::span(elongation).first(trace.size()), waist, mmPerUm,
                 QStringLiteral("waist radius"),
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

namespace {

// The frequency axis of two stacked heat maps: the simulated beats on
// 0 .. top, the measured ones on top + gap .. 2 top + gap, each labelled
// with its own frequencies.
QCategoryAxis* stackedFrequencyAxis(double top, double gap)
{
    auto* probe = linearAxis(QString());  // its nice ticks for 0 .. top
    setLinearRange(*probe, 0, top);
    const double step = (probe->max() - probe->min()) / (probe->tickCount() - 1);
    delete probe;
    QCategoryAxis* axis = labelledAxis(QStringLiteral("beat [1/mm]: simulated | measured"));
    axis->setRange(0, 2 * top + gap);
    axis->setStartValue(0);
    for (const double lift : {0.0, top + gap})
        for (double f = 0; f <= top * (1 + 1e-9); f += step)
            axis->append(QString::fromStdString(significantNumber(f)) + (lift > 0 ? QStringLiteral(" ") : QString()),
                         lift + f);
    axis->setGridLineVisible(false);
    return axis;
}

// Beats of the simulated trace with the measured ones above them: one
// colour scale, one elongation axis, the same frequency span in each half.
std::unique_ptr<QChart> stackedSpectrogramChart(const Spectrogram& simulated, const MeasuredCurve& measured,
                                                double xLo, double xHi)
{
    const std::vector<Spectrogram> pieces = measuredSpectrograms(measured);
    double strongest = strongestCell(simulated);
    for (const Spectrogram& p : pieces)
        strongest = std::max(strongest, strongestCell(p));
    std::size_t highest = 0;
    QImage simulatedCells = heatCells(simulated, strongest, highest);
    double top = simulated.frequency[highest];
    std::vector<QImage> measuredCells;
    for (const Spectrogram& p : pieces) {
        std::size_t h = 0;
        measuredCells.push_back(heatCells(p, strongest, h));
        top = std::max(top, p.frequency[h]);
    }
    top = std::max(1.25 * top, simulated.frequency[std::min<std::size_t>(4, simulated.frequency.size() - 1)]);
    const double gap = 0.04 * top;

    QChart* chart = newChart(QStringLiteral("Beats of the transmission: measured and simulated"));
    QValueAxis* x = linearAxis(QStringLiteral("elongation [mm]"));
    x->setGridLineVisible(false);
    x->setMinorGridLineVisible(false);
    QCategoryAxis* y = stackedFrequencyAxis(top, gap);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    setLinearRange(*x, xLo, xHi);
    addColourKey(*chart, x, y);
    new HeatMapItem(*chart, *x, *y, std::move(simulatedCells), heatExtent(simulated, 0), {0, top});
    for (std::size_t i = 0; i < pieces.size(); ++i)
        new HeatMapItem(*chart, *x, *y, std::move(measuredCells[i]), heatExtent(pieces[i], top + gap),
                        {top + gap, 2 * top + gap});
    return std::unique_ptr<QChart>(chart);
}

}  // namespace

std::unique_ptr<QChart> transmissionSpectrogramChart(std::span<const TransmissionTracePoint> trace,
                                                     const MeasuredCurve& measured)
{
    std::vector<double> elongation, transmission;
    for (const TransmissionTracePoint& p : trace) {
        elongation.push_back(mmPerUm * p.elongation_um);
        transmission.push_back(p.transmission);
    }
    const Spectrogram s = spectrogram(elongation, transmission);  // throws for a bad trace
    if (!measured.empty())
        return stackedSpectrogramChart(
            s, measured, std::min(elongation.front(), mmPerUm * measured.elongation_um.front()),
            std::max(elongation.back(), mmPerUm * measured.elongation_um.back()));
    const double strongest = strongestCell(s);
    std::size_t highest = 0;  // the highest bin with a cell above the floor
    QImage cells = heatCells(s, strongest, highest);
    const std::size_t bins = s.frequency.size();
    const double nyquist = s.frequency.back();
    const QRectF extent = heatExtent(s, 0);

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

std::unique_ptr<QChart> beatsFitChart(std::span<const BeatRidgePoint> measured,
                                      std::span<const BeatRidgePoint> fitted)
{
    if (measured.empty())
        throw std::invalid_argument("beats plot: the measured trace has no beats");
    return beatsComparisonChart(measured, fitted, QStringLiteral("Beats: measured and fitted"),
                                QStringLiteral("fitted"));
}

std::unique_ptr<QChart> beatsComparisonChart(std::span<const BeatRidgePoint> measured,
                                             std::span<const BeatRidgePoint> other, const QString& title,
                                             const QString& otherName)
{
    if (measured.empty() && other.empty())
        throw std::invalid_argument("beats plot: neither trace has beats");
    QChart* chart = newChart(title);
    QValueAxis* x = linearAxis(QStringLiteral("elongation [mm]"));
    QValueAxis* y = linearAxis(QStringLiteral("beat frequency [1/mm]"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    std::vector<double> e, f;
    if (!measured.empty()) {
        auto* points = new QScatterSeries;
        points->setName(QStringLiteral("measured"));
        points->setMarkerSize(6);
        points->setColor(Qt::gray);
        points->setBorderColor(Qt::gray);
        for (const BeatRidgePoint& p : measured) {
            points->append(mmPerUm * p.elongation_um, p.frequency_per_mm);
            e.push_back(p.elongation_um);
            f.push_back(p.frequency_per_mm);
        }
        attach(*chart, points, x, y);
    }
    std::vector<double> fe, ff;
    for (const BeatRidgePoint& p : other) {
        fe.push_back(p.elongation_um);
        ff.push_back(p.frequency_per_mm);
    }
    addCurve(*chart, x, y, fe, ff, mmPerUm, otherName,
             QPen(taperBlue, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    e.insert(e.end(), fe.begin(), fe.end());
    f.insert(f.end(), ff.begin(), ff.end());
    const auto [eLo, eHi] = finiteRange(e);
    const auto [fLo, fHi] = finiteRange(f);
    setLinearRange(*x, mmPerUm * eLo, mmPerUm * eHi);
    setLinearRange(*y, std::min(0.0, fLo), fHi);
    return std::unique_ptr<QChart>(chart);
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
