#include "ProfilePainter.h"

#include <QLine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int window_size = 1000;     // logical units, both directions
constexpr double half_width = 500;    // the heat-zone centre
constexpr double centre_line = 500;
constexpr double r0_height = 450;     // a radius of r0, from the centre line

// Truncation toward zero, when the value has an int form.
bool toCoordinate(double v, int& out)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))  // also false for NaN
        return false;
    out = static_cast<int>(v);
    return true;
}

bool toLine(double x1, double y1, double x2, double y2, QLine& line)
{
    int ix1, iy1, ix2, iy2;
    if (!(toCoordinate(x1, ix1) && toCoordinate(y1, iy1) && toCoordinate(x2, ix2)
          && toCoordinate(y2, iy2)))
        return false;
    line = QLine(ix1, iy1, ix2, iy2);
    return true;
}

// Why lines are batched: the window stretches the square unevenly, and with
// antialiasing the raster engine then strokes every line through its general
// stroker; set-up per call was a third of a 65000-segment paint. Lines whose
// stroked outlines stay apart share no pixel, so stroking them as one path
// gives exactly the pixels of stroking them one by one, in the same order.
//
// The least gap, in logical units, between the bounding boxes of two lines'
// centre lines that keeps their outlines at least guard_px device pixels
// apart; invalid when the device mapping is not a plain scale (then every
// line is drawn on its own).
struct Separation {
    bool valid = false;
    double x = 0;
    double y = 0;
};

Separation separationOf(const QPainter& painter)
{
    constexpr double pen_reach = 1.0;  // half the default pen's width (or its square cap) on each line
    constexpr double guard_px = 2.0;   // antialiasing touches the pixels an outline crosses
    const QTransform t = painter.combinedTransform();
    const double sx = std::abs(t.m11());
    const double sy = std::abs(t.m22());
    if (t.type() > QTransform::TxScale || !(sx > 0 && sy > 0) || !std::isfinite(sx)
        || !std::isfinite(sy))
        return {};
    return {true, pen_reach + guard_px / sx, pen_reach + guard_px / sy};
}

// The four lines of one pair of neighbouring segments, in drawing order:
// upper left, upper right, lower left, lower right.
void drawGroup(QPainter& painter, const Separation& apart, double a0, double a1, double b0,
               double b1)
{
    constexpr double right = 2 * half_width;
    QLine lines[4];
    const bool valid[4] = {
        toLine(a0, centre_line - b0, a1, centre_line - b1, lines[0]),
        toLine(right - a0, centre_line - b0, right - a1, centre_line - b1, lines[1]),
        toLine(a0, centre_line + b0, a1, centre_line + b1, lines[2]),
        toLine(right - a0, centre_line + b0, right - a1, centre_line + b1, lines[3]),
    };
    if (apart.valid && valid[0] && valid[1] && valid[2] && valid[3]) {
        // Left lines against right lines, upper against lower (in int
        // arithmetic widened to double: the ints may span the whole range).
        const double leftEnd = std::max(lines[0].x1(), lines[0].x2());
        const double rightStart = std::min(lines[1].x1(), lines[1].x2());
        const double upperEnd = std::max(lines[0].y1(), lines[0].y2());
        const double lowerStart = std::min(lines[2].y1(), lines[2].y2());
        const bool apartX = rightStart - leftEnd > apart.x;
        const bool apartY = lowerStart - upperEnd > apart.y;
        if (apartX && apartY) {
            painter.drawLines(lines, 4);
            return;
        }
        if (apartX) {  // upper pair and lower pair each stay apart
            painter.drawLines(lines, 2);
            painter.drawLines(lines + 2, 2);
            return;
        }
    }
    for (int k = 0; k < 4; ++k)
        if (valid[k])
            painter.drawLine(lines[k]);
}

}  // namespace

void paintProfile(QPainter& painter, const Segment* profile, std::uint32_t n, double r0,
                  ProfileFigures& fig)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setWindow(0, 0, window_size, window_size);
    if (n == 0)
        return;
    computeProfileFigures(profile, n, r0, fig);
    const double sx = half_width / fig.fiber_length;
    const double sy = r0_height / r0;
    if (n == 1)
        return;
    const Separation apart = separationOf(painter);
    double x = 0;
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        const double a0 = sx * x;
        const double a1 = sx * (x + profile[i + 1].length);
        const double b0 = sy * profile[i].radius;
        const double b1 = sy * profile[i + 1].radius;
        drawGroup(painter, apart, a0, a1, b0, b1);
        x += profile[i + 1].length;
    }
}
