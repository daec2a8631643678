// --beats: the ridge of the simulated trace's beats, and of the measured
// trace's when one is given, as CSV.
#include "cli/OutputPart.h"
#include "cli/TransmissionCommand.h"
#include "optics/BeatRidge.h"
#include "text/NumberText.h"

#include <stdexcept>
#include <vector>

namespace taper {

namespace {

void addRidge(const char* source, const std::vector<BeatRidgePoint>& ridge, std::string& out)
{
    for (const BeatRidgePoint& p : ridge) {
        out += source;
        for (const double v : {p.elongation_um, p.frequency_per_mm, p.amplitude_db}) {
            out += ',';
            out += shortestNumber(v);
        }
        out += '\n';
    }
}

class BeatsOutput final : public OutputPart {
public:
    QString option() const override { return QStringLiteral("--beats"); }
    QString path(const CliRequest& request) const override { return request.transmission.beatsPath; }
    bool needsTrace() const override { return true; }
    std::string noun() const override { return "beats"; }
    bool render(const CliRequest& request, const RunOutcome& run, QByteArray& out, QString& why) const override
    {
        std::string text = "source,elongation_um,frequency_per_mm,amplitude_db\n";
        try {
            std::vector<double> elongation, transmission;
            for (const TransmissionTracePoint& p : run.trace->points) {
                elongation.push_back(p.elongation_um);
                transmission.push_back(p.transmission);
            }
            addRidge("simulated", beatRidge(elongation, transmission), text);
            if (const MeasuredTrace* m = request.transmission.measured.get())
                addRidge("measured", beatRidge(m->elongation_um, m->transmission), text);
        } catch (const std::invalid_argument& e) {
            why = QString::fromStdString(e.what());
            return false;
        }
        out = QByteArray::fromStdString(text);
        return true;
    }
};

}  // namespace

const OutputPart& beatsOutput()
{
    return onePart<BeatsOutput>();
}

}  // namespace taper
