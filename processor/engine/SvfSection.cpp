/*
 * Solves each sample's implicit loop for the high-pass, derives the band-pass and low-pass from
 * it, then advances both integrators.
 */
#include "processor/engine/SvfSection.h"

#include <algorithm>

namespace velkhorn::engine
{
SvfSection::Outputs SvfSection::process (double input) noexcept
{
    const double g = coefficient;
    const double r = damping;
    const double s1 = state1;
    const double s2 = state2;

    // Exact when linear: g = 1, R = 2, zero states and input 1 give 0.25; otherwise Newton's
    // starting guess.
    double hp = (input - (r + g) * s1 - s2) * normaliser;

    if (newton)
    {
        for (int step = 0; step < 2; ++step)
        {
            const double b = g * hp + s1;
            const double w = b * b;
            const double a = 1.0 / (1.0 + w);
            const double residual = hp - input + r * b + saturation * w * b * a + g * b + s2;
            const double slope = 1.0 + g * (r + saturation * w * (w + 3.0) * (a * a)) + g * g;
            // Negative damping can bring the slope to zero or below; the floor keeps the divisor
            // positive.
            hp = hp - residual / std::max (slope, 1.0e-6);
        }
    }

    const double bp = g * hp + s1;
    const double lp = g * bp + s2;
    // Equals 2 bp - s1, the trapezoidal update.
    state1 = g * hp + bp;
    state2 = g * bp + lp;
    bandPass = bp;
    return { hp, bp, lp };
}
} // namespace velkhorn::engine
