#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace taper {

// The short-time Fourier transform of a signal sampled along x, such as a
// transmission trace against the elongation: its beats, and how their
// frequency changes as the waist thins. The samples are resampled evenly
// in x (linearly between them, as many as given), cut into Hann windows of
// a power of two of samples that overlap by seven eighths, and each
// window's mean is removed before it is weighted, so that the slowly
// falling transmission does not swamp the beats.
struct Spectrogram {
    int window = 0;                  // samples a window, a power of two (8 to 256)
    int hop = 0;                     // samples between windows: an eighth of a window
    double step = 0;                 // between the resampled samples, units of x
    std::vector<double> centre;      // x at each window's centre
    std::vector<double> frequency;   // cycles per unit of x: bin k is k / (window step), 0 .. window / 2
    std::vector<double> amplitude;   // centre.size() rows of frequency.size(), window by window

    // The amplitude of window `column` at bin `bin`: a cosine of amplitude A
    // on a bin reads A there.
    double at(std::size_t column, std::size_t bin) const
    {
        return amplitude[column * frequency.size() + bin];
    }
};

// The window for n samples: the largest power of two that is at most n / 4,
// from 8 to 256 (64 for 500 samples).
int spectrogramWindow(std::size_t n);

// The spectrogram of y(x) with window samples (0: spectrogramWindow's).
// Throws std::invalid_argument when the lists differ in size, a value is
// not finite, x decreases somewhere or does not grow overall, or there are
// fewer samples than a window, or window is not a power of two from 8 to
// 256.
Spectrogram spectrogram(std::span<const double> x, std::span<const double> y, int window = 0);

}  // namespace taper
