#pragma once

// Measurements on rendered audio for the sound tests: levels, amplitudes of
// single harmonics by direct summation, windowed power spectra of long renders,
// the frequency of a spectral peak and the fundamental of a periodic signal.
// The spectra use the engine's transform (processor/engine/blocks/FourierTransform.h);
// the single-frequency measurements sum directly, independent of it.
#include "processor/engine/blocks/FourierTransform.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace velkhorn::test
{
/** Root mean square of x[0 .. n). */
template <typename Sample>
double rms (const Sample* x, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += (double) x[i] * (double) x[i];
    return n == 0 ? 0.0 : std::sqrt (sum / (double) n);
}

/** Root mean square of x[from .. to), to clamped to the end. */
inline double rms (const std::vector<double>& x, std::size_t from = 0, std::size_t to = (std::size_t) -1)
{
    to = std::min (to, x.size());
    return to > from ? rms (x.data() + from, to - from) : 0.0;
}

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

/** Amplitude of harmonic k of one period of n samples, by direct summation
    (independent of the engine's own transform): 2 |X[k]| / n, |X[0]| / n at DC. */
template <typename Sample>
double harmonicAmplitude (const Sample* cycle, int n, int k)
{
    // One table of exp(-2 pi i m / n) per period length, built on first use.
    static thread_local int tableLength = 0;
    static thread_local std::vector<std::complex<double>> table;
    if (tableLength != n)
    {
        table.resize ((std::size_t) n);
        for (int m = 0; m < n; ++m)
            table[(std::size_t) m] = std::polar (1.0, -2.0 * std::numbers::pi * (double) m / (double) n);
        tableLength = n;
    }

    std::complex<double> sum;
    long long index = 0;
    for (int i = 0; i < n; ++i, index = (index + k) % n)
        sum += (double) cycle[i] * table[(std::size_t) index];
    const double magnitude = std::abs (sum) / (double) n;
    return k == 0 ? magnitude : 2.0 * magnitude;
}

inline double besselI0 (double z)
{
    double term = 1.0, sum = 1.0;
    for (int m = 1; m < 200 && term > 1.0e-30 * sum; ++m)
    {
        term *= (z / 2.0) / m;
        sum += term * term;
    }
    return sum;
}

/** Power per bin (0 .. n/2) of x under a Kaiser window of the given beta,
    scaled so that a full-scale sine of amplitude A sums to A^2 / 2 over its
    main lobe. n = x.size() must be a power of two. Beta 20 keeps the window's
    side lobes below -180 dB, far under anything these tests measure. */
inline std::vector<double> windowedPowerSpectrum (const std::vector<double>& x, double beta = 20.0)
{
    const auto n = x.size();
    std::vector<std::complex<double>> data (n);
    double windowPower = 0.0;
    const double i0Beta = besselI0 (beta);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * (double) i / (double) (n - 1) - 1.0;
        const double w = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - t * t))) / i0Beta;
        data[i] = x[i] * w;
        windowPower += w * w;
    }
    velkhorn::engine::fourierTransform (data, false);

    std::vector<double> power (n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        const double scale = (k == 0 || k == n / 2) ? 1.0 : 2.0;
        power[k] = scale * std::norm (data[k]) / (windowPower * (double) n);
    }
    return power;
}

inline double decibels (double powerRatio)
{
    return 10.0 * std::log10 (std::max (powerRatio, 1.0e-300));
}
} // namespace velkhorn::test
