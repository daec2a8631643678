// Any bytes as a taper profile for --transmission-of: either a taper that
// keeps every promise of the reader, or one TargetProfileError of one line
// naming the source. Anything else (a crash, another exception, a broken
// promise) is a finding.
#include "fit/MeasuredTaper.h"
#include "fit/TargetProfile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace taper;

namespace {

constexpr double r0_um = 62.5;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool atR0(double r)
{
    return std::fabs(r - r0_um) <= targetRadiusTolerance * r0_um;
}

bool fiberRadius(double r)
{
    return r > 0 && r <= largestTargetRadius(r0_um);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const MeasuredTaper t = parseMeasuredTaper(text, "fuzz.csv", r0_um);
        if (!t.halfProfile.empty()) {  // the drawn form: segments, the outer end at r0
            check(t.z_um.empty() && t.radius_um.empty() && t.halfProfile.size() >= 2);
            check(atR0(t.halfProfile.front().radius));
            for (const Segment& s : t.halfProfile)
                check(fiberRadius(s.radius) && s.length > 0 && std::isfinite(s.length));
        } else {  // a whole path: z strictly increasing, both ends at r0
            check(t.z_um.size() == t.radius_um.size() && t.z_um.size() >= 2);
            check(atR0(t.radius_um.front()) && atR0(t.radius_um.back()));
            for (std::size_t i = 0; i < t.z_um.size(); ++i) {
                check(std::isfinite(t.z_um[i]) && fiberRadius(t.radius_um[i]));
                check(i == 0 || t.z_um[i - 1] < t.z_um[i]);
            }
        }
    } catch (const TargetProfileError& e) {
        const std::string message = e.what();
        check(message.rfind("fuzz.csv:", 0) == 0);
        check(message.find('\n') == std::string::npos);
    }
    return 0;
}
