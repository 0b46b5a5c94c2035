/*
 * Steps one filter section, or two in the lanes of an SSE2 register, by one sample. Both forms
 * solve the high-pass first, since it depends on the band-pass and low-pass of the same sample: a
 * closed linear solution, refined by Newton steps where the damping saturates. The integrator
 * states advance only from the solved value. The pair form keeps the scalar form's order of
 * operations, so a change to either formula belongs in both.
 */
#include "processor/engine/blocks/SvfSection.h"

#include <algorithm>

#include <emmintrin.h>

namespace velkhorn::engine
{
SvfSection::Outputs SvfSection::process (double input) noexcept
{
    const double g = coefficient;
    const double r = damping;
    const double s1 = state1;
    const double s2 = state2;

    // Exact for the linear filter, and Newton's starting point otherwise. With g = 1, R = 2, h =
    // 1/4, states at 0 and an input of 1, all three outputs are 0.25, and 0.25 + 2 * 0.25 + 0.25
    // gives the input back.
    double hp = (input - (r + g) * s1 - s2) * normaliser;

    if (newton)
    {
        for (int step = 0; step < 2; ++step)
        {
            const double b = g * hp + s1;
            const double w = b * b;
            const double a = 1.0 / (1.0 + w);
            const double residual = hp - input + r * b + saturation * w * b * a + g * b + s2;
            // The residual's derivative by hp, where b moves by g: b^3 / (1 + b^2) has the slope w
            // (w + 3) / (1 + w)^2, which is 1 at b = 1.
            const double slope = 1.0 + g * (r + saturation * w * (w + 3.0) * (a * a)) + g * g;
            // Negative damping can bring the slope to 0 or below; the floor keeps the divisor
            // positive.
            hp = hp - residual / std::max (slope, 1.0e-6);
        }
    }

    const double bp = g * hp + s1;
    const double lp = g * bp + s2;
    // Trapezoidal update: the state takes g * hp twice, once here and once within bp.
    state1 = g * hp + bp;
    state2 = g * bp + lp;
    bandPass = bp;
    return { hp, bp, lp };
}

namespace
{
/** Both sections' coefficients, states and inputs side by side, and the high-pass before any
    Newton step. */
struct PairTerms
{
    __m128d g, r, u, s1, s2, input, highPass;
};

inline PairTerms pairTermsOf (const SvfSection& first, const SvfSection& second, double firstInput,
                              double secondInput) noexcept
{
    // _mm_set_pd takes the high lane first, so the swap puts the first section in lane 0, where
    // finishPair reads it back.
    const auto pair = [] (double a, double b) { return _mm_set_pd (b, a); };
    PairTerms t;
    t.g = pair (first.coefficient, second.coefficient);
    t.r = pair (first.damping, second.damping);
    t.u = pair (first.saturation, second.saturation);
    t.s1 = pair (first.state1, second.state1);
    t.s2 = pair (first.state2, second.state2);
    t.input = pair (firstInput, secondInput);
    t.highPass = _mm_mul_pd (_mm_sub_pd (_mm_sub_pd (t.input, _mm_mul_pd (_mm_add_pd (t.r, t.g), t.s1)), t.s2),
                             pair (first.normaliser, second.normaliser));
    return t;
}

/** The integrator update shared by both pair forms, once the high-pass is solved. */
inline void finishPair (SvfSection& first, SvfSection& second, __m128d g, __m128d hp, __m128d s1, __m128d s2,
                        SvfSection::Outputs& firstOutputs, SvfSection::Outputs& secondOutputs) noexcept
{
    const __m128d bp = _mm_add_pd (_mm_mul_pd (g, hp), s1);
    const __m128d lp = _mm_add_pd (_mm_mul_pd (g, bp), s2);
    const __m128d newState1 = _mm_add_pd (_mm_mul_pd (g, hp), bp);
    const __m128d newState2 = _mm_add_pd (_mm_mul_pd (g, bp), lp);

    // _mm_store_pd needs 16-byte alignment.
    alignas (16) double hps[2], bps[2], lps[2], st1[2], st2[2];
    _mm_store_pd (hps, hp);
    _mm_store_pd (bps, bp);
    _mm_store_pd (lps, lp);
    _mm_store_pd (st1, newState1);
    _mm_store_pd (st2, newState2);
    first.state1 = st1[0];
    second.state1 = st1[1];
    first.state2 = st2[0];
    second.state2 = st2[1];
    first.bandPass = bps[0];
    second.bandPass = bps[1];
    firstOutputs = { hps[0], bps[0], lps[0] };
    secondOutputs = { hps[1], bps[1], lps[1] };
}
} // namespace

// Both inputs are taken before either section moves, so the second cannot be fed the first's
// output of the same call.
void SvfSection::processPair (SvfSection& first, SvfSection& second, double firstInput, double secondInput,
                              Outputs& firstOutputs, Outputs& secondOutputs) noexcept
{
    // The lanes share one path through the Newton loop, so sections that differ here step one by
    // one; below, first.newton speaks for both.
    if (first.newton != second.newton)
    {
        firstOutputs = first.process (firstInput);
        secondOutputs = second.process (secondInput);
        return;
    }

    const PairTerms t = pairTermsOf (first, second, firstInput, secondInput);
    const __m128d g = t.g, r = t.r, u = t.u, s1 = t.s1, s2 = t.s2, input = t.input;
    const __m128d one = _mm_set1_pd (1.0);

    __m128d hp = t.highPass;

    if (first.newton)
    {
        const __m128d three = _mm_set1_pd (3.0);
        const __m128d smallestSlope = _mm_set1_pd (1.0e-6);
        for (int step = 0; step < 2; ++step)
        {
            const __m128d b = _mm_add_pd (_mm_mul_pd (g, hp), s1);
            const __m128d w = _mm_mul_pd (b, b);
            const __m128d a = _mm_div_pd (one, _mm_add_pd (one, w));
            const __m128d uw = _mm_mul_pd (u, w);
            __m128d residual = _mm_sub_pd (hp, input);
            residual = _mm_add_pd (residual, _mm_mul_pd (r, b));
            residual = _mm_add_pd (residual, _mm_mul_pd (_mm_mul_pd (uw, b), a));
            residual = _mm_add_pd (residual, _mm_mul_pd (g, b));
            residual = _mm_add_pd (residual, s2);
            const __m128d curve = _mm_mul_pd (_mm_mul_pd (uw, _mm_add_pd (w, three)), _mm_mul_pd (a, a));
            const __m128d slope = _mm_add_pd (_mm_add_pd (one, _mm_mul_pd (g, _mm_add_pd (r, curve))), _mm_mul_pd (g, g));
            // max (smallest, slope) keeps a NaN slope, as std::max (slope, smallest) does.
            hp = _mm_sub_pd (hp, _mm_div_pd (residual, _mm_max_pd (smallestSlope, slope)));
        }
    }

    finishPair (first, second, g, hp, s1, s2, firstOutputs, secondOutputs);
}

} // namespace velkhorn::engine
