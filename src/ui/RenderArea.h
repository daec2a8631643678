#pragma once

#include "sim/ProfileFigures.h"

#include <QWidget>

#include <cstdint>
#include <limits>

namespace taper {

class ProfileExchange;

// The profile view: on every paint, works out the newest published
// half-profile's figures, then paints it as the mirrored outline of the whole
// taper, stretched over the widget (paintProfile). The controller writes
// profile, segment_count and r0 and reads the figures directly.
class RenderArea : public QWidget {
    Q_OBJECT

public:
    explicit RenderArea(QWidget* parent = nullptr);

    // The worker's published profiles; not owned, read on the GUI thread only.
    ProfileExchange* profile = nullptr;
    // Segments to read, indices 0 to segment_count - 1; at most the
    // exchange's capacity (anything more is refused, not clamped).
    std::uint32_t segment_count = 0;

    // Figures of the latest paint with at least one segment. Until then they
    // are unknown, so the result labels read "N/A" rather than a made-up 0.
    double fiber_length = std::numeric_limits<double>::quiet_NaN();    // um, drawing scale
    double r0 = std::numeric_limits<double>::quiet_NaN();              // um, set by the controller
    double taper_length = std::numeric_limits<double>::quiet_NaN();    // um
    double waist_diameter = std::numeric_limits<double>::quiet_NaN();  // um
    double steepest_angle = std::numeric_limits<double>::quiet_NaN();  // mrad

    // Works out the figures of the newest profile as a paint would, without
    // painting. A hidden view never paints (the window is hidden during the
    // start-up splash, while the first run usually completes), so the
    // controller calls this instead of waiting for a paint that never comes.
    void updateFigures();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProfileFigures currentFigures() const;
    void setFigures(const ProfileFigures& figures);
};

} // namespace taper
