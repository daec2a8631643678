#pragma once

#include "sim/ProfileExchange.h"

#include <QWidget>

namespace taper {

// The profile view: paints a snapshot's half-profile as the mirrored outline
// of the whole taper, stretched over the widget (paintProfile), with the
// snapshot's own r0 and figures. Without a snapshot it paints nothing.
class RenderArea : public QWidget {
    Q_OBJECT

public:
    explicit RenderArea(QWidget* parent = nullptr);

    // Shows s from the next paint on and asks for one.
    void setSnapshot(SnapshotPtr s);
    const SnapshotPtr& snapshot() const { return shown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SnapshotPtr shown;
};

}  // namespace taper
