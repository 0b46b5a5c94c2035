#pragma once

// Measurements on rendered audio for the sound tests: levels, the frequency of
// a spectral peak, and the fundamental of a periodic signal.
#include <cstddef>
#include <vector>

namespace velkhorn::signal
{

double rms (const std::vector<double>& x, std::size_t from = 0, std::size_t to = (std::size_t) -1);
double peakAbs (const std::vector<double>& x, std::size_t from = 0, std::size_t to = (std::size_t) -1);

/** Magnitude of the Hann-windowed discrete-time Fourier transform of x at hz,
    normalised so a full-scale sine reads 1 at its frequency. */
double toneMagnitude (const std::vector<double>& x, double sampleRate, double hz);

/** Frequency of the strongest Hann-windowed peak in [lowHz, highHz], refined to
    a small fraction of a bin. */
double peakFrequency (const std::vector<double>& x, double sampleRate, double lowHz, double highHz);

/** Fundamental: the lowest spectral peak in [lowHz, highHz] whose level is
    within thresholdDb of the strongest one, refined as above. 0 when silent. */
double fundamentalFrequency (const std::vector<double>& x, double sampleRate,
                             double lowHz = 15.0, double highHz = 5000.0, double thresholdDb = 20.0);

/** First index whose absolute value exceeds the threshold, or -1. */
long firstAbove (const std::vector<double>& x, double threshold);

} // namespace velkhorn::signal
