#pragma once

#include "sim/Segment.h"

#include <QPainter>
#include <QPen>

#include <cstddef>
#include <vector>

using namespace taper;

// The mirrored outline drawn the plain way, one draw call per line, with the
// given pen: the reference that the batched painting is compared with, pixel
// by pixel in the painting's test (with the outline's pen) and side by side
// in the paint benchmark (with Qt's default pen, QPen(), as the outline was
// drawn before it had a pen of its own).
inline void drawOutlineOneByOne(QPainter& painter, const std::vector<Segment>& p, double r0,
                                const QPen& pen)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setWindow(0, 0, 1000, 1000);
    painter.setPen(pen);
    double fiberLength = 0;
    for (std::size_t i = 1; i < p.size(); ++i)
        fiberLength += p[i].length;
    const double sx = 500 / fiberLength;
    const double sy = 450 / r0;
    double x = 0;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const double a0 = sx * x, a1 = sx * (x + p[i + 1].length);
        const double b0 = sy * p[i].radius, b1 = sy * p[i + 1].radius;
        painter.drawLine(int(a0), int(500 - b0), int(a1), int(500 - b1));
        painter.drawLine(int(1000 - a0), int(500 - b0), int(1000 - a1), int(500 - b1));
        painter.drawLine(int(a0), int(500 + b0), int(a1), int(500 + b1));
        painter.drawLine(int(1000 - a0), int(500 + b0), int(1000 - a1), int(500 + b1));
        x += p[i + 1].length;
    }
}
