// Plots written to files: the asked size and format, the curves' colours in
// the picture, what log axes leave out, and errors that name the file.
#include "plot/AdiabaticityPlot.h"
#include "plot/ChartStyle.h"
#include "plot/FitPlot.h"
#include "plot/ProfilePlot.h"
#include "plot/TransmissionPlot.h"

#include <QChart>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace taper;

using namespace chartStyle;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A taper from 62.5 um down to a 2 um waist with angle 0.1 r mrad, under a
// limit that dips like the core-cladding transition; zeros at both flat ends
// and a NaN and a negative angle in the middle, which log axes cannot show.
AdiabaticityReport syntheticReport(double factor)
{
    AdiabaticityReport rep;
    rep.summary.factor = factor;
    const int n = 400;
    for (int i = 0; i < n; ++i) {
        SegmentAdiabaticity s;
        s.index = i + 1;
        s.radius_um = 62.5 * std::pow(2 / 62.5, i / (n - 1.0));
        s.z_um = 20.0 * i;
        s.angle_mrad = (i < 10 || i > n - 10) ? 0 : 0.1 * s.radius_um;
        if (i == 200)
            s.angle_mrad = nan;
        if (i == 250)
            s.angle_mrad = -1;
        s.slope_mrad = 1.2 * s.angle_mrad;
        s.limit_mrad = 2 * s.radius_um * (1 + 4 * std::pow(std::log(s.radius_um / 20), 2)) / 5;
        s.ratio = std::fabs(s.angle_mrad) / s.limit_mrad;
        rep.segments.push_back(s);
    }
    return rep;
}

struct Profile {
    std::vector<double> z, r, t;
};

Profile syntheticProfile()
{
    Profile p;
    for (int i = 0; i < 300; ++i) {
        const double z = 50.0 * i;
        p.z.push_back(z);
        p.r.push_back(z < 5000 ? 62.5 : 62.5 * std::exp(-(z - 5000) / 6000));
        p.t.push_back(z < 8000 ? 300 : 1900);
    }
    return p;
}

// A pull of 30 mm: the waist thins from 62.5 um, the transmission stays at
// 100 % until the modes beat from 15 mm on; one row is not finite.
std::vector<TransmissionTracePoint> syntheticTrace()
{
    std::vector<TransmissionTracePoint> trace;
    for (int i = 0; i < 500; ++i) {
        TransmissionTracePoint p;
        p.pass = std::uint64_t(i + 1);
        p.elongation_um = 60.0 * i;
        p.extrusion_um = 0.8 * p.elongation_um;
        p.waist_radius_um = 62.5 * std::exp(-p.elongation_um / 20000);
        const double e_mm = p.elongation_um / 1000;
        p.transmission = e_mm < 15 ? 1 : 1 - 0.2 * (1 - std::cos(2.0 * (e_mm - 15)));
        p.loss_db = -10 * std::log10(p.transmission);
        trace.push_back(p);
    }
    trace[300].transmission = nan;
    return trace;
}

using Plotter = std::function<QString(const QString& path, QSize size)>;

Plotter plotterFor(const QString& kind)
{
    if (kind == QLatin1String("adiabaticity"))
        return [](const QString& path, QSize size) {
            return plotAdiabaticity(syntheticReport(0.5), path, {ModeModel::scalar, true}, size);
        };
    if (kind == QLatin1String("profile"))
        return [](const QString& path, QSize size) {
            const Profile p = syntheticProfile();
            return plotProfile(p.z, p.r, p.t, path, size);
        };
    if (kind == QLatin1String("transmission"))
        return [](const QString& path, QSize size) {
            return plotTransmissionTrace(syntheticTrace(), path, size);
        };
    return [](const QString& path, QSize size) {
        const Profile p = syntheticProfile();
        std::vector<double> tz, tr, fz(p.z.size());
        for (std::size_t i = 0; i < p.z.size(); ++i)
            fz[i] = p.z[i] - p.z.back();
        for (std::size_t i = 0; i < p.z.size(); i += 20) {
            tz.push_back(fz[i]);
            tr.push_back(p.r[i] + 1.5);
        }
        return plotFit(tz, tr, fz, p.r, path, size);
    };
}

