// The grind lanes for processors with AVX2 and FMA: four voices a register.
// This file alone is compiled with -mavx2 -mfma (see processor/engine/CMakeLists.txt), and is
// only entered after the processor and the system have been seen to support
// both. Products and sums are fused where the kernel asks for it (its fma),
// never by contraction.
#define VELKHORN_LANE_KERNEL_NAMESPACE laneKernelAvx2
#include "processor/engine/kernels/GrindLaneKernel.h"

#if ! defined(__AVX2__) || ! defined(__FMA__)
    #error "this file must be compiled with -mavx2 -mfma"
#endif

namespace velkhorn::engine
{
namespace
{
using Arch = xsimd::fma3<xsimd::avx2>;

void render (GrindLaneState& s, GrindLaneSettings& c, const double* input, double* output, int voices) noexcept
{
    laneKernelAvx2::renderLanes<Arch> (s, c, input, output, voices);
}

constexpr GrindLaneKernels kernels { render, readGrindVoicesAvx2, "avx2+fma" };
} // namespace

const GrindLaneKernels& avx2GrindLaneKernels() noexcept
{
    return kernels;
}
} // namespace velkhorn::engine
