#include "cli/ProfileCsv.h"

#include "cli/OutputPart.h"
#include "cli/Report.h"

namespace taper {

std::string profileCsv(const std::vector<Segment>& profile)
{
    std::string out = "index,z_um,radius_um,length_um,temperature_k\n";
    out.reserve(out.size() + profile.size() * 80);  // about 80 characters a row
    double z = 0;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const Segment& s = profile[i];
        out += std::to_string(i);
        out += ',';
        out += shortestNumber(z);
        out += ',';
        out += shortestNumber(s.radius);
        out += ',';
        out += shortestNumber(s.length);
        out += ',';
        out += shortestNumber(s.temperature);
        out += '\n';
        z += s.length;
    }
    return out;
}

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
    static const ProfileOutput part;
    return part;
}

}  // namespace taper
