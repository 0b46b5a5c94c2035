#pragma once

#include "processor/engine/blocks/LogCoshSaturator.h"
#include "processor/engine/blocks/SvfSection.h"

namespace velkhorn::engine
{
/** The record of a grind voice's driven four-pole low-pass, run at four times
    the rate (by the lanes, GrindLanes.h, which keep its coefficients once for
    all voices):
    input drive k tanh(G s) (antiderivative anti-aliased, k = 1 / tanh G so an
    input of 1 passes as 1), then a resonant section of damping
    R = a (1 - r)^p - b r^q = 2 (1 - r)^2 - 0.06 r^8 (R < 0 near the top of the
    range: it self-oscillates, held by its soft limit) and a Butterworth section
    (R = sqrt 2, linear). Gain at the cutoff: 1 / (sqrt 2 R) for small signals.
    The cutoff is held within [min(10, 0.45 fs), 0.45 fs] of the base rate fs. */
struct VoiceFilter
{
    double dampingScale = 2.0;
    double dampingExponent = 2.0;
    double resonanceDip = 0.06;
    double resonanceDipExponent = 8.0;
    SvfSection section1;
    SvfSection section2;
    LogCoshSaturator inputDrive {}; // normalisation follows the gain; gain 1 until the first drive setting
    double sampleRate = 96000.0; // the oversampled rate
    double cutoffHz = 1000.0;
    double damping = 2.0;

    /** Preparation for a new base rate fs: runs at 4 fs, the cutoff is limited
        for fs, the second section is linear and every state is cleared. */
    void prepare (double baseRate) noexcept;

    /** Section states and the drive's memories back to 0. */
    void clear() noexcept
    {
        section1.clear();
        section2.clear();
        inputDrive.clear();
    }
};

/** x^e for x in [0, 1], over a sample type (blocks/EngineFormulas.h); the damping law's whole
    exponents 2, 4 and 8 by squaring, which a modulated resonance asks for every sample (within a
    few units in the last place of pow), any other through `pow`. */
template <class M, class Pow>
[[gnu::always_inline]] inline typename M::T dampingPower (typename M::T x, double e, Pow&& pow) noexcept
{
    using T = typename M::T;
    if (e == 2.0)
        return x * x;
    if (e == 4.0)
        return (x * x) * (x * x);
    if (e == 8.0)
    {
        const T x4 = (x * x) * (x * x);
        return x4 * x4;
    }
    return pow (x, e);
}

/** The resonant section's damping R = a (1 - r)^p - b r^q of the law's terms, for a resonance
    clamped to 0..1 (as std::clamp takes it). */
template <class M, class Pow>
[[gnu::always_inline]] inline typename M::T resonantDampingOf (const VoiceFilter& law, typename M::T resonance,
                                                               Pow&& pow) noexcept
{
    using T = typename M::T;
    const T r = formulas::clampTo<M> (resonance, T (0.0), T (1.0));
    return T (law.dampingScale) * dampingPower<M> (T (1.0) - r, law.dampingExponent, pow)
         - T (law.resonanceDip) * dampingPower<M> (r, law.resonanceDipExponent, pow);
}

/** The cutoff limits of a voice running at base rate fs: [min(10, 0.45 fs), 0.45 fs]
    (formulas::frequencyRangeAt), over a sample type (blocks/EngineFormulas.h), as std::clamp
    takes them. */
template <class M>
[[gnu::always_inline]] inline typename M::T limitVoiceCutoffOf (typename M::T hz, double baseRate) noexcept
{
    using T = typename M::T;
    const formulas::FrequencyRange range = formulas::frequencyRangeAt (baseRate);
    return formulas::clampTo<M> (hz, T (range.lower), T (range.upper));
}

/** limitVoiceCutoffOf for one double (inline: every sample's cutoff passes through it). */
inline double limitVoiceCutoff (double hz, double baseRate) noexcept
{
    return limitVoiceCutoffOf<ScalarMaths> (hz, baseRate);
}
} // namespace velkhorn::engine