// Pixels within a few levels of the colour: the cores of lines and marker
// rims are painted in it exactly, their antialiased edges are not.
int pixelsNear(const QImage& image, QColor c)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            n += std::abs(p.red() - c.red()) <= 24 && std::abs(p.green() - c.green()) <= 24
                 && std::abs(p.blue() - c.blue()) <= 24;
        }
    return n;
}

}  // namespace

class PlotTest : public QObject {
    Q_OBJECT

private slots:
    void writesPictures_data();
    void writesPictures();
    void logAxesLeaveOutWhatTheyCannotShow();
    void transmissionTraceFitsANarrowDock();
    void logScaleTicks_data();
    void logScaleTicks();
    void errorsNameTheFile_data();
    void errorsNameTheFile();

private:
    QTemporaryDir dir;
};

void PlotTest::writesPictures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QColor>("first");
    QTest::addColumn<QColor>("second");
    for (const char* suffix : {"png", "svg"}) {
        QTest::addRow("adiabaticity %s", suffix) << "adiabaticity" << suffix << taperBlue << limitRed;
        QTest::addRow("profile %s", suffix) << "profile" << suffix << taperBlue << warmOrange;
        QTest::addRow("fit %s", suffix) << "fit" << suffix << taperBlue << limitRed;
        QTest::addRow("transmission %s", suffix)
            << "transmission" << suffix << taperBlue << warmOrange;
    }
}

void PlotTest::writesPictures()
{
    QFETCH(QString, kind);
    QFETCH(QString, suffix);
    QFETCH(QColor, first);
    QFETCH(QColor, second);
    const QSize size(820, 560);
    const QString path = dir.filePath(kind + QLatin1Char('.') + suffix);
    QCOMPARE(plotterFor(kind)(path, size), QString());

    if (suffix == QLatin1String("png")) {
        const QImage image(path);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), size);
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white));
        QVERIFY2(pixelsNear(image, first) > 100, qPrintable(first.name()));
        QVERIFY2(pixelsNear(image, second) > 100, qPrintable(second.name()));
        return;
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray svg = file.readAll();
    QXmlStreamReader xml(svg);
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    QCOMPARE(xml.name(), QLatin1String("svg"));
    QCOMPARE(xml.attributes().value(QLatin1String("width")), QString::number(size.width()));
    QCOMPARE(xml.attributes().value(QLatin1String("height")), QString::number(size.height()));
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(svg.contains(first.name().toLatin1()));
    QVERIFY(svg.contains(second.name().toLatin1()));
}

// Zeros, negative and NaN angles are gaps: the taper curve falls into runs
// (flat start, two cuts in the middle, flat waist: three runs), every point
// drawn is finite, and only the first run has a legend entry. The F curve is
// there only when F differs from 1.
void PlotTest::logAxesLeaveOutWhatTheyCannotShow()
{
    for (double factor : {1.0, 0.5}) {
        const std::unique_ptr<QChart> chart = adiabaticityChart(syntheticReport(factor));
        // Legend markers show only once the chart has been laid out.
        QCOMPARE(saveChart(*chart, dir.filePath(QStringLiteral("gaps.png"))), QString());
        int taperRuns = 0, taperEntries = 0, fastRuns = 0;
        for (QAbstractSeries* s : chart->series()) {
            auto* line = qobject_cast<QXYSeries*>(s);
            QVERIFY(line);
            for (const QPointF& p : line->points())
                QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
            const bool entry = !chart->legend()->markers(s).isEmpty()
                               && chart->legend()->markers(s).front()->isVisible();
            if (s->name() == QLatin1String("taper (smoothed)")) {
                ++taperRuns;
                taperEntries += entry;
                QVERIFY(line->count() > 10);
            }
            if (s->name().startsWith(QStringLiteral("F × limit"))) {
                ++fastRuns;
                QVERIFY(s->name().contains(QLatin1String("0.5")));
                QCOMPARE(line->pen().style(), Qt::DashLine);
            }
        }
        QCOMPARE(taperRuns, 3);
        QCOMPARE(taperEntries, 1);
        QCOMPARE(fastRuns, factor == 1 ? 0 : 1);
    }
}

