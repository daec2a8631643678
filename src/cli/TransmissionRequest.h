#pragma once

#include "fit/MeasuredTaper.h"
#include "fit/MeasuredTrace.h"
#include "optics/Transmission.h"
#include "optics/TransmissionRun.h"
#include "plot/ChartFile.h"

#include <QLatin1String>
#include <QSize>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace taper {

// What one invocation asks of the transmission. Checked like the rest of the
// request.

inline constexpr int defaultCoupledModes = TransmissionOptions{}.modes;
// A spectrogram's window is at least this many trace rows.
inline constexpr int minSpectrogramRows = 8;

struct TransmissionRequest {
    QString path;                     // --transmission: the powers along z; "-": standard output
    int modes = defaultCoupledModes;  // --coupled-modes
    ModeModel model = TransmissionOptions{}.model;  // --coupled-model
    QString tracePath;                // --transmission-trace; "-": standard output
    int tracePoints = defaultTracePoints;
    QString tracePlotPath;               // --plot-transmission
    QString spectrogramPath;             // --plot-spectrogram
    std::vector<double> wavelengths_um;  // --spectrum; empty: none
    QString spectrumPlotPath;            // --plot-spectrum
    Dispersion dispersion = Dispersion::none;
    QSize plotSize = defaultPlotSize;  // of the three plots
    QString ofPath;                    // --transmission-of: a given profile, no draw
    std::shared_ptr<const MeasuredTaper> measuredTaper;  // read from ofPath while parsing
    QString beatsPath;                 // --beats: the ridge of the beats; "-": standard output
    QString measuredPath;              // --measured-trace: a lab's photodiode file
    std::shared_ptr<const MeasuredTrace> measured;  // read from it (with --pull-speed, --trace-start)

    bool asked() const { return !path.isEmpty(); }
    bool ofAsked() const { return !ofPath.isEmpty(); }
    bool toStdout() const { return path == QLatin1String("-"); }
    // The trace is drawn (for its table or its plots).
    bool traceAsked() const
    {
        return !tracePath.isEmpty() || !tracePlotPath.isEmpty() || !spectrogramPath.isEmpty()
               || !beatsPath.isEmpty();
    }
    bool spectrumAsked() const { return !wavelengths_um.empty(); }
    // The coupled modes are used.
    bool anyAsked() const { return asked() || traceAsked() || spectrumAsked() || ofAsked(); }
    // The coupled-mode options every transmission of the request runs with.
    TransmissionOptions options() const
    {
        TransmissionOptions o;
        o.modes = modes;
        o.model = model;
        return o;
    }
};

}  // namespace taper
