// Any bytes as a photodiode trace, read on an elongation axis or on a time
// axis at a pull speed: either a trace that keeps every promise of the
// reader, or one MeasuredTraceError of one line naming the source. Anything
// else (a crash, another exception, a broken promise) is a finding.
#include "fit/MeasuredTrace.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace taper;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void readAs(const std::string& text, const MeasuredTraceOptions& options)
{
    try {
        const MeasuredTrace t = parseMeasuredTrace(text, "fuzz.csv", options);
        check(t.size() >= minMeasuredTraceRows && t.size() <= maxMeasuredTraceRows);
        check(t.transmission.size() == t.size());
        check(std::isfinite(t.powerLevel) && t.powerLevel > 0);
        for (std::size_t i = 0; i < t.size(); ++i) {
            check(std::isfinite(t.elongation_um[i]));
            check(i == 0 || t.elongation_um[i - 1] < t.elongation_um[i]);
            // A loss in dB may underflow to 0 or a power ratio overflow: both
            // stay non-negative, never NaN.
            check(!std::isnan(t.transmission[i]) && t.transmission[i] >= 0);
        }
    } catch (const MeasuredTraceError& e) {
        const std::string message = e.what();
        check(message.rfind("fuzz.csv", 0) == 0);
        check(message.find('\n') == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    readAs(text, {});
    MeasuredTraceOptions timed;
    timed.pullSpeed_um_per_s = 12.5;
    readAs(text, timed);
    timed.start_s = 3;
    readAs(text, timed);
    return 0;
}
