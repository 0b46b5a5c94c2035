/*
 * Measures levels and frequencies in rendered audio held as doubles. The two frequency searches
 * work in two stages: a zero-padded spectrum picks a bin inside the requested band, then a
 * golden-section search between its two neighbours reads the transform directly at frequencies off
 * the bin grid. Both stages use the same window, so the coarse peak brackets the fine one. No
 * state is kept between calls.
 */
#include "SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace velkhorn::test
{
namespace
{
using std::numbers::pi;

size_t endOf (const std::vector<double>& x, size_t to)
{
    return std::min (to, x.size());
}

/** Hann-windowed magnitude spectrum, zero-padded to at least 4x the length. */
std::vector<double> spectrum (const std::vector<double>& x, size_t& fftSize)
{
    // A power of two for the transform: 1000 samples give 4096, so the bins lie a little closer
    // than a quarter of sampleRate / 1000.
    fftSize = 1;
    while (fftSize < 4 * x.size())
        fftSize <<= 1;
    std::vector<std::complex<double>> a (fftSize);
    const double n = (double) x.size();
    for (size_t i = 0; i < x.size(); ++i)
        a[i] = x[i] * (0.5 - 0.5 * std::cos (2.0 * pi * (double) i / n));
    velkhorn::engine::fourierTransform (a, false);
    std::vector<double> mag (fftSize / 2);
    for (size_t k = 0; k < mag.size(); ++k)
        mag[k] = std::abs (a[k]);
    return mag;
}

/** Golden-section search of the windowed transform's peak between a and b. */
double refinePeak (const std::vector<double>& x, double sampleRate, double a, double b)
{
    // With this ratio one inner point of the old interval is also an inner point of the new one,
    // so a pass needs one new sum. From [0, 1] with c = 0.382 and d = 0.618, dropping the top
    // leaves [0, 0.618] with d = 0.382 and a new c = 0.236.
    const double ratio = 0.6180339887498949;
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double fc = toneMagnitude (x, sampleRate, c), fd = toneMagnitude (x, sampleRate, d);
    for (int i = 0; i < 60 && b - a > 1e-7; ++i)
    {
        if (fc > fd)
        {
            b = d; d = c; fd = fc;
            c = b - ratio * (b - a);
            fc = toneMagnitude (x, sampleRate, c);
        }
        else
        {
            a = c; c = d; fc = fd;
            d = a + ratio * (b - a);
            fd = toneMagnitude (x, sampleRate, d);
        }
    }
    return 0.5 * (a + b);
}
} // namespace

double peakAbs (const std::vector<double>& x, size_t from, size_t to)
{
    to = endOf (x, to);
    double peak = 0.0;
    for (size_t i = from; i < to; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

double toneMagnitude (const std::vector<double>& x, double sampleRate, double hz)
{
    const double n = (double) x.size();
    const double w = 2.0 * pi * hz / sampleRate;
    // Recurrence-free sum in double: accurate enough for a few hundred thousand samples.
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double win = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / n);
        windowSum += win;
        re += x[i] * win * std::cos (w * (double) i);
        im -= x[i] * win * std::sin (w * (double) i);
    }
    // A real sine splits between positive and negative frequency, hence the 2. The window sum is 0
    // for empty input and for a single sample, whose weight is 0.
    return windowSum > 0.0 ? 2.0 * std::sqrt (re * re + im * im) / windowSum : 0.0;
}

double peakFrequency (const std::vector<double>& x, double sampleRate, double lowHz, double highHz)
{
    size_t fftSize = 0;
    const auto mag = spectrum (x, fftSize);
    const double binHz = sampleRate / (double) fftSize;
    const size_t lo = (size_t) std::max (1.0, std::floor (lowHz / binHz));
    const size_t hi = std::min (mag.size() - 2, (size_t) std::ceil (highHz / binHz));
    size_t best = lo;
    for (size_t k = lo; k <= hi; ++k)
        if (mag[k] > mag[best])
            best = k;
    return refinePeak (x, sampleRate, ((double) best - 1.0) * binHz, ((double) best + 1.0) * binHz);
}

double fundamentalFrequency (const std::vector<double>& x, double sampleRate,
                             double lowHz, double highHz, double thresholdDb)
{
    size_t fftSize = 0;
    const auto mag = spectrum (x, fftSize);
    const double binHz = sampleRate / (double) fftSize;
    // Starting at bin 2 keeps DC out of the neighbour comparison below; the upper limit leaves
    // room for k + 1.
    const size_t lo = (size_t) std::max (2.0, std::floor (lowHz / binHz));
    const size_t hi = std::min (mag.size() - 2, (size_t) std::ceil (highHz / binHz));
    double strongest = 0.0;
    for (size_t k = lo; k <= hi; ++k)
        strongest = std::max (strongest, mag[k]);
    if (strongest <= 0.0)
        return 0.0;

    const double threshold = strongest * std::pow (10.0, -thresholdDb / 20.0);
    // The flank of a stronger partial can pass the threshold too, but it is not as high as both
    // its neighbours. At 20 dB the threshold is a tenth of the strongest bin.
    for (size_t k = lo; k <= hi; ++k)
        if (mag[k] >= threshold && mag[k] >= mag[k - 1] && mag[k] >= mag[k + 1])
            return refinePeak (x, sampleRate, ((double) k - 1.0) * binHz, ((double) k + 1.0) * binHz);
    return 0.0;
}

long firstAbove (const std::vector<double>& x, double threshold)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return (long) i;
    return -1;
}

} // namespace velkhorn::test
