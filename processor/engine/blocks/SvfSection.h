#pragma once

#include "processor/engine/blocks/EngineFormulas.h"

#include <cmath>

namespace velkhorn::engine
{
namespace formulas
{
/** The series part of quickPrewarp for |x| <= 1/8, over a sample type (blocks/EngineFormulas.h). */
template <class M>
[[gnu::always_inline]] inline typename M::T quickPrewarpWithin (typename M::T x) noexcept
{
    using T = typename M::T;
    const T z = x * x;
    // The series in pairs of terms over z^2 and z^4 (Estrin's scheme): three steps deep instead
    // of seven, since a modulated cutoff waits for it every sample.
    const T z2 = z * z, z4 = z2 * z2;
    const T p01 = T (1.0 / 3.0) + z * T (2.0 / 15.0), p23 = T (17.0 / 315.0) + z * T (62.0 / 2835.0);
    const T p45 = T (1382.0 / 155925.0) + z * T (21844.0 / 6081075.0);
    const T p67 = T (929569.0 / 638512875.0) + z * T (6404582.0 / 10854718875.0);
    const T p = (p01 + z2 * p23) + z4 * (p45 + z2 * p67);
    return x + (z * x) * p;
}
} // namespace formulas

/** tan(x) for the section's coefficient g = tan(pi fc / rate), as a quick form: below x = 1/8
    (fc under rate / 25) the odd series x + x^3 (1/3 + 2/15 x^2 + ... ) up to x^17, whose
    truncation lies below 1e-19 of the result and whose rounding adds well under one unit in
    the last place, so it differs from std::tan by at most that unit; std::tan itself above. */
template <class M = ScalarMaths>
inline double quickPrewarp (double x) noexcept
{
    if (! (std::abs (x) <= 0.125))
        return std::tan (x);
    return formulas::quickPrewarpWithin<M> (x);
}

/** A section's g^2 + R g + 1, whose inverse is its normaliser h. */
template <class T>
[[gnu::always_inline]] inline T sectionDenominator (T g, T r) noexcept
{
    return g * g + r * g + T (1.0);
}

/** The record of one two-pole state-variable section in topology-preserving
    (trapezoidal) form, g = tan(pi fc / rate), damping R (2 x damping ratio, may
    go below 0), h = 1 / (g^2 + R g + 1). The kernels step it
    (EngineKernels::stepSectionPair, and stepCleanup or stepCleanupOverlapped for the cleanup
    filter's two pairs, from the formulas of blocks/EngineFormulas.h).

    With `newton` set, the damping path carries the soft limit u b^3 / (1 + b^2)
    of the band-pass b, solved by exactly two Newton steps per sample on
    hp + R b + u b^3 / (1 + b^2) + lp = v_in: a negative damping then settles
    into a bounded oscillation instead of growing. Without it the section is the
    plain linear filter. Audio thread; no allocation. */
struct SvfSection
{
    struct Outputs
    {
        double highPass;
        double bandPass;
        double lowPass;
    };

    double coefficient = 0.0; // g
    double damping = 2.0;     // R
    double saturation = 0.5;  // u
    double normaliser = 1.0;  // h
    double state1 = 0.0;
    double state2 = 0.0;
    double bandPass = 0.0;
    bool newton = true;

    /** g, R and h = 1 / (g^2 + R g + 1). */
    void setCoefficients (double g, double r) noexcept
    {
        coefficient = g;
        damping = r;
        normaliser = 1.0 / sectionDenominator (g, r);
    }

    /** Another section's g, R and h, without dividing for h again. */
    void takeCoefficientsOf (const SvfSection& other) noexcept
    {
        coefficient = other.coefficient;
        damping = other.damping;
        normaliser = other.normaliser;
    }

    /** Integrators and the stored band-pass back to 0 (coefficients stay). */
    void clear() noexcept
    {
        state1 = state2 = bandPass = 0.0;
    }
};
} // namespace velkhorn::engine
