// The profile painting on its own: the lines it hands to the paint engine
// (recorded by an engine that logs every primitive), the pen it draws them
// with, and that handing many lines to the engine at once leaves every pixel
// as drawing them one by one would.

#include "OneByOneOutline.h"
#include "sim/ProfileFigures.h"
#include "paint/ProfilePainter.h"
#include "RecordingDevice.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <vector>

using namespace taper;

using Lines = std::vector<QLine>;
using Profile = std::vector<Segment>;

namespace {

ProfileFigures figuresOf(const Profile& profile, double r0)
{
    ProfileFigures fig;
    computeProfileFigures(profile.data(), std::uint32_t(profile.size()), r0, fig);
    return fig;
}

void paint(QPaintDevice& device, const Profile& profile, double r0)
{
    QPainter painter(&device);
    paintProfile(painter, profile.data(), std::uint32_t(profile.size()), r0, figuresOf(profile, r0));
}

bool isCosmeticHairline(const QPen& pen)
{
    return pen.isCosmetic() && pen.widthF() == 0 && pen.style() == Qt::SolidLine
           && pen.color() == QColor(Qt::black);
}

// Rows of column x that the drawing touched (not white).
int touchedRows(const QImage& image, int x)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        rows += image.pixel(x, y) != qRgb(255, 255, 255);
    return rows;
}

}  // namespace

class PaintTest : public QObject {
    Q_OBJECT

private slots:
    void flatProfileDrawsTwoStraightLines();
    void fewerThanTwoSegmentsDrawNothing();
    void outlineStaysOnePixelWide_data();
    void outlineStaysOnePixelWide();
    void batchedLinesKeepPixels_data();
    void batchedLinesKeepPixels();
};

void PaintTest::flatProfileDrawsTwoStraightLines()
{
    const double r0 = 62.5;
    Profile profile;
    for (int i = 0; i < 40; ++i)
        profile.push_back({r0, 1.0 + i % 7, 295});
    RecordingDevice device(700, 300);
    paint(device, profile, r0);

    const RecordingEngine& e = device.engine;
    const Lines& lines = e.lines;
    QCOMPARE(int(lines.size()), 4 * 39);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const QLine& l = lines[k];
        const int y = k % 4 < 2 ? 50 : 950;  // upper pair, then lower pair
        const bool left = k % 2 == 0;
        QCOMPARE(l.y1(), y);
        QCOMPARE(l.y2(), y);
        QVERIFY(left ? l.x1() <= l.x2() && l.x2() <= 500 : l.x1() >= l.x2() && l.x2() >= 500);
        if (k >= 4)  // each piece continues where the previous one ended
            QCOMPARE(l.x1(), lines[k - 4].x2());
    }
    QCOMPARE(lines.front().x1(), 0);
    QCOMPARE(lines[1].x1(), 1000);
    QCOMPARE(lines[lines.size() - 4].x2(), 500);
    QCOMPARE(lines[lines.size() - 3].x2(), 500);
    QCOMPARE(e.window, QRect(0, 0, 1000, 1000));
    QVERIFY(e.antialiased);
    QVERIFY(isCosmeticHairline(e.pen));
    QCOMPARE(e.floatLines, 0);
    QCOMPARE(e.otherPrimitives, 0);
}

void PaintTest::fewerThanTwoSegmentsDrawNothing()
{
    for (const Profile& profile : {Profile{}, Profile{{40, 5, 295}}}) {
        RecordingDevice device(200, 100);
        paint(device, profile, 100);
        QVERIFY(device.engine.lines.empty());
        QCOMPARE(device.engine.otherPrimitives, 0);
    }
}

void PaintTest::outlineStaysOnePixelWide_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("pixelRatio");

    QTest::newRow("view cell") << QSize(556, 297) << qreal(1);
    QTest::newRow("tall, 3 px per unit") << QSize(200, 3000) << qreal(1);
    QTest::newRow("wide and tall") << QSize(2400, 2000) << qreal(1);
    QTest::newRow("pixel ratio 2") << QSize(1200, 1600) << qreal(2);
}

void PaintTest::outlineStaysOnePixelWide()
{
    QFETCH(QSize, size);
    QFETCH(qreal, pixelRatio);

    // A flat profile: two horizontal lines, at 50 and 950 of 1000 units. A
    // line one device pixel wide covers at most two rows of a column (one
    // when it lies on a pixel's centre); a pen that scaled with the window
    // would cover size.height() / 1000 rows and more.
    const double r0 = 62.5;
    Profile profile;
    for (int i = 0; i < 20; ++i)
        profile.push_back({r0, 1.0, 295});
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    paint(image, profile, r0);
    for (const int x : {size.width() / 7, size.width() / 3, size.width() * 4 / 5}) {
        const int rows = touchedRows(image, x);
        QVERIFY2(rows >= 2 && rows <= 4,
                 qPrintable(QStringLiteral("column %1: %2 rows").arg(x).arg(rows)));
    }
}

void PaintTest::batchedLinesKeepPixels_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("neck");  // narrows to almost nothing away from the centre
    QTest::addColumn<qreal>("pixelRatio");

    QTest::newRow("view cell") << QSize(556, 297) << false << qreal(1);
    QTest::newRow("wide view") << QSize(950, 400) << false << qreal(1);
    QTest::newRow("tall view") << QSize(300, 900) << false << qreal(1);
    QTest::newRow("tiny view") << QSize(40, 25) << false << qreal(1);
    QTest::newRow("neck off the centre") << QSize(556, 297) << true << qreal(1);
    QTest::newRow("pixel ratio 2") << QSize(1112, 594) << false << qreal(2);
}

void PaintTest::batchedLinesKeepPixels()
{
    QFETCH(QSize, size);
    QFETCH(bool, neck);
    QFETCH(qreal, pixelRatio);

    // Lengths growing with the distance from the centre, as a fresh fiber is
    // laid out, so that many lines crowd into the middle and overlap there.
    const int n = 3000;
    const double r0 = 62.5;
    // A neck where the upper and lower lines touch, at about a third of
    // the way to the centre (where left and right lines stay apart).
    Profile profile(n);
    for (int i = 0; i < n; ++i) {
        const double rank = n - i;
        const double u = double(i) / (n - 1);
        const double radius = neck ? r0 * (1 - 0.9999 * std::exp(-std::pow((u - 0.3) / 0.05, 2)))
                                   : r0 * (1 - 0.65 / (1 + std::exp(-(u - 0.55) * 14)));
        profile[i] = {radius, 1e-6 * rank * rank, 295};
    }

    QImage batched(size, QImage::Format_ARGB32_Premultiplied);
    batched.setDevicePixelRatio(pixelRatio);
    batched.fill(Qt::white);
    QImage oneByOne = batched;
    paint(batched, profile, r0);
    {
        QPainter painter(&oneByOne);
        drawOutlineOneByOne(painter, profile, r0, profileOutlinePen());
    }
    QCOMPARE(batched, oneByOne);
    QImage blank(size, QImage::Format_ARGB32_Premultiplied);
    blank.setDevicePixelRatio(pixelRatio);
    blank.fill(Qt::white);
    QVERIFY(batched != blank);  // something drawn
}

QTEST_MAIN(PaintTest)
#include "paint_test.moc"
