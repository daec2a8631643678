#pragma once

#include "paint/PictureFile.h"
#include "sim/Segment.h"

#include <QSize>
#include <QString>

#include <vector>

namespace taper {

// Pictures of the taper outline, painted by the same code as the window's
// profile view (paintProfile) on a white background. Painting needs a
// QGuiApplication; taper-sim makes one, on the offscreen platform when no
// other is asked for, only when a picture is wanted.

inline constexpr QSize defaultOutlineSize{950, 400};  // pixels
inline constexpr int maxOutlineSide = 10000;          // pixels, either direction

// Paints the outline of the half-profile (segment 0 the outer end, r0 the
// initial radius in um) at size pixels as a picture file's bytes; an SVG
// names maker as the program that made it. Empty, with error set, when the
// picture could not be made.
QByteArray outlinePicture(PictureFormat format, QSize size, const std::vector<Segment>& profile,
                          double r0, QString& error, const QString& maker = QStringLiteral("taper-sim"));

}  // namespace taper
