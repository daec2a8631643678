#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace taper {

// A photodiode's record of the light through the fiber while it was pulled:
// the transmission (a fraction of the light before the pull) against the
// elongation of the whole fiber.
//
// The file is CSV with a header naming its columns (any order, other columns
// ignored; '#' lines and blank lines skipped anywhere; numbers in the C
// locale's form, a decimal point). The pull axis is one of
//  - elongation_um, or
//  - time_s, turned into an elongation by the pull speed (um/s, the rate at
//    which the fiber's length grows, both stages together) from the start
//    time (default the first row's; rows before it are not of the pull and
//    are left out),
// and the light one of
//  - power: any linear unit (a photodiode's volts or counts), divided by
//    its level before the pull: the median of the rows in the first
//    powerLevelSpan_um of elongation, and of at least the first 1 % of the
//    rows;
//  - transmission: a fraction;
//  - loss_db: 10 log10 of the power entered over the power left.
// The axis increases strictly; a gap in it stays a gap (nothing is
// interpolated here).
struct MeasuredTrace {
    enum class Light { power, transmission, loss_db };

    std::vector<double> elongation_um;
    std::vector<double> transmission;
    Light light = Light::transmission;
    double powerLevel = 1;  // the power that reads as transmission 1 (power files only)

    std::size_t size() const { return elongation_um.size(); }
};

struct MeasuredTraceOptions {
    std::optional<double> pullSpeed_um_per_s;  // needed for, and only for, a time_s axis
    std::optional<double> start_s;             // the time the pull began; default the first row's
};

inline constexpr std::size_t minMeasuredTraceRows = 32;
inline constexpr std::size_t maxMeasuredTraceRows = 10'000'000;
inline constexpr double powerLevelSpan_um = 200;

// A trace that cannot be used; what() is one line naming the source, the
// line and, where there is one, the column: "pull.csv:12: power: 'x' is not
// a number".
class MeasuredTraceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

MeasuredTrace parseMeasuredTrace(std::istream& in, const std::string& sourceName,
                                 const MeasuredTraceOptions& options = {});
MeasuredTrace parseMeasuredTrace(const std::string& text, const std::string& sourceName,
                                 const MeasuredTraceOptions& options = {});
// The same from a file; a file that cannot be read is an error naming it.
MeasuredTrace readMeasuredTrace(const std::string& path, const MeasuredTraceOptions& options = {});

}  // namespace taper
