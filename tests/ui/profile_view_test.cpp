// The profile view: the figures a snapshot carries for its profile and r0,
// and the lines the view draws from it (recorded by a paint engine that logs
// every primitive). The painting on its own is tested in tests/paint.

#include "RecordingDevice.h"
#include "sim/ProfileExchange.h"
#include "ui/RenderArea.h"

#include <QPainter>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

using namespace taper;

namespace {

using Lines = std::vector<QLine>;
using Profile = std::vector<Segment>;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// NaN matches NaN: the figures of a snapshot without segments are unknown.
bool close(double actual, double expected)
{
    if (std::isnan(expected))
        return std::isnan(actual);
    return std::abs(actual - expected) <= 1e-9 * std::max(1.0, std::abs(expected));
}

SnapshotPtr snapshotOf(const std::vector<Segment>& profile, double r0)
{
    auto s = std::make_shared<ProfileSnapshot>();
    s->fiber = profile;
    s->parameters.segments = std::uint32_t(profile.size());
    s->parameters.r0 = r0;
    s->updateFigures();
    return s;
}

}  // namespace

Q_DECLARE_METATYPE(Profile)
Q_DECLARE_METATYPE(Lines)

class ProfileViewTest : public QObject {
    Q_OBJECT

private slots:
    void figuresAndLines_data();
    void figuresAndLines();
    void paintsNothingWithoutSnapshot();
    void stretchedViewKeepsLogicalDrawing();
};

void ProfileViewTest::figuresAndLines_data()
{
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<double>("r0");
    QTest::addColumn<double>("fiberLength");
    QTest::addColumn<double>("taperLength");
    QTest::addColumn<double>("waistDiameter");
    QTest::addColumn<double>("steepestAngle");
    QTest::addColumn<Lines>("lines");  // checked when not empty
    QTest::addColumn<int>("lineCount");

    // n = 0: nothing drawn, the figures unknown.
    QTest::newRow("n=0") << Profile{} << 100.0 << notANumber << notANumber << notANumber << notANumber
                         << Lines{} << 0;
    // n = 1: nothing drawn; no segment after 0, so only r0 counts.
    QTest::newRow("n=1") << Profile{Segment{40, 5, 295}} << 100.0 << 0.0 << 0.0 << 200.0 << 0.0
                         << Lines{} << 0;
    // n = 2: sx = 500 / 4, sy = 450 / 100; segment 0's length (7) never counts.
    QTest::newRow("n=2")
        << Profile{{100, 7, 295}, {50, 4, 295}} << 100.0 << 4.0 << 8.0 << 100.0 << 1000.0 * 50 / 4
        << Lines{{0, 50, 500, 275}, {1000, 50, 500, 275}, {0, 950, 500, 725}, {1000, 950, 500, 725}}
        << 4;
    // sx = 500 / (10.4 + 489.6) = 1, so the second group starts at x = 10.4:
    // 10 on the left, 989 (not 1000 - 10 = 990) on the right.
    QTest::newRow("truncation after mirroring")
        << Profile{{100, 123, 295}, {80, 10.4, 295}, {50, 489.6, 295}} << 100.0 << 500.0 << 1000.0
        << 100.0 << 1000.0 * 20 / 10.4
        << Lines{{0, 50, 10, 140},    {1000, 50, 989, 140}, {0, 950, 10, 860},   {1000, 950, 989, 860},
                 {10, 140, 500, 275}, {989, 140, 500, 275}, {10, 860, 500, 725}, {989, 860, 500, 725}}
        << 8;
    // A radius of exactly 0.99999 r0 is not thinned; the next smaller one is.
    const double threshold = 0.99999 * 100.0;
    const double below = std::nextafter(threshold, 0.0);
    QTest::newRow("thinning threshold")
        << Profile{{100, 1, 295}, {threshold, 2, 295}, {below, 3, 295}} << 100.0 << 5.0 << 6.0
        << 2 * below << 1000.0 * (100 - threshold) / 2 << Lines{} << 8;
    // A radius that only grows has no steepest fall; segment 0's radius
    // takes part only in the first slope, never in the minimum.
    QTest::newRow("growing radius") << Profile{{50, 1, 295}, {60, 2, 295}, {70, 3, 295}} << 100.0 << 5.0
                                    << 10.0 << 120.0 << 0.0 << Lines{} << 8;
    // A NaN radius never becomes the minimum, never counts as thinned and
    // never gives the steepest slope.
    QTest::newRow("NaN radius") << Profile{{100, 1, 295}, {notANumber, 2, 295}, {90, 3, 295}} << 100.0
                                << 5.0 << 6.0 << 180.0 << 0.0 << Lines{} << 0;
}

