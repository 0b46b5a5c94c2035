#pragma once

#include "processor/engine/blocks/LogCoshSaturator.h"

namespace velkhorn::engine
{

/** Four antiderivative-antialiased tanh saturators (LogCoshSaturator) stepped at once on SIMD
    lanes: F(u) = (log1p(exp(-2|g u|)) + |g u| - ln 2) n / g for all four inputs in one pass, then
    each output is (F(u) - F(u_prev)) / (u - u_prev), or n tanh(g (u_prev + u) / 2) where the step
    is below 1e-6, exactly as LogCoshSaturator::process. The vector exp and log1p round
    differently from the C library's (a few units in the last place of F), so outputs differ
    from process() by rounding only. Audio thread; no allocation. */
struct CeilingLanes
{
    /** Replaces values[0..3] by saturators[0..3]'s outputs and advances their state. */
    using Step = void (*) (LogCoshSaturator* saturators, double* values) noexcept;

    /** The lanes for this processor (AVX2 with FMA), or nullptr where it lacks them. */
    static Step available() noexcept;
};

/** The AVX2 step itself; only to be called on processors that have AVX2 and FMA. */
void stepCeilingLanesAvx2 (LogCoshSaturator* saturators, double* values) noexcept;

} // namespace velkhorn::engine
