#include "MeterBiquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
using std::numbers::pi;

// The analogue prototype of the K-weighting filters.
constexpr double shelfHz = 1681.974450955533;
constexpr double shelfGainDb = 3.999843853973347;
constexpr double shelfQ = 0.7071752369554196;
// Exponent of the shelf's gain at its centre: the prototype's band gain is
// Vh^0.4996667741545416 rather than exactly its geometric mean.
constexpr double shelfBandExponent = 0.4996667741545416;
constexpr double highPassHz = 38.13547087602444;
constexpr double highPassQ = 0.5003270373238773;

/** The frequency kept away from 0 and from the Nyquist frequency, where a
    section's poles would reach the unit circle. */
double belowNyquist (double hz, double sampleRate) noexcept
{
    return std::clamp (hz, 1.0e-4 * sampleRate, 0.45 * sampleRate);
}

bool usableRate (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate > 0.0;
}

/** The terms that the cookbook's second-order low- and high-pass share: cos w and
    alpha = sin w / (2 q) at w = 2 pi f / fs, and a0 = 1 + alpha. */
struct CookbookTerms
{
    double c;
    double alpha;
    double a0;
};

CookbookTerms cookbookTerms (double cutoffHz, double q, double sampleRate) noexcept
{
    const double w = 2.0 * pi * belowNyquist (cutoffHz, sampleRate) / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    return { std::cos (w), alpha, 1.0 + alpha };
}

/** tan(pi f / fs): the pre-warped analogue frequency of the bilinear transform. */
double prewarp (double hz, double sampleRate) noexcept
{
    return std::tan (pi * belowNyquist (hz, sampleRate) / sampleRate);
}
} // namespace

void MeterBiquad::setKWeightingShelf (double sampleRate) noexcept
{
    if (! usableRate (sampleRate))
        return;

    const double k = prewarp (shelfHz, sampleRate);
    const double vh = std::pow (10.0, shelfGainDb / 20.0);
    const double vb = std::pow (vh, shelfBandExponent);
    const double a0 = 1.0 + k / shelfQ + k * k;

    b0 = (vh + vb * k / shelfQ + k * k) / a0;
    b1 = 2.0 * (k * k - vh) / a0;
    b2 = (vh - vb * k / shelfQ + k * k) / a0;
    a1 = 2.0 * (k * k - 1.0) / a0;
    a2 = (1.0 - k / shelfQ + k * k) / a0;
}

void MeterBiquad::setKWeightingHighPass (double sampleRate) noexcept
{
    if (! usableRate (sampleRate))
        return;

    // The published 48 kHz filter has the numerator 1, -2, 1 without the
    // division by a0, which lifts its pass band by 0.043 dB; the loudness
    // offset of -0.691 dB is calibrated with that lift. The same lift is kept
    // at every rate, so a tone reads the same loudness at any rate.
    const auto denominator = [] (double k) { return 1.0 + k / highPassQ + k * k; };
    const double k = prewarp (highPassHz, sampleRate);
    const double a0 = denominator (k);
    const double passBandLift = denominator (std::tan (pi * highPassHz / 48000.0)) / a0;

    b0 = passBandLift;
    b1 = -2.0 * passBandLift;
    b2 = passBandLift;
    a1 = 2.0 * (k * k - 1.0) / a0;
    a2 = (1.0 - k / highPassQ + k * k) / a0;
}

void MeterBiquad::setLowPass (double cutoffHz, double q, double sampleRate) noexcept
{
    if (! usableRate (sampleRate))
        return;

    const auto [c, alpha, a0] = cookbookTerms (cutoffHz, q, sampleRate);

    b0 = (1.0 - c) / 2.0 / a0;
    b1 = (1.0 - c) / a0;
    b2 = b0;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
}

void MeterBiquad::setHighPass (double cutoffHz, double q, double sampleRate) noexcept
{
    if (! usableRate (sampleRate))
        return;

    const auto [c, alpha, a0] = cookbookTerms (cutoffHz, q, sampleRate);

    b0 = (1.0 + c) / 2.0 / a0;
    b1 = -(1.0 + c) / a0;
    b2 = b0;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
}
