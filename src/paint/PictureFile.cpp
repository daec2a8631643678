#include "paint/PictureFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>

namespace taper {

namespace {

QByteArray pngPicture(QSize size, const std::function<void(QPainter&)>& paint, QString& error)
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        error =
            QStringLiteral("not enough memory for a %1x%2 picture").arg(size.width()).arg(size.height());
        return {};
    }
    {
        QPainter painter(&image);
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        paint(painter);
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        error = QStringLiteral("the PNG could not be encoded");
        return {};
    }
    return data;
}

QByteArray svgPicture(QSize size, const PictureText& text, const std::function<void(QPainter&)>& paint,
                      QString& error)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(text.title);
    svg.setDescription(text.description);
    {
        QPainter painter;
        if (!painter.begin(&svg)) {
            error = QStringLiteral("the SVG could not be started");
            return {};
        }
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        paint(painter);
    }
    // QSvgGenerator states the size in millimetres at its resolution, which
    // viewers turn back into pixels at theirs; the picture was asked for in
    // pixels, so it says pixels.
    static const QRegularExpression sizeAttributes(
        QStringLiteral(R"(<svg width="[^"]*" height="[^"]*")"));
    const QRegularExpressionMatch m = sizeAttributes.match(QString::fromLatin1(data.left(400)));
    if (m.hasMatch())
        data.replace(m.capturedStart(), m.capturedLength(),
                     QStringLiteral(R"(<svg width="%1" height="%2")")
                         .arg(size.width())
                         .arg(size.height())
                         .toLatin1());
    return data;
}

}  // namespace

std::optional<PictureFormat> pictureFormatFor(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return PictureFormat::png;
    if (suffix == QLatin1String("svg"))
        return PictureFormat::svg;
    return std::nullopt;
}

QByteArray renderPicture(PictureFormat format, QSize size, const PictureText& text,
                         const std::function<void(QPainter&)>& paint, QString& error)
{
    return format == PictureFormat::png ? pngPicture(size, paint, error)
                                        : svgPicture(size, text, paint, error);
}

} // namespace taper
