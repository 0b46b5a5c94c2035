#pragma once

// Two one-pole smoothers side by side in one SSE2 register (one smoother a lane): the step of
// ParameterSmoother::next (formulas::smootherStep) over both at once, each lane's number the
// scalar smoother's. Baseline x86-64 (SSE2); audio thread, no allocation.

#include "processor/engine/blocks/EngineFormulas.h"

#include <emmintrin.h>

#include <xsimd/xsimd.hpp>

namespace velkhorn::engine
{
/** The formulas' policy for two doubles in an SSE2 register, as far as the smoother's step asks
    for it. max is std::max lane by lane (the first unless it is below the second, so the first
    where either is not a number), as ScalarMaths takes it. */
struct SmootherPairMaths
{
    using T = xsimd::batch<double, xsimd::sse2>;
    using Mask = xsimd::batch_bool<double, xsimd::sse2>;
    [[gnu::always_inline]] static T abs (T x) noexcept { return xsimd::abs (x); }
    // maxpd takes its second operand unless the first is above it.
    [[gnu::always_inline]] static T max (T a, T b) noexcept { return _mm_max_pd (b, a); }
    [[gnu::always_inline]] static T select (Mask m, T a, T b) noexcept { return xsimd::select (m, a, b); }
};

/** ParameterSmoother::next of two smoothers side by side, their currents, targets and
    coefficients lane by lane. */
[[gnu::always_inline]] inline __m128d smoothersNext (__m128d current, __m128d target, __m128d coefficients) noexcept
{
    return formulas::smootherStep<SmootherPairMaths> (current, target, coefficients);
}
} // namespace velkhorn::engine
