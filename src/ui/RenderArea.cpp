#include "ui/RenderArea.h"

#include "paint/ProfilePainter.h"

#include <QPainter>

#include <utility>

namespace taper {

RenderArea::RenderArea(QWidget* parent) : QWidget(parent)
{
    // No automatic background: whatever lies beneath (the form's empty
    // graphics view) shows through between the lines.
    setBackgroundRole(QPalette::Base);
}

void RenderArea::setSnapshot(SnapshotPtr s)
{
    shown = std::move(s);
    update();
}

void RenderArea::setTarget(TargetProfile t)
{
    measured = std::move(t);
    update();
}

void RenderArea::paintEvent(QPaintEvent* /* event */)
{
    if (!shown)
        return;
    QPainter painter(this);
    const ProfileSnapshot& s = *shown;
    paintProfile(painter, s.fiber.data(), static_cast<std::uint32_t>(s.fiber.size()), s.parameters.r0,
                 s.figures);
    if (measured.size() > 0)
        paintTargetPoints(painter, measured.z_um, measured.radius_um, s.parameters.r0, s.figures);
}

}  // namespace taper
