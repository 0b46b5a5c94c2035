#pragma once

// Measuring tools shared by the engine's sound tests: amplitudes of single
// harmonics by direct summation, and windowed power spectra of long renders.
#include "processor/engine/blocks/FourierTransform.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace velkhorn::test
{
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

template <typename Sample>
double rms (const Sample* x, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += (double) x[i] * (double) x[i];
    return n == 0 ? 0.0 : std::sqrt (sum / (double) n);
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
