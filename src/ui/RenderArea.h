#pragma once

#include "fit/TargetProfile.h"
#include "sim/ProfileExchange.h"

#include <QWidget>

namespace taper {

// The profile view: paints a snapshot's half-profile as the mirrored outline
// of the whole taper, stretched over the widget (paintProfile), with the
// snapshot's own r0 and figures, and the points of a measured profile over
// it. Without a snapshot it paints nothing.
class RenderArea : public QWidget {
    Q_OBJECT

public:
    explicit RenderArea(QWidget* parent = nullptr);

    // Shows s from the next paint on and asks for one.
    void setSnapshot(SnapshotPtr s);
    const SnapshotPtr& snapshot() const { return shown; }

    // A measured profile drawn over the outline, mirrored like it (none:
    // an empty one). It stays while snapshots come and go.
    void setTarget(TargetProfile t);
    const TargetProfile& target() const { return measured; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SnapshotPtr shown;
    TargetProfile measured;
};

}  // namespace taper
