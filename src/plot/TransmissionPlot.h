#pragma once

#include "optics/BeatRidge.h"
#include "optics/TransmissionRun.h"
#include "plot/ChartFile.h"

#include <QSize>
#include <QString>

#include <memory>
#include <span>

class QChart;

namespace taper {

// The transmission of a drawn taper as a lab follows it.

// A lab's measured trace beside the simulated one: the transmission (a
// fraction) against the elongation, rows in rising elongation; a gap in the
// rows stays a gap in the curve and in the beats.
struct MeasuredCurve {
    std::span<const double> elongation_um;
    std::span<const double> transmission;

    bool empty() const { return elongation_um.empty(); }
};

// The trace: transmission in % against the elongation in mm, as the
// photodiode at the far end shows it during the pull, with the waist radius
// (um) on the right axis. The axis titles are short ("T [%]", "waist [µm]";
// the legend names the curves in full), so that they are not cut short in
// a widget about 350 by 250 pixels. trace: rows as
// transmissionTrace returns them; a row with a value that is not finite
// leaves a gap in that curve. Throws std::invalid_argument for an empty
// trace. With a measured curve, it is drawn under the simulated one (at
// most a few thousand points, each the lowest or highest of its stretch of
// rows) and the legend names both.
std::unique_ptr<QChart> transmissionTraceChart(std::span<const TransmissionTracePoint> trace,
                                               const MeasuredCurve& measured = {});

// The chart written to path (PNG or SVG by extension); empty, or one line
// naming the file and what went wrong. Needs a QApplication.
QString plotTransmissionTrace(std::span<const TransmissionTracePoint> trace, const QString& path,
                              QSize size = defaultPlotSize);

// The beats of the trace: its spectrogram (optics/ShortTimeFourier.h) against
// the elongation, beat frequency in cycles per mm of elongation, as a heat
// map in dB below the strongest cell down to -40 dB (weaker cells in the
// floor's colour; every cell in it when the trace is flat). Cells are as
// wide as the windows' hop, centred on their windows; the first and last
// half window of the pull have no cell. The legend gives the colours of
// 0 to -40 dB. The frequency axis ends a quarter above the highest bin
// that rises above the floor, as beats crowd the low frequencies. Throws std::invalid_argument for a trace the spectrogram
// refuses (fewer than 8 rows, an elongation that does not grow, a value
// that is not finite). With a measured curve, the plot holds two heat maps
// on one elongation axis, the measured beats in the upper half and the
// simulated ones in the lower, each half with the same frequency scale and
// both in dB below the strongest cell of either.
std::unique_ptr<QChart> transmissionSpectrogramChart(std::span<const TransmissionTracePoint> trace,
                                                     const MeasuredCurve& measured = {});
QString plotTransmissionSpectrogram(std::span<const TransmissionTracePoint> trace,
                                    const QString& path, QSize size = defaultPlotSize);

// A fit to a measured trace: the measured beats' ridge as points and the
// fitted pull's as a line, frequency (1/mm) against the elongation (mm).
// Throws std::invalid_argument when the measured ridge is empty.
std::unique_ptr<QChart> beatsFitChart(std::span<const BeatRidgePoint> measured,
                                      std::span<const BeatRidgePoint> fitted);

// The same for any two ridges: the measured one as points (none when it is
// empty), the other as a line named otherName. Throws std::invalid_argument
// when both are empty.
std::unique_ptr<QChart> beatsComparisonChart(std::span<const BeatRidgePoint> measured,
                                             std::span<const BeatRidgePoint> other, const QString& title,
                                             const QString& otherName);

// The final taper's transmission in % against the wavelength in um
// (transmissionSpectrum's rows). Throws std::invalid_argument for no row.
std::unique_ptr<QChart> transmissionSpectrumChart(std::span<const SpectrumPoint> spectrum);
QString plotTransmissionSpectrum(std::span<const SpectrumPoint> spectrum, const QString& path,
                                 QSize size = defaultPlotSize);

}  // namespace taper
