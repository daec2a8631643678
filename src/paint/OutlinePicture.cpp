#include "paint/OutlinePicture.h"

#include "paint/ProfilePainter.h"
#include "sim/ProfileFigures.h"

#include <QPainter>

namespace taper {

QByteArray outlinePicture(PictureFormat format, QSize size, const std::vector<Segment>& profile,
                          double r0, QString& error, const QString& maker)
{
    const auto paint = [&](QPainter& painter) {
        const auto n = static_cast<std::uint32_t>(profile.size());
        ProfileFigures figures;  // the drawing's scale
        computeProfileFigures(profile.data(), n, r0, figures);
        paintProfile(painter, profile.data(), n, r0, figures);
    };
    const PictureText text{QStringLiteral("Taper profile"),
                           QStringLiteral("Outline of a drawn fiber taper, made by ") + maker};
    return renderPicture(format, size, text, paint, error);
}

}  // namespace taper
