#include "OutlineExport.h"

#include "ProfileFigures.h"
#include "ProfilePainter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QIODevice>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>

namespace {

void paintOutline(QPainter& painter, QSize size, const std::vector<Segment>& profile, double r0)
{
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    const auto n = static_cast<std::uint32_t>(profile.size());
    ProfileFigures figures;  // the drawing's scale
    computeProfileFigures(profile.data(), n, r0, figures);
    paintProfile(painter, profile.data(), n, r0, figures);
}

}  // namespace

std::optional<OutlineFormat> outlineFormatFor(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return OutlineFormat::png;
    if (suffix == QLatin1String("svg"))
        return OutlineFormat::svg;
    return std::nullopt;
}

bool writeOutline(QIODevice& out, OutlineFormat format, QSize size,
                  const std::vector<Segment>& profile, double r0, QString& error)
{
    if (format == OutlineFormat::png) {
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull()) {
            error = QStringLiteral("not enough memory for a %1x%2 picture")
                        .arg(size.width())
                        .arg(size.height());
            return false;
        }
        {
            QPainter painter(&image);
            paintOutline(painter, size, profile, r0);
        }
        if (!image.save(&out, "PNG")) {
            error = out.errorString().isEmpty() ? QStringLiteral("the PNG could not be written")
                                                : out.errorString();
            return false;
        }
        return true;
    }

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("Taper profile"));
    svg.setDescription(QStringLiteral("Outline of a drawn fiber taper, made by taper-sim"));
    QPainter painter;
    if (!painter.begin(&svg)) {
        error = QStringLiteral("the SVG could not be started");
        return false;
    }
    paintOutline(painter, size, profile, r0);
    painter.end();

    // QSvgGenerator states the size in millimetres at its resolution, which
    // viewers turn back into pixels at theirs; the picture was asked for in
    // pixels, so it says pixels.
    QByteArray data = buffer.data();
    static const QRegularExpression sizeAttributes(
        QStringLiteral(R"(<svg width="[^"]*" height="[^"]*")"));
    const QRegularExpressionMatch m = sizeAttributes.match(QString::fromLatin1(data.left(200)));
    if (m.hasMatch())
        data.replace(m.capturedStart(), m.capturedLength(),
                     QStringLiteral(R"(<svg width="%1" height="%2")")
                         .arg(size.width())
                         .arg(size.height())
                         .toLatin1());
    if (out.write(data) != data.size()) {
        error = out.errorString();
        return false;
    }
    return true;
}