void ProfileViewTest::figuresAndLines()
{
    QFETCH(Profile, profile);
    QFETCH(double, r0);
    QFETCH(double, fiberLength);
    QFETCH(double, taperLength);
    QFETCH(double, waistDiameter);
    QFETCH(double, steepestAngle);
    QFETCH(Lines, lines);
    QFETCH(int, lineCount);

    const SnapshotPtr snapshot = snapshotOf(profile, r0);
    const ProfileFigures& f = snapshot->figures;
    QVERIFY2(close(f.fiber_length, fiberLength), qPrintable(QString::number(f.fiber_length)));
    QVERIFY2(close(f.taper_length, taperLength), qPrintable(QString::number(f.taper_length)));
    QVERIFY2(close(f.waist_diameter, waistDiameter), qPrintable(QString::number(f.waist_diameter)));
    QVERIFY2(close(f.steepest_angle, steepestAngle), qPrintable(QString::number(f.steepest_angle)));

    RenderArea view;
    view.resize(556, 297);
    view.setSnapshot(snapshot);
    RecordingDevice device(556, 297);
    view.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    const RecordingEngine& e = device.engine;
    QCOMPARE(int(e.lines.size()), lineCount);
    if (!lines.empty())
        QCOMPARE(e.lines, lines);
    QCOMPARE(e.floatLines, 0);
    QCOMPARE(e.otherPrimitives, 0);
}

void ProfileViewTest::paintsNothingWithoutSnapshot()
{
    RenderArea view;
    view.resize(200, 100);
    QVERIFY(!view.snapshot());
    RecordingDevice device(200, 100);
    view.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    QVERIFY(device.engine.lines.empty());
    QCOMPARE(device.engine.otherPrimitives, 0);
}

void ProfileViewTest::stretchedViewKeepsLogicalDrawing()
{
    // The logical 1000 x 1000 window covers the whole view whatever its
    // shape; the same lines reach the engine for a square and a wide view.
    const SnapshotPtr snapshot =
        snapshotOf({{100, 7, 295}, {80, 3, 295}, {50, 4, 295}, {45, 5, 295}}, 100);

    Lines previous;
    for (const QSize size : {QSize(300, 300), QSize(600, 300), QSize(37, 911)}) {
        RenderArea view;
        view.resize(size);
        view.setSnapshot(snapshot);
        RecordingDevice device(size.width(), size.height());
        view.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
        const RecordingEngine& e = device.engine;
        QCOMPARE(e.window, QRect(0, 0, 1000, 1000));
        QCOMPARE(e.viewport, QRect(QPoint(0, 0), size));
        QVERIFY(e.antialiased);
        // One device pixel wide whatever the view's size: a cosmetic pen.
        QVERIFY(e.pen.isCosmetic());
        QCOMPARE(e.pen.widthF(), 0.0);
        QCOMPARE(int(e.lines.size()), 12);
        if (!previous.empty())
            QCOMPARE(e.lines, previous);
        previous = e.lines;
    }
}

QTEST_MAIN(ProfileViewTest)
#include "profile_view_test.moc"
