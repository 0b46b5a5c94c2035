// The grind voices' wavetable reads for processors with AVX-512: eight lanes a register, so
// that five to seven voices (or eight of one voice's samples) take one pass. This file alone
// (with the other AVX-512 kernels) is compiled with -mavx512f (see processor/engine/CMakeLists.txt),
// and is only entered after the processor has been seen to support it.
#define VELKHORN_READ_KERNEL_NAMESPACE readKernelAvx512
#include "processor/engine/kernels/Avx512Diagnostics.h"
#include "processor/engine/kernels/GrindReadKernel.h"
#include "processor/engine/kernels/EngineKernels.h"

#include <immintrin.h>

#if ! defined(__AVX512F__)
    #error "this file must be compiled with -mavx512f"
#endif

namespace velkhorn::engine
{
namespace readKernelAvx512
{
namespace
{
using Arch = xsimd::avx512f;

/** The six taps of eight lanes as six rows: taps 0-3 of lanes l and l + 4 widened into one
    register and transposed across the four such registers; taps 4 and 5 of four lanes loaded
    into one register, widened, and their evens and odds picked across the two. */
template <>
struct TapRows<Arch>
{
    using B = xsimd::batch<double, Arch>;

    static void load (const std::uintptr_t (&from)[8], B (&rows)[6]) noexcept
    {
        const auto taps = [&from] (int l) { return reinterpret_cast<const float*> (from[l]); };
        __m512d head[4];
        for (int l = 0; l < 4; ++l)
            head[l] = _mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_cvtps_pd (_mm_loadu_ps (taps (l)))),
                                          _mm256_cvtps_pd (_mm_loadu_ps (taps (l + 4))), 1);
        // Within each half: taps 0 and 2, and 1 and 3, of lanes (0, 1) and (2, 3).
        const __m512d even01 = _mm512_unpacklo_pd (head[0], head[1]), odd01 = _mm512_unpackhi_pd (head[0], head[1]);
        const __m512d even23 = _mm512_unpacklo_pd (head[2], head[3]), odd23 = _mm512_unpackhi_pd (head[2], head[3]);
        const __m512i first = _mm512_setr_epi64 (0, 1, 8, 9, 4, 5, 12, 13);
        const __m512i second = _mm512_setr_epi64 (2, 3, 10, 11, 6, 7, 14, 15);
        rows[0] = _mm512_permutex2var_pd (even01, first, even23);
        rows[1] = _mm512_permutex2var_pd (odd01, first, odd23);
        rows[2] = _mm512_permutex2var_pd (even01, second, even23);
        rows[3] = _mm512_permutex2var_pd (odd01, second, odd23);

        // Taps 4 and 5 of lanes l to l + 3, a lane's two side by side.
        const auto tails = [&taps] (int l)
        {
            const auto pair = [&taps] (int a, int b)
            {
                return _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (taps (a) + 4))),
                                     reinterpret_cast<const __m64*> (taps (b) + 4));
            };
            return _mm512_cvtps_pd (_mm256_insertf128_ps (_mm256_castps128_ps256 (pair (l, l + 1)), pair (l + 2, l + 3), 1));
        };
        const __m512d low = tails (0), high = tails (4);
        rows[4] = _mm512_permutex2var_pd (low, _mm512_setr_epi64 (0, 2, 4, 6, 8, 10, 12, 14), high);
        rows[5] = _mm512_permutex2var_pd (low, _mm512_setr_epi64 (1, 3, 5, 7, 9, 11, 13, 15), high);
    }
};
} // namespace
} // namespace readKernelAvx512

void kernels::readVoicesAvx512 (const GrindTableRead& table, const GrindVoiceReads& voices, double* output, int count) noexcept
{
    // Up to four lanes fill an AVX2 register: the eight-lane gathers and turns would be half idle.
    if (count <= 4)
    {
        readVoicesAvx2 (table, voices, output, count);
        return;
    }
    readKernelAvx512::VoiceReadLanes<readKernelAvx512::Arch>::read (table, voices, output, count);
}
} // namespace velkhorn::engine
