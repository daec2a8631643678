#include "cli/ProfileCsv.h"

#include "cli/OutputPart.h"
#include "cli/Report.h"
#include "text/ProfileText.h"

namespace taper {

namespace {

class ProfileOutput final : public OutputPart {
public:
    QString option() const override { return QStringLiteral("--profile"); }
    QString path(const CliRequest& request) const override { return request.profilePath; }
    std::string noun() const override { return "profile"; }
    bool render(const CliRequest&, const RunOutcome& run, QByteArray& out, QString&) const override
    {
        out = QByteArray::fromStdString(profileCsv(run.result.profile));
        return true;
    }
};

}  // namespace

const OutputPart& profileOutput()
{
    return onePart<ProfileOutput>();
}

}  // namespace taper
