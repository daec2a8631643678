#include "paint/ProfilePainter.h"

#include <QLine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace taper {

namespace {

constexpr int window_size = 1000;   // logical units, both directions
constexpr double half_width = 500;  // the heat-zone centre
constexpr double centre_line = 500;
constexpr double r0_height = 450;  // a radius of r0, from the centre line

// Lines handed to the paint engine per call. A cosmetic pen's lines are
// drawn by the raster engine's cosmetic stroker one after another, each on
// its own, whether they come in one call or in many: batching gives the
// pixels of one call per line (tests/paint checks it) and saves the set-up of
// painter and stroker per call. The buffer keeps a paint free of allocation.
constexpr int batch_lines = 1024;

// Truncation toward zero, when the value has an int form.
bool toCoordinate(double v, int& out)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))  // also false for NaN
        return false;
    out = static_cast<int>(v);
    return true;
}

// The four truncated coordinates of one end of a pair of neighbouring
// segments: left and mirrored right x, upper and lower y. valid says which
// have an int form.
struct End {
    int left, right, upper, lower;
    bool validLeft, validRight, validUpper, validLower;
};

End endAt(double a, double b)
{
    constexpr double right = 2 * half_width;
    End e{};
    e.validLeft = toCoordinate(a, e.left);
    e.validRight = toCoordinate(right - a, e.right);
    e.validUpper = toCoordinate(centre_line - b, e.upper);
    e.validLower = toCoordinate(centre_line + b, e.lower);
    return e;
}

// Collects lines in drawing order and hands them to the painter in batches.
class LineBatch {
public:
    explicit LineBatch(QPainter& p) : painter(p) { }
    ~LineBatch() { flush(); }
    LineBatch(const LineBatch&) = delete;
    LineBatch& operator=(const LineBatch&) = delete;

    // The line from (x1, y1) to (x2, y2), when valid (all four have an int
    // form). At most four lines between two calls of makeRoom().
    void add(int x1, int y1, int x2, int y2, bool valid)
    {
        lines[count] = QLine(x1, y1, x2, y2);
        count += valid;
    }

    // Room for the four lines of the next pair of segments.
    void makeRoom()
    {
        if (count > batch_lines - 4)
            flush();
    }

    void flush()
    {
        if (count > 0)
            painter.drawLines(lines, count);
        count = 0;
    }

private:
    QPainter& painter;
    QLine lines[batch_lines];
    int count = 0;
};

}  // namespace

QPen profileOutlinePen()
{
    // Width 0 is Qt's cosmetic pen: one device pixel at any scale. The
    // toolkit's default pen (width 1 in logical units) would grow with the
    // window's 1000 x 1000 mapping, unevenly in the two directions.
    QPen pen(Qt::black, 0);
    pen.setCosmetic(true);
    return pen;
}

void paintProfile(QPainter& painter, const Segment* profile, std::uint32_t n, double r0,
                  const ProfileFigures& figures)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setWindow(0, 0, window_size, window_size);
    painter.setPen(profileOutlinePen());
    if (n < 2)
        return;
    const double sx = half_width / figures.fiber_length;
    const double sy = r0_height / r0;
    LineBatch batch(painter);
    // Each end is converted once: the far end of one pair of segments is the
    // near end of the next, computed from the same doubles in the same way.
    double x = 0;
    End from = endAt(sx * x, sy * profile[0].radius);
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        x += profile[i + 1].length;
        const End to = endAt(sx * x, sy * profile[i + 1].radius);
        const bool left = from.validLeft && to.validLeft;
        const bool right = from.validRight && to.validRight;
        const bool upper = from.validUpper && to.validUpper;
        const bool lower = from.validLower && to.validLower;
        batch.makeRoom();
        batch.add(from.left, from.upper, to.left, to.upper, left && upper);
        batch.add(from.right, from.upper, to.right, to.upper, right && upper);
        batch.add(from.left, from.lower, to.left, to.lower, left && lower);
        batch.add(from.right, from.lower, to.right, to.lower, right && lower);
        from = to;
    }
}

void paintTargetPoints(QPainter& painter, const std::vector<double>& z_um,
                       const std::vector<double>& radius_um, double r0, const ProfileFigures& figures,
                       const QColor& markerColor, int markerSize)
{
    // The outline's logical window, mapped to device pixels here, so that
    // the crosses keep their size in pixels whatever the stretch.
    painter.save();
    painter.setWindow(0, 0, window_size, window_size);
    const QTransform toDevice = painter.combinedTransform();
    painter.resetTransform();
    QPen pen(markerColor, 0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    const double sx = half_width / figures.fiber_length;
    const double sy = r0_height / r0;
    const double arm = markerSize / 2.0;
    const std::size_t n = std::min(z_um.size(), radius_um.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = sx * z_um[i];
        const double dy = sy * radius_um[i];
        if (!std::isfinite(dx) || !std::isfinite(dy))
            continue;
        for (const double x : {half_width - dx, half_width + dx})
            for (const double y : {centre_line - dy, centre_line + dy}) {
                const QPointF c = toDevice.map(QPointF(x, y));
                painter.drawLine(QPointF(c.x() - arm, c.y() - arm), QPointF(c.x() + arm, c.y() + arm));
                painter.drawLine(QPointF(c.x() - arm, c.y() + arm), QPointF(c.x() + arm, c.y() - arm));
            }
    }
    painter.restore();
}

}  // namespace taper
