#include "ui/RenderArea.h"

#include "sim/ProfileExchange.h"
#include "paint/ProfilePainter.h"

#include <QPainter>
#include <QtDebug>

namespace taper {

RenderArea::RenderArea(QWidget* parent) : QWidget(parent)
{
    // No automatic background: whatever lies beneath (the form's empty
    // graphics view) shows through between the lines.
    setBackgroundRole(QPalette::Base);
}

namespace {

// segment_count within the exchange's capacity: reading beyond it would
// leave the buffer, so a larger count draws nothing and says why.
bool countFits(const ProfileExchange& exchange, std::uint32_t n)
{
    if (n <= exchange.capacity())
        return true;
    qWarning("RenderArea: segment_count %u exceeds the profile capacity of %u segments;"
             " nothing drawn",
             n, exchange.capacity());
    return false;
}

}  // namespace

void RenderArea::paintEvent(QPaintEvent* /* event */)
{
    QPainter painter(this);
    if (!profile || !countFits(*profile, segment_count))
        return;
    const Segment* fiber = profile->latest().fiber.get();
    // The figures first (with no segment they keep their values); the
    // drawing takes its scale from them.
    ProfileFigures figures = currentFigures();
    computeProfileFigures(fiber, segment_count, r0, figures);
    setFigures(figures);
    paintProfile(painter, fiber, segment_count, r0, figures);
}

void RenderArea::updateFigures()
{
    if (!profile || !countFits(*profile, segment_count))
        return;
    ProfileFigures figures = currentFigures();
    computeProfileFigures(profile->latest().fiber.get(), segment_count, r0, figures);
    setFigures(figures);
}

ProfileFigures RenderArea::currentFigures() const
{
    return {fiber_length, taper_length, waist_diameter, steepest_angle};
}

void RenderArea::setFigures(const ProfileFigures& figures)
{
    fiber_length = figures.fiber_length;
    taper_length = figures.taper_length;
    waist_diameter = figures.waist_diameter;
    steepest_angle = figures.steepest_angle;
}

} // namespace taper
