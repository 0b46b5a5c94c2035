#pragma once

#include "processor/engine/blocks/EngineFormulas.h"

#include <cmath>

namespace velkhorn::engine
{

/** Antiderivative-antialiased tanh: y = n * tanh(g * u), n = 1 / tanh(g) (or 1 with a fixed scale).

    With F(u) = n / g * ln cosh(g u), written as (ln((1 + exp(-2|gu|)) / 2) + |gu|) * n / g so it
    cannot overflow, each output is the mean of the curve between the previous and the current
    input: (F(u) - F(u_prev)) / (u - u_prev). When successive inputs differ by less than 1e-6 the
    curve is taken at their midpoint instead. With the normalisation following the gain an input
    of 1 gives exactly 1 once settled, whatever the gain.

    The maths policy M picks the antiderivative's form: the engine's own (ScalarMaths, or a
    kernel file's policy, which fuses where its instruction set can), or the C library's for the
    reference renders (LibraryMaths); a saturator keeps to one of them. */
struct LogCoshSaturator
{
    int fixedScale = 0;
    double gain = 1.0;
    double normalisation = 1.3130352854993315;
    /** normalisation / gain, the antiderivative's factor: it moves only with the gain. */
    double scale = 1.3130352854993315;
    double previousInput = 0.0;
    double previousAntiderivative = 0.0;

    LogCoshSaturator() = default;
    /** A saturator of gain 1: normalised by 1 / tanh(1), or fixed at 1 when fixedScale is set. */
    explicit LogCoshSaturator (int fixedScaleFlag) noexcept;

    /** The gain a saturator runs at for g: g, or 1e-9 with g's sign where g lies closer to 0
        (the callers never pass gains near 0; the floor only keeps F(u) free of a division by
        zero). */
    static double runningGain (double g) noexcept
    {
        constexpr double smallestGain = 1.0e-9;
        return std::abs (g) < smallestGain ? (g < 0.0 ? -smallestGain : smallestGain) : g;
    }
    /** n = 1 / tanh(g) of a running gain g: an input of 1 gives exactly 1 once settled. */
    static double normalisationOf (double gain) noexcept { return 1.0 / std::tanh (gain); }

    template <class M = ScalarMaths>
    void setGain (double g) noexcept;
    template <class M = ScalarMaths>
    double process (double u) noexcept
    {
        double integral;
        const double y = formulas::logCoshMeanStep<M> (u, previousInput, previousAntiderivative, gain, normalisation, scale,
                                                       integral);
        previousInput = u;
        previousAntiderivative = integral;
        return y;
    }
    void clear() noexcept;

    template <class M = ScalarMaths>
    double antiderivative (double u) const noexcept
    {
        return formulas::logCoshIntegral<M> (u, gain, scale);
    }
};

} // namespace velkhorn::engine
