// The grind lanes for every x86-64 processor: SSE2, two voices a register.
#define VELKHORN_LANE_KERNEL_NAMESPACE laneKernelSse2
#include "processor/engine/kernels/GrindLaneKernel.h"

namespace velkhorn::engine
{
namespace
{
using Arch = xsimd::sse2;

void render (GrindLaneState& s, GrindLaneSettings& c, const double* input, double* output, int voices) noexcept
{
    laneKernelSse2::renderLanes<Arch> (s, c, input, output, voices);
}

constexpr GrindLaneKernels kernels { render, readGrindVoicesSse2, "sse2" };
} // namespace

const GrindLaneKernels& baselineGrindLaneKernels() noexcept
{
    return kernels;
}
} // namespace velkhorn::engine
