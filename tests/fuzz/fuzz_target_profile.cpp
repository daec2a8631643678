// Any bytes as a target profile file: either a profile that keeps every
// promise of the reader, or one TargetProfileError of one line naming the
// source. Anything else (a crash, another exception, a broken promise) is
// a finding.
#include "fit/TargetProfile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace taper;

namespace {

constexpr double r0_um = 62.5;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const TargetProfile t = parseTargetProfile(text, "fuzz.csv", r0_um);
        check(t.size() >= 3 && t.radius_um.size() == t.z_um.size());
        std::size_t above = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            check(std::isfinite(t.z_um[i]) && t.z_um[i] >= 0);
            check(t.radius_um[i] >= 0 && t.radius_um[i] <= largestTargetRadius(r0_um));
            check(i == 0 || t.z_um[i - 1] <= t.z_um[i]);
            above += isAboveR0(t.radius_um[i], r0_um) ? 1 : 0;
        }
        check(above == t.aboveR0);
    } catch (const TargetProfileError& e) {
        const std::string message = e.what();
        check(message.rfind("fuzz.csv:", 0) == 0);
        check(message.find('\n') == std::string::npos);
    }
    return 0;
}
