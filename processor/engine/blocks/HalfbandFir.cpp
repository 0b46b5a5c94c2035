/*
 * Computes the odd-offset taps of a Kaiser-windowed sinc, then rescales them by their actual sum.
 */
#include "processor/engine/blocks/HalfbandFir.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velkhorn::engine
{
namespace
{
constexpr double kaiserBeta = 10.0;
// Equals besselI0 (kaiserBeta), so it must change whenever kaiserBeta does.
constexpr double besselI0OfBeta = 2815.7166284662553;

/** Zeroth-order modified Bessel function of the first kind, 40 series terms. */
double besselI0 (double z) noexcept
{
    const double halfZ = z / 2.0;
    double term = 1.0; // (z/2)^m / m!
    double sum = 1.0;
    for (int m = 1; m < 40; ++m)
    {
        term *= halfZ / (double) m;
        sum += term * term;
    }
    return sum;
}
} // namespace

void HalfbandFir::design() noexcept
{
    for (int j = 0; j < tapCount; ++j)
    {
        // Odd for every j, so the division by a below never meets zero.
        const double a = (double) (2 * j - 47);
        const double x = a / 48.0;
        const double z = kaiserBeta * std::sqrt (std::max (0.0, 1.0 - x * x));
        const double window = besselI0 (z) / besselI0OfBeta;
        // The sine is +1 or -1 here: before the window, a = 1 gives 1/pi and a = 3 gives -1/(3
        // pi).
        taps[(std::size_t) j] = window * std::sin (a * std::numbers::pi / 2.0) / (a * std::numbers::pi);
    }

    double sum = 0.0;
    for (const double tap : taps)
        sum += tap;
    if (sum != 0.0)
        for (auto& tap : taps)
            tap *= 0.5 / sum;
}
} // namespace velkhorn::engine
