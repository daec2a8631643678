#include "ProfilePainter.h"

#include <QLine>
#include <QPainter>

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

void drawTruncated(QPainter& painter, double x1, double y1, double x2, double y2)
{
    int ix1, iy1, ix2, iy2;
    if (toCoordinate(x1, ix1) && toCoordinate(y1, iy1) && toCoordinate(x2, ix2)
        && toCoordinate(y2, iy2))
        painter.drawLine(QLine(ix1, iy1, ix2, iy2));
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
    const double right = 2 * half_width;
    double x = 0;
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        const double a0 = sx * x;
        const double a1 = sx * (x + profile[i + 1].length);
        const double b0 = sy * profile[i].radius;
        const double b1 = sy * profile[i + 1].radius;
        drawTruncated(painter, a0, centre_line - b0, a1, centre_line - b1);
        drawTruncated(painter, right - a0, centre_line - b0, right - a1, centre_line - b1);
        drawTruncated(painter, a0, centre_line + b0, a1, centre_line + b1);
        drawTruncated(painter, right - a0, centre_line + b0, right - a1, centre_line + b1);
        x += profile[i + 1].length;
    }
}
