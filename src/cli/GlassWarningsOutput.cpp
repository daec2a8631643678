#include "cli/GlassWarningsOutput.h"

#include "cli/OutputPart.h"

namespace taper {

namespace {

class GlassWarningsOutput final : public OutputPart {
public:
    bool asked(const CliRequest&) const override { return true; }
    void addJson(const CliRequest&, const RunOutcome& run, Json& report) const override
    {
        report["warnings"] = run.warnings;
    }
};

}  // namespace

const OutputPart& glassWarningsOutput()
{
    return onePart<GlassWarningsOutput>();
}

}  // namespace taper
