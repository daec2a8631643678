#include "RenderArea.h"

#include "ProfileExchange.h"
#include "ProfilePainter.h"

#include <QPainter>
#include <QtDebug>

RenderArea::RenderArea(QWidget *parent)
    : QWidget(parent)
{
    // No automatic background: whatever lies beneath (the form's empty
    // graphics view) shows through between the lines.
    setBackgroundRole(QPalette::Base);
}

void RenderArea::paintEvent(QPaintEvent * /* event */)
{
    QPainter painter(this);
    if (!profile)
        return;
    const ProfileSnapshot &snapshot = profile->latest();
    const std::uint32_t n = segment_count;
    if (n > profile->capacity()) {
        qWarning("RenderArea: segment_count %u exceeds the profile capacity of %u segments;"
                 " nothing drawn",
                 n, profile->capacity());
        return;
    }
    ProfileFigures figures{fiber_length, taper_length, waist_diameter, steepest_angle};
    paintProfile(painter, snapshot.fiber.get(), n, r0, figures);
    fiber_length = figures.fiber_length;
    taper_length = figures.taper_length;
    waist_diameter = figures.waist_diameter;
    steepest_angle = figures.steepest_angle;
}
