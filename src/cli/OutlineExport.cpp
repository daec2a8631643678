#include "cli/OutlineExport.h"

#include "sim/ProfileFigures.h"
#include "paint/ProfilePainter.h"

#include <QIODevice>
#include <QPainter>

namespace taper {

bool writeOutline(QIODevice& out, PictureFormat format, QSize size, const std::vector<Segment>& profile,
                  double r0, QString& error)
{
    const auto paint = [&](QPainter& painter) {
        const auto n = static_cast<std::uint32_t>(profile.size());
        ProfileFigures figures;  // the drawing's scale
        computeProfileFigures(profile.data(), n, r0, figures);
        paintProfile(painter, profile.data(), n, r0, figures);
    };
    const PictureText text{QStringLiteral("Taper profile"),
                           QStringLiteral("Outline of a drawn fiber taper, made by taper-sim")};
    const QByteArray data = renderPicture(format, size, text, paint, error);
    if (data.isEmpty())
        return false;
    if (out.write(data) != data.size()) {
        error = out.errorString();
        return false;
    }
    return true;
}

} // namespace taper
