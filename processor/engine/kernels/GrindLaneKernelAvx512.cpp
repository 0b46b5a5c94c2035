// The engine's kernels for processors with AVX-512 F: eight doubles a register (five to seven
// voices, and the five ceilings; the rest stays on the AVX2 forms, see EngineKernels.cpp).
// This file alone is compiled for AVX-512 F (see processor/engine/CMakeLists.txt), and is only entered through
// the AVX-512 table, after the processor and the system have been seen to support it.
#define VELKHORN_LANE_KERNEL_NAMESPACE laneKernelAvx512
#include "processor/engine/kernels/Avx512Diagnostics.h"
#include "processor/engine/kernels/GrindLaneKernel.h"
#include "processor/engine/kernels/EngineKernels.h"

#if ! defined(__AVX512F__)
    #error "this file must be compiled with -mavx512f"
#endif

namespace velkhorn::engine::kernels
{
using Arch = xsimd::avx512f;

void renderVoicesAvx512 (GrindLaneState& s, const GrindLaneConstants& fixed, GrindLaneControls& c,
                         const double* input, double* output, int voices) noexcept
{
    laneKernelAvx512::renderLanes<Arch> (s, fixed, c, input, output, voices);
}

void stepCeilingsAvx512 (LogCoshSaturator* saturators, double* values) noexcept
{
    laneKernelAvx512::stepCeilings<Arch> (saturators, values);
}

void stepCeilingRunAvx512 (LogCoshSaturator* saturators, double* values, int stride, int samples) noexcept
{
    laneKernelAvx512::stepCeilingRun<Arch> (saturators, values, stride, samples);
}

void stepSaturatorRunAvx512 (LogCoshSaturator& saturator, SaturatorRun& run) noexcept
{
    laneKernelAvx512::stepSaturatorRun<Arch> (saturator, run);
}

void computePostRunCoefficientsAvx512 (PostRunCoefficients& run, int from, int to) noexcept
{
    laneKernelAvx512::computePostRunCoefficients<Arch> (run, from, to);
}
} // namespace velkhorn::engine::kernels
