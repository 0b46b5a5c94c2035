// The grind voices' wavetable reads for every x86-64 processor: SSE2, two voices a register.
#define VELKHORN_READ_KERNEL_NAMESPACE readKernelSse2
#include "processor/engine/kernels/GrindReadKernel.h"

#include "processor/engine/kernels/EngineKernels.h"

namespace velkhorn::engine::kernels
{
void readVoicesSse2 (const GrindTableRead& table, const GrindVoiceReads& voices, double* output, int count) noexcept
{
    readKernelSse2::VoiceReadLanes<xsimd::sse2>::read (table, voices, output, count);
}
} // namespace velkhorn::engine::kernels
