#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace taper {

// Pictures that taper-sim writes (the outline, the plots): a painting on a
// white background, as PNG or as SVG sized in pixels. Painting needs a
// QGuiApplication.

enum class PictureFormat { png, svg };

// The format a file name asks for by its extension (case-insensitive), if any.
std::optional<PictureFormat> pictureFormatFor(const QString& fileName);

// What an SVG says about itself; a PNG carries neither.
struct PictureText {
    QString title;
    QString description;
};

// Fills a size-pixel picture with white, lets paint draw on it and returns
// the encoded file. An empty result with error set (one line) when the
// picture could not be made.
QByteArray renderPicture(PictureFormat format, QSize size, const PictureText& text,
                         const std::function<void(QPainter&)>& paint, QString& error);

} // namespace taper
