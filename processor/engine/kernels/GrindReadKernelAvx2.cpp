// The grind voices' wavetable reads for processors with AVX2 and FMA: four voices a register.
// This file alone (with the other AVX2 kernels) is compiled with -mavx2 -mfma (see
// processor/engine/CMakeLists.txt), and is only entered after the processor has been seen to
// support both.
#define VELKHORN_READ_KERNEL_NAMESPACE readKernelAvx2
#include "processor/engine/kernels/GrindReadKernel.h"
#include "processor/engine/kernels/EngineKernels.h"

#include <immintrin.h>

#if ! defined(__AVX2__) || ! defined(__FMA__)
    #error "this file must be compiled with -mavx2 -mfma"
#endif

namespace velkhorn::engine
{
namespace readKernelAvx2
{
namespace
{
using Arch = xsimd::fma3<xsimd::avx2>;

/** The six taps of four lanes as six rows: taps 0-3 widened four at a time and
    transposed 4 x 4, taps 4 and 5 of two lanes loaded into one register, widened and
    interleaved. */
template <>
struct TapRows<Arch>
{
    using B = xsimd::batch<double, Arch>;

    /** The taps `offset` bytes on from each lane's address. */
    static void load (const std::uintptr_t (&from)[4], std::uintptr_t offset, B (&rows)[6]) noexcept
    {
        __m256d head[4];
        for (int l = 0; l < 4; ++l)
            head[l] = _mm256_cvtps_pd (_mm_loadu_ps (reinterpret_cast<const float*> (from[l] + offset)));
        // Taps 4 and 5 of lanes l and l + 2, as the two halves of one register.
        const auto tails = [&from, offset] (int l)
        {
            const auto* low = reinterpret_cast<const float*> (from[l] + offset) + 4;
            const auto* high = reinterpret_cast<const float*> (from[l + 2] + offset) + 4;
            const __m128 pairs = _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (low))),
                                               reinterpret_cast<const __m64*> (high));
            return _mm256_cvtps_pd (pairs);
        };
        const __m256d even01 = _mm256_unpacklo_pd (head[0], head[1]), odd01 = _mm256_unpackhi_pd (head[0], head[1]);
        const __m256d even23 = _mm256_unpacklo_pd (head[2], head[3]), odd23 = _mm256_unpackhi_pd (head[2], head[3]);
        rows[0] = _mm256_permute2f128_pd (even01, even23, 0x20);
        rows[1] = _mm256_permute2f128_pd (odd01, odd23, 0x20);
        rows[2] = _mm256_permute2f128_pd (even01, even23, 0x31);
        rows[3] = _mm256_permute2f128_pd (odd01, odd23, 0x31);
        const __m256d tail02 = tails (0), tail13 = tails (1);
        rows[4] = _mm256_unpacklo_pd (tail02, tail13);
        rows[5] = _mm256_unpackhi_pd (tail02, tail13);
    }
};
} // namespace
} // namespace readKernelAvx2

void kernels::readVoicesAvx2 (const GrindTableRead& table, const GrindVoiceReads& voices, double* output, int count) noexcept
{
    // One or two voices fill a register of two: the four-lane gathers and turns would be half idle.
    // Built here, the two-lane form rounds in one instruction and keeps its operands in place.
    if (count <= 2)
    {
        readKernelAvx2::VoiceReadLanes<xsimd::sse4_2>::read (table, voices, output, count);
        return;
    }
    readKernelAvx2::VoiceReadLanes<readKernelAvx2::Arch>::read (table, voices, output, count);
}
} // namespace velkhorn::engine
