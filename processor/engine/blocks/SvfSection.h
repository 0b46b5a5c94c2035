#pragma once

#include "processor/engine/blocks/EngineFormulas.h"

#include <cmath>

namespace velkhorn::engine
{
/** tan(x) for the section's coefficient g = tan(pi fc / rate), as a quick form: the series of
    formulas::prewarpSeries below x = 1/8 (fc under rate / 25), within one unit in the last place
    of std::tan; std::tan itself above. */
template <class M = ScalarMaths>
inline double quickPrewarp (double x) noexcept
{
    if (! (std::abs (x) <= formulas::prewarpSeriesLimit))
        return std::tan (x);
    return formulas::prewarpSeries<M> (x);
}

/** The argument pi fc / rate of a section's g = tan (pi fc / rate), for a double or a register. */
template <class T>
[[gnu::always_inline]] inline T prewarpArgument (T hz, T rate) noexcept
{
    return T (3.141592653589793) * hz / rate;
}

/** A section's g^2 + R g + 1, whose inverse is its normaliser h (for a double or a register). */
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
