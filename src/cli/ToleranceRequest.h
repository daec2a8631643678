#pragma once

#include "fit/Tolerance.h"
#include "plot/ChartFile.h"

#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace taper {

inline constexpr std::size_t defaultToleranceSamples = 1000;

// What one invocation asks of the tolerance study. Checked like the rest of
// the request.
struct ToleranceRequest {
    std::vector<ToleranceSpread> spreads;  // --tolerance; empty: no study
    std::size_t samples = defaultToleranceSamples;
    std::uint64_t seed = defaultToleranceSeed;
    QString samplesPath;  // --tolerance-samples; "-": standard output
    QString plotPath;     // --plot-tolerance
    QSize plotSize = defaultPlotSize;

    bool asked() const { return !spreads.empty(); }
};

}  // namespace taper
