// The four ceilings' antiderivatives in one AVX2 register. This file alone (with the grind lanes'
// AVX2 kernel) is compiled with -mavx2 -mfma, and is only entered after the processor has been
// seen to support both.
#include "processor/engine/post/CeilingLanes.h"

// xsimd's scalar helpers for sin and cos are plain inline functions; this file keeps copies of
// its own so that no baseline object ever links the AVX2 ones.
#define __kernel_rem_pio2 __kernel_rem_pio2_ceilingLanesAvx2
#define __ieee754_rem_pio2 __ieee754_rem_pio2_ceilingLanesAvx2
#include <xsimd/xsimd.hpp>
#undef __kernel_rem_pio2
#undef __ieee754_rem_pio2

#include <cmath>
#include <numbers>

#if ! defined(__AVX2__) || ! defined(__FMA__)
    #error "this file must be compiled with -mavx2 -mfma"
#endif

namespace velkhorn::engine
{
namespace
{
using Arch = xsimd::fma3<xsimd::avx2>;
using B = xsimd::batch<double, Arch>;
using std::numbers::ln2;
constexpr double midpointThreshold = 1.0e-6;
} // namespace

void stepCeilingLanesAvx2 (LogCoshSaturator* saturators, double* values) noexcept
{
    alignas (32) double gain[4], normalisation[4], previousInput[4], previousAntiderivative[4];
    for (int k = 0; k < 4; ++k)
    {
        gain[k] = saturators[k].gain;
        normalisation[k] = saturators[k].normalisation;
        previousInput[k] = saturators[k].previousInput;
        previousAntiderivative[k] = saturators[k].previousAntiderivative;
    }

    const B u = B::load_unaligned (values);
    const B g = B::load_aligned (gain);
    const B n = B::load_aligned (normalisation);
    const B x = xsimd::abs (g * u);
    const B f = (xsimd::log1p (xsimd::exp (B (-2.0) * x)) + x - B (ln2)) * n / g;
    const B step = u - B::load_aligned (previousInput);
    const B mean = (f - B::load_aligned (previousAntiderivative)) / step;

    alignas (32) double inputs[4], fu[4], means[4], steps[4];
    u.store_aligned (inputs);
    f.store_aligned (fu);
    mean.store_aligned (means);
    step.store_aligned (steps);
    for (int k = 0; k < 4; ++k)
    {
        auto& s = saturators[k];
        values[k] = std::abs (steps[k]) >= midpointThreshold
                        ? means[k]
                        : s.normalisation * std::tanh (s.gain * (s.previousInput + inputs[k]) * 0.5);
        s.previousInput = inputs[k];
        s.previousAntiderivative = fu[k];
    }
}

} // namespace velkhorn::engine
