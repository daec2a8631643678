#include "cli/OutlineExport.h"

#include "cli/OutputPart.h"

namespace taper {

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
    return onePart<OutlineOutput>();
}

}  // namespace taper
