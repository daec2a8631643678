#include "cli/OutlineExport.h"

#include "cli/OutputPart.h"
#include "paint/ProfilePainter.h"
#include "sim/ProfileFigures.h"

#include <QPainter>

namespace taper {

QByteArray outlinePicture(PictureFormat format, QSize size, const std::vector<Segment>& profile,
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
    return renderPicture(format, size, text, paint, error);
}

namespace {

class OutlineOutput final : public OutputPart {
public:
    QString option() const override { return QStringLiteral("--outline"); }
    QString path(const CliRequest& request) const override { return request.outlinePath; }
    bool drawsPicture() const override { return true; }
    std::string noun() const override { return "outline"; }
    bool render(const CliRequest& request, const RunOutcome& run, QByteArray& out,
                QString& why) const override
    {
        out = outlinePicture(request.outlineFormat, request.outlineSize, run.result.profile,
                             r0_um(run.values), why);
        return !out.isEmpty();
    }
};

}  // namespace

const OutputPart& outlineOutput()
{
    static const OutlineOutput part;
    return part;
}

}  // namespace taper
