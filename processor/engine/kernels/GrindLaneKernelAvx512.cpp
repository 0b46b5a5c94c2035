// The grind lanes for processors with AVX-512 F: all eight lanes in one register
// (from five voices on; fewer run on the AVX2 kernel).
// This file alone is compiled for AVX-512 F (see processor/engine/CMakeLists.txt), and is
// only entered after the processor and the system have been seen to support them.
#define VELKHORN_LANE_KERNEL_NAMESPACE laneKernelAvx512
// GCC 12's AVX-512 intrinsics start some results from an undefined register, which its own
// uninitialised-value warnings then flag inside the intrinsic headers.
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic ignored "-Wuninitialized"
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "processor/engine/kernels/GrindLaneKernel.h"

#if ! defined(__AVX512F__)
    #error "this file must be compiled with -mavx512f"
#endif

namespace velkhorn::engine
{
namespace
{
using Arch = xsimd::avx512f;

void render (GrindLaneState& s, GrindLaneSettings& c, const double* input, double* output, int voices) noexcept
{
    // Up to four voices fit one AVX2 register, which costs half of an eight-lane one; the
    // state is laid out alike for both, so the kernels take turns on it as the count changes.
    if (voices <= 4)
        avx2GrindLaneKernels().render (s, c, input, output, voices);
    else
        laneKernelAvx512::renderLanes<Arch> (s, c, input, output, voices);
}

// The wavetable reads stay on the AVX2 kernel (every processor that runs this one runs AVX2 and FMA).
constexpr GrindLaneKernels kernels { render, readGrindVoicesAvx2, "avx512" };
} // namespace

const GrindLaneKernels& avx512GrindLaneKernels() noexcept
{
    return kernels;
}
} // namespace velkhorn::engine
