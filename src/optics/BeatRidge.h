#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace taper {

// The ridge of a trace's beats: in each window of its short-time Fourier
// transform (see ShortTimeFourier.h), the strongest beat. Its frequency is
// placed between the frequency bins by a parabola through the logarithms of
// the peak bin's amplitude and its neighbours' (a Hann window's peak is
// close to a Gaussian there), good to a few hundredths of a bin.
struct BeatRidgePoint {
    double elongation_um = 0;     // the window's centre
    double frequency_per_mm = 0;  // cycles per mm of elongation
    double amplitude = 0;         // of the beat, in the trace's units (a fraction of the power)
    double amplitude_db = 0;      // 20 log10(amplitude)
    // The window's typical bin (the median amplitude over its bins): what
    // noise alone reads there, against which a beat stands out.
    double background = 0;
};

// Two samples farther apart than this many times the median step are a
// gap: no window spans one (the pieces either side are transformed apart,
// each with the window the whole trace would have).
inline constexpr double beatGapSteps = 5;

// The rows i (ascending) that a gap separates from row i - 1; the rows from
// one to the next (and from the first, and to the last) are the pieces.
std::vector<std::size_t> traceGaps(std::span<const double> elongation_um);

// The ridge of transmission(elongation_um), window samples a window (0: as
// spectrogramWindow chooses for the whole trace). Windows without any beat
// (a flat stretch) have no point. Throws std::invalid_argument as the
// spectrogram does, and when no piece between gaps holds a window.
std::vector<BeatRidgePoint> beatRidge(std::span<const double> elongation_um,
                                      std::span<const double> transmission, int window = 0);

}  // namespace taper