// The window shows the trace in a dock about 350 pixels wide: every axis
// title fits along its axis (Qt Charts cuts a longer one short with "..."),
// both legend entries show, and the NaN row splits the transmission curve.
// An empty trace is refused, and the error names the file.
void PlotTest::transmissionTraceFitsANarrowDock()
{
    const std::vector<TransmissionTracePoint> trace = syntheticTrace();
    const std::unique_ptr<QChart> chart = transmissionTraceChart(trace);
    QCOMPARE(saveChart(*chart, dir.filePath(QStringLiteral("narrow.png")), QSize(350, 260)),
             QString());
    const QRectF area = chart->plotArea();
    QCOMPARE(chart->axes().size(), 3);
    for (QAbstractAxis* axis : chart->axes()) {
        const bool vertical = axis->orientation() == Qt::Vertical;
        const int needed = QFontMetrics(axis->titleFont()).horizontalAdvance(axis->titleText());
        QVERIFY2(needed <= (vertical ? area.height() : area.width()), qPrintable(axis->titleText()));
    }
    int entries = 0, transmissionRuns = 0;
    for (QAbstractSeries* s : chart->series()) {
        for (QLegendMarker* marker : chart->legend()->markers(s))
            entries += marker->isVisible();
        transmissionRuns += s->name() == QLatin1String("transmission");
    }
    QCOMPARE(entries, 2);
    QCOMPARE(transmissionRuns, 2);

    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, transmissionTraceChart({}));
    const QString path = dir.filePath(QStringLiteral("empty.png"));
    const QString error = plotTransmissionTrace({}, path);
    QVERIFY2(error.contains(QLatin1Char('\'') + path + QLatin1Char('\'')), qPrintable(error));
    QVERIFY(!QFile::exists(path));
}

void PlotTest::logScaleTicks_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<QList<double>>("labelled");
    QTest::addColumn<int>("minorCount");
    // Under 30: every digit; 30 to 1000: 1, 2, 5; more: powers of ten.
    QTest::newRow("one taper, 38 to 63 um") << 38.2 << 63.0 << QList<double>{30, 40, 50, 60, 70} << 0;
    QTest::newRow("to a nanofiber") << 0.23 << 63.0 << QList<double>{0.2, 0.5, 1, 2, 5, 10, 20, 50, 100}
                                    << 18;
    QTest::newRow("five decades") << 0.012 << 480.0 << QList<double>{0.01, 0.1, 1, 10, 100, 1000} << 40;
    QTest::newRow("ends on ticks") << 1.0 << 10.0 << QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << 0;
    QTest::newRow("a single value") << 5.0 << 5.0 << QList<double>{5, 6} << 0;
}

void PlotTest::logScaleTicks()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(QList<double>, labelled);
    QFETCH(int, minorCount);
    const LogScale s = logScale(lo, hi);
    QCOMPARE(s.labelled.size(), std::size_t(labelled.size()));
    for (int i = 0; i < labelled.size(); ++i)
        QVERIFY2(std::fabs(s.labelled[i] / labelled[i] - 1) < 1e-12,
                 qPrintable(QString::number(s.labelled[i])));
    QCOMPARE(s.lo, s.labelled.front());
    QCOMPARE(s.hi, s.labelled.back());
    QCOMPARE(int(s.minor.size()), minorCount);
}

void PlotTest::errorsNameTheFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("mismatched");
    const QString missing = dir.filePath(QStringLiteral("no-such-dir/plot.png"));
    QTest::newRow("directory missing") << missing << QString() << defaultPlotSize << false;
    QTest::newRow("unknown format") << dir.filePath(QStringLiteral("plot.jpg")) << ".png or .svg"
                                    << defaultPlotSize << false;
    QTest::newRow("too small") << dir.filePath(QStringLiteral("small.svg")) << "100x700"
                               << QSize(100, 700) << false;
    QTest::newRow("lists differ") << dir.filePath(QStringLiteral("short.png")) << "differ in size"
                                  << defaultPlotSize << true;
}

void PlotTest::errorsNameTheFile()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QFETCH(QSize, size);
    QFETCH(bool, mismatched);
    Profile p = syntheticProfile();
    if (mismatched)
        p.t.pop_back();
    const QString error = plotProfile(p.z, p.r, p.t, path, size);
    QVERIFY2(error.contains(QLatin1Char('\'') + path + QLatin1Char('\'')), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(!error.contains(QLatin1Char('\n')));
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(PlotTest)
#include "plot_test.moc"
