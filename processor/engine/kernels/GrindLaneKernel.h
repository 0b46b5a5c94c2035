#pragma once

// The engine's kernels over xsimd: the grind voices' oversampled filter and
// shaper on SIMD lanes (one voice a lane, or one voice's four ticks side by
// side), the five ceilings and the cleanup filter's stereo pair, written once
// and compiled once per instruction set (see the kernel files that include this
// header, and EngineKernels.h for the tables that choose among them). Each
// including file first defines VELKHORN_LANE_KERNEL_NAMESPACE to a name of its
// own, so nothing here is ever shared between objects built with different
// instruction sets. The formulas themselves are blocks/EngineFormulas.h, over
// the maths policy LaneMaths below.
//
// The arithmetic follows the literal reference (tests/reference) operation for
// operation, in the same order, so the kernels differ from it by rounding only: where the engine's
// log-cosh form (formulas::logHalfOnePlusExpNegative) and xsimd's tanh, sin and cos round
// differently from the C library's exp, log1p, tanh, sin and cos, where the
// half-band sums are folded on the taps' symmetry and split over four
// accumulators (eight in the one-voice kernel), where the drive's k / G is one factor, where the Newton step's
// residual and slope are scaled to share one division and the section's band-pass and states
// follow each step's quotient directly (formulas::svfTick), and where a product and
// a sum are fused (one rounding with FMA, on AVX2 and AVX-512; the plain
// product and sum on SSE2). Over whole renders the difference stays below
// -160 dB.
// Audio thread; no allocation.

#ifndef VELKHORN_LANE_KERNEL_NAMESPACE
    #error "define VELKHORN_LANE_KERNEL_NAMESPACE before including this header"
#endif

#include "processor/engine/blocks/EngineFormulas.h"
#include "processor/engine/blocks/LogCoshSaturator.h"
#include "processor/engine/blocks/SaturatorRun.h"
#include "processor/engine/modulation/ModulationRun.h"
#include "processor/engine/grind/VoiceFilter.h"
#include "processor/engine/grind/WavetableBank.h"
#include "processor/engine/blocks/SvfSection.h"
#include "processor/engine/grind/GrindLanes.h"
#include "processor/engine/post/CleanupLanes.h"
#include "processor/engine/post/DelayLine.h"
#include "processor/engine/post/PostRunCoefficients.h"
#include "processor/engine/post/Tilt.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <numbers>
#include <type_traits>
#include <iterator>
#include <utility>

// xsimd's scalar helpers for the argument reduction of sin and cos are plain inline functions,
// the same name in every file that uses them; a linker keeps one copy for all, which could be
// the AVX2 one. Each kernel file gets copies of its own.
#define VELKHORN_LANE_JOIN2(a, b) a##_##b
#define VELKHORN_LANE_JOIN(a, b) VELKHORN_LANE_JOIN2 (a, b)
#define __kernel_rem_pio2 VELKHORN_LANE_JOIN (__kernel_rem_pio2, VELKHORN_LANE_KERNEL_NAMESPACE)
#define __ieee754_rem_pio2 VELKHORN_LANE_JOIN (__ieee754_rem_pio2, VELKHORN_LANE_KERNEL_NAMESPACE)
#include <xsimd/xsimd.hpp>
#undef __kernel_rem_pio2
#undef __ieee754_rem_pio2

// The one-voice kernel's half-band sums (SingleVoice::foldedTerms and foldedSum) are inlined into
// every stage that takes them, so that they run beside the stages around them. A file in which
// the compiler would leave some of them out of line (GCC on the SSE2 file, where it reaches its
// limit on a file's growth by inlining) defines VELKHORN_LANE_KERNEL_INLINE_SUMS first, and has
// them inlined by force. Elsewhere the compiler inlines them itself: forced, they would go in
// before everything else it inlines, and GCC then schedules the AVX2 one-voice kernel with two
// instructions a sample more.
#if defined(VELKHORN_LANE_KERNEL_INLINE_SUMS)
    #define VELKHORN_LANE_SUM_INLINE [[gnu::always_inline]] inline
#else
    #define VELKHORN_LANE_SUM_INLINE
#endif

namespace velkhorn::engine::VELKHORN_LANE_KERNEL_NAMESPACE
{
namespace
{
constexpr int lanes = GrindLaneState::laneCount;
constexpr int history = GrindLaneState::historyLength;

template <class Arch>
struct LaneMaths
{
    using B = xsimd::batch<double, Arch>;
    using M = xsimd::batch_bool<double, Arch>;
    using U = xsimd::batch<std::uint64_t, Arch>;

    // The maths policy of the engine's formulas (blocks/EngineFormulas.h) for a register of doubles.
    using T = B;
    using Mask = M;
    static B splat (double x) noexcept { return B (x); }
    static B tanh (B x) noexcept { return xsimd::tanh (x); }
    static B sin (B x) noexcept { return xsimd::sin (x); }
    static B cos (B x) noexcept { return xsimd::cos (x); }
    static B floor (B x) noexcept { return xsimd::floor (x); }
    static B abs (B x) noexcept { return xsimd::abs (x); }
    static B min (B a, B b) noexcept { return xsimd::min (a, b); }
    static B max (B a, B b) noexcept { return xsimd::max (a, b); }
    static B select (M m, B a, B b) noexcept { return xsimd::select (m, a, b); }
    /** a where m holds, else 0: the mask's bits and a's (a mask register's zeroing move for
        AVX-512), so that the mask is never taken for a blend's sign condition and formed anew. */
    static B keep (M m, B a) noexcept
    {
        if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
            return xsimd::select (m, a, B (0.0));
        else
            return B (typename B::register_type (m)) & a;
    }
    static bool any (M m) noexcept { return xsimd::any (m); }

    // ---- Fused multiply-add ---------------------------------------------------------------------
    //
    // xsimd's fma is one rounding on the FMA instruction sets; for AVX-512 it has none of its own
    // and falls back to a product and a sum, so the instruction is asked for directly there.

    static B fma (B x, B y, B z) noexcept
    {
#if defined(__AVX512F__)
        if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
            return B (_mm512_fmadd_pd (x, y, z));
        else
#endif
            return xsimd::fma (x, y, z);
    }

    /** x y - z and z - x y, as fma (x, y, -z) and fma (-x, y, z) round them (the negation is
        exact), without the negation; a product and a difference without FMA. */
    static B fms (B x, B y, B z) noexcept
    {
#if defined(__AVX512F__)
        if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
            return B (_mm512_fmsub_pd (x, y, z));
        else
#endif
            return xsimd::fms (x, y, z);
    }

    static B fnma (B x, B y, B z) noexcept
    {
#if defined(__AVX512F__)
        if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
            return B (_mm512_fnmadd_pd (x, y, z));
        else
#endif
#if defined(__FMA__)
            return xsimd::fnma (x, y, z);
#else
            return z - x * y;
#endif
    }

    /** 2^k for whole k in [-1022, 1024]: 2^52 + 1023 + k holds k + 1023 in its low bits,
        which shifted up are the biased exponent. */
    static B pow2 (B k) noexcept
    {
        const B biased = k + B (4503599627370496.0 + 1023.0);
        return xsimd::bitwise_cast<B> (xsimd::bitwise_cast<U> (biased) << 52);
    }

    /** 2^-k for whole k in [0, 1023] held by shifted = k + 2^52 + 2^51 in its low bits: those
        shifted up to the exponent are k, and their complement within 1.0's exponent 1023 - k. */
    static B pow2Negated (B shifted) noexcept
    {
        return xsimd::bitwise_cast<B> (~(xsimd::bitwise_cast<U> (shifted) << 52) & U (0x3ff0000000000000));
    }

    /** The input drive's F(s) = ln cosh (G s) k / G. */
    [[gnu::always_inline]] static inline B driveIntegral (B s, const GrindLaneControls& c) noexcept
    {
        return formulas::logCoshIntegral<LaneMaths> (s, B (c.driveGain), B (c.driveScale));
    }
};

/** The policy for one double in this file's instruction set (ScalarMaths::fma fuses where it has
    FMA), a type of this file's own, so that what it instantiates is never shared with other
    files. */
struct KernelScalarMaths : ScalarMaths
{
};

/** The register whose lanes are get (first), get (first + 1), ...: built from scalars in
    registers, since a vector load of scalars just stored would wait for them to leave the store
    queue. */
template <class B, int First, class Get>
[[gnu::always_inline]] inline B lanesFrom (Get&& get) noexcept
{
    using Arch = typename B::arch_type;
    return [&]<std::size_t... I> (std::index_sequence<I...>)
    { return B (xsimd::kernel::set<Arch> (B {}, Arch {}, get (First + (int) I)...)); }(
        std::make_index_sequence<B::size> {});
}

/** f (std::integral_constant<int, curve>) for the shaper curve chosen at run time (-1 for any
    curve outside 0..4, which passes its input). */
template <class F>
[[gnu::always_inline]] inline void withCurve (int curve, F&& f) noexcept
{
    switch (curve)
    {
        case 0: f (std::integral_constant<int, 0> {}); break;
        case 1: f (std::integral_constant<int, 1> {}); break;
        case 2: f (std::integral_constant<int, 2> {}); break;
        case 3: f (std::integral_constant<int, 3> {}); break;
        case 4: f (std::integral_constant<int, 4> {}); break;
        default: f (std::integral_constant<int, -1> {}); break;
    }
}

/** The terms of the voice filter's resonant section (with its saturation) or its Butterworth
    section (linear), from the settings all voices share. */
template <class M>
[[gnu::always_inline]] inline formulas::SvfTerms<M> sectionTerms (const GrindLaneConstants& fixed, const GrindLaneControls& c, bool resonant) noexcept
{
    using T = typename M::T;
    if (resonant)
        return formulas::SvfTerms<M>::of (T (c.g), T (c.resonantDamping), T (c.resonantNormaliser), T (fixed.saturation));
    return formulas::SvfTerms<M>::of (T (c.g), T (1.4142135623730951), T (c.butterworthNormaliser), T (0.0));
}

/** One tick of the voice filter's two sections: the resonant one with its two Newton steps,
    then the Butterworth one; returns the low-pass. */
template <class M>
[[gnu::always_inline]] inline typename M::T filterTick (const formulas::SvfTerms<M>& resonant,
                                                        const formulas::SvfTerms<M>& butterworth, typename M::T in,
                                                        typename M::T& s1, typename M::T& s2, typename M::T& t1,
                                                        typename M::T& t2) noexcept
{
    const auto lp = formulas::svfTick<M> (resonant, in, s1, s2).lowPass;
    return formulas::svfTick<M, false> (butterworth, lp, t1, t2).lowPass;
}

/** NB batches of W lanes processed together, so that the voices' serial
    filter chains interleave; for Count voices (1 to NB W), or for the count given at run time
    when Count is 0. */
template <class Arch, int NB, int Count = 0>
struct LaneBlock
{
    using Maths = LaneMaths<Arch>;
    using B = typename Maths::B;
    using M = typename Maths::M;
    static constexpr int W = (int) B::size;
    static_assert (Count >= 0 && Count <= NB * W);

    /** Whether batch b holds live voices alone, so that its masks need not be applied (known
        only for a count known here). */
    static constexpr bool whole (int b) noexcept
    {
        return Count > 0 && (b + 1) * W <= Count;
    }

    /** x in batch b's live lanes, 0 in the others. */
    [[gnu::always_inline]] static inline B keepLive (const M (&live)[NB], int b, B x) noexcept
    {
        return whole (b) ? x : Maths::keep (live[b], x);
    }

    /** m within batch b's live lanes. */
    [[gnu::always_inline]] static inline M withinLive (const M (&live)[NB], int b, M m) noexcept
    {
        return whole (b) ? m : m & live[b];
    }

    struct Values
    {
        B v[NB];
    };

    static Values loadRow (const double* row) noexcept
    {
        Values r;
        for (int b = 0; b < NB; ++b)
            r.v[b] = B::load_aligned (row + b * W);
        return r;
    }

    /** loadRow into x, register by register (a whole Values copied is taken apart through
        memory). */
    static void loadRow (Values& x, const double* row) noexcept
    {
        for (int b = 0; b < NB; ++b)
            x.v[b] = B::load_aligned (row + b * W);
    }

    static void storeRow (double* row, const Values& x) noexcept
    {
        for (int b = 0; b < NB; ++b)
            x.v[b].store_aligned (row + b * W);
    }

    /** sum over j = 0..47 of h_j ring[j] (ring[0] the newest), folded on
        h_j = h_{47 - j} and spread over four accumulators. The newest `Fresh` values (0 to 2)
        are given in registers, fresh[0] the newest, and not read from the ring (which may not
        hold them yet). */
    template <int Fresh = 0, bool Doubled = false>
    [[gnu::always_inline]] static inline void foldedSum (const GrindLaneState::Row* ring, const GrindLaneConstants& fixed,
                                                         Values& sum, const Values* fresh = nullptr) noexcept
    {
        static_assert (Fresh >= 0 && Fresh <= 2);
        B acc[4][NB];
        // Tap j goes to accumulator j mod 4; the inner loops have fixed counts, so the
        // accumulators stay in registers, and the outer one is unrolled whole.
#pragma GCC unroll 6
        for (int j0 = 0; j0 < history / 2; j0 += 4)
            for (int a = 0; a < 4; ++a)
            {
                const int j = j0 + a;
                const B h = B::load_aligned (fixed.foldedTapRows[j]);
                for (int b = 0; b < NB; ++b)
                {
                    const B newer = j < Fresh ? fresh[j].v[b] : B::load_aligned (ring[j] + b * W);
                    const B pair = newer + B::load_aligned (ring[history - 1 - j] + b * W);
                    acc[a][b] = j0 == 0 ? Maths::fma (h, pair, B (0.0)) : Maths::fma (h, pair, acc[a][b]);
                }
            }
        for (int b = 0; b < NB; ++b)
        {
            const B total = (acc[0][b] + acc[1][b]) + (acc[2][b] + acc[3][b]);
            sum.v[b] = Doubled ? B (2.0) * total : total;
        }
    }

    /** Accumulator A of foldedSum's batch b over a ring that holds all 48 values (no fresh
        ones): taps A, A + 4, ..., A + 20, added in foldedSum's order. */
    template <int A>
    [[gnu::always_inline]] static inline B foldedChain (const GrindLaneState::Row* ring, const GrindLaneConstants& fixed, int b) noexcept
    {
        B acc = Maths::fma (B::load_aligned (fixed.foldedTapRows[A] + b * W),
                            B::load_aligned (ring[A] + b * W) + B::load_aligned (ring[history - 1 - A] + b * W), B (0.0));
#pragma GCC unroll 6
        for (int j = A + 4; j < history / 2; j += 4)
        {
            const B pair = B::load_aligned (ring[j] + b * W) + B::load_aligned (ring[history - 1 - j] + b * W);
            acc = Maths::fma (B::load_aligned (fixed.foldedTapRows[j] + b * W), pair, acc);
        }
        return acc;
    }

    /** The decimators' sums that read only what earlier samples wrote (the inner stage's first
        and the outer stage's), taken apart into their accumulators' chains, so that they can
        run in the gaps of the filter's recurrence. Chain k is accumulator k mod 4 of batch
        (k / 4) mod NB of sum k / (4 NB); a sum's batch is totalled with its last chain. */
    struct EarlySums
    {
        static constexpr int chains = 2 * 4 * NB;
        const GrindLaneState::Row* rings[2];
        B acc[4];
        Values sums[2];

        EarlySums (GrindLaneState& st) noexcept
            : rings { st.inner.odd + st.inner.oddIndex, st.outer.odd + st.outer.oddIndex }
        {
        }

        template <int K>
        [[gnu::always_inline]] inline void chain (const GrindLaneConstants& fixed) noexcept
        {
            constexpr int a = K % 4, b = (K / 4) % NB, sum = K / (4 * NB);
            acc[a] = foldedChain<a> (rings[sum], fixed, b);
            if constexpr (a == 3)
                sums[sum].v[b] = (acc[0] + acc[1]) + (acc[2] + acc[3]);
        }

        /** The chains of the filter's tick I (of four). */
        template <int I>
        [[gnu::always_inline]] inline void afterTick (const GrindLaneConstants& fixed) noexcept
        {
            [&]<int... K> (std::integer_sequence<int, K...>) __attribute__ ((always_inline))
            { (chain<I * chains / 4 + K> (fixed), ...); }(std::make_integer_sequence<int, (I + 1) * chains / 4 - I * chains / 4> {});
        }
    };

    static int stepBack (int index, int length) noexcept
    {
        return index == 0 ? length - 1 : index - 1;
    }

    /** x into a mirrored ring at slot (and slot + 48). */
    static void write (GrindLaneState::Row* ring, int slot, const Values& x) noexcept
    {
        storeRow (ring[slot], x);
        storeRow (ring[slot + history], x);
    }

    /** The outer interpolation of x: the even (x[n - 24]) and odd outputs. */
    [[gnu::always_inline]] static inline void interpolate (GrindLaneState::Stage& s, const GrindLaneConstants& fixed,
                                                           const Values& x, Values& even, Values& odd) noexcept
    {
        const int slot = stepBack (s.upIndex, history);
        s.upIndex = slot;
        GrindLaneState::Row* const ring = s.up + slot;
        loadRow (even, ring[24]);
        foldedSum<1, true> (ring, fixed, odd, &x);
        write (s.up, slot, x);
    }

    /** The inner interpolation of two inputs in turn, first and second: the four ticks. Both sums
        and both even ticks are read before either input is written, the inputs from registers;
        the ring holds the same values afterwards as two calls of interpolate leave. */
    [[gnu::always_inline]] static inline void interpolatePair (GrindLaneState::Stage& s, const GrindLaneConstants& fixed,
                                                               const Values& first, const Values& second, Values (&t)[4]) noexcept
    {
        const int firstSlot = stepBack (s.upIndex, history);
        const int secondSlot = stepBack (firstSlot, history);
        s.upIndex = secondSlot;
        const Values fresh[2] = { second, first };
        // The second input's ring starts one slot before the first's: its newest two values
        // are the two inputs, its oldest the first's next-to-oldest.
        loadRow (t[0], s.up[firstSlot + 24]);
        foldedSum<1, true> (s.up + firstSlot, fixed, t[1], fresh + 1);
        loadRow (t[2], s.up[secondSlot + 24]);
        foldedSum<2, true> (s.up + secondSlot, fixed, t[3], fresh);
        write (s.up, firstSlot, first);
        write (s.up, secondSlot, second);
    }

    /** The even ring's step: `even` in at the slot before `slot`, which is returned, and the
        value 24 calls ago into `delayed`. */
    [[gnu::always_inline]] static inline int delayEven (GrindLaneState::Stage& s, int slot, const Values& even, Values& delayed) noexcept
    {
        constexpr int length = GrindLaneState::evenLength;
        slot = stepBack (slot, length);
        // The slot before this one holds the oldest value, written 24 calls ago.
        const int centre = slot == 0 ? length - 1 : slot - 1;
        loadRow (delayed, s.even[centre]);
        storeRow (s.even[slot], even);
        return slot;
    }

    /** Decimation of a processed even and odd pair: the even result of 24 calls ago at half
        weight plus the odd results of 1 to 48 calls ago. */
    [[gnu::always_inline]] static inline void decimate (GrindLaneState::Stage& s, const GrindLaneConstants& fixed,
                                                        const Values& even, const Values& odd, double* output) noexcept
    {
        Values sum;
        foldedSum (s.odd + s.oddIndex, fixed, sum);
        decimate (s, sum, even, odd, output);
    }

    /** decimate with the odd results' sum given (EarlySums). */
    [[gnu::always_inline]] static inline void decimate (GrindLaneState::Stage& s, const Values& sum, const Values& even,
                                                        const Values& odd, double* output) noexcept
    {
        const int slot = stepBack (s.oddIndex, history);
        s.oddIndex = slot;
        Values delayed;
        s.evenIndex = delayEven (s, s.evenIndex, even, delayed);
        write (s.odd, slot, odd);
        for (int b = 0; b < NB; ++b)
            (B (0.5) * delayed.v[b] + sum.v[b]).store_aligned (output + b * W);
    }

    /** The inner decimation of the four ticks, two pairs in turn (the first pair's sum given,
        or formed here): the second pair's sum takes the first pair's odd tick from its
        register. The rings hold the same values afterwards as two calls of decimate leave. */
    [[gnu::always_inline]] static inline void decimatePair (GrindLaneState::Stage& s, const GrindLaneConstants& fixed,
                                                            const Values (&t)[4], Values& first, Values& second,
                                                            const Values* givenFirstSum = nullptr) noexcept
    {
        const int oddSlot = s.oddIndex;
        const int firstSlot = stepBack (oddSlot, history);
        const int secondSlot = stepBack (firstSlot, history);
        Values firstSum, secondSum;
        if (givenFirstSum != nullptr)
            firstSum = *givenFirstSum;
        else
            foldedSum (s.odd + oddSlot, fixed, firstSum);
        foldedSum<1> (s.odd + firstSlot, fixed, secondSum, &t[1]);
        s.oddIndex = secondSlot;
        Values firstDelayed, secondDelayed;
        const int evenSlot = delayEven (s, s.evenIndex, t[0], firstDelayed);
        s.evenIndex = delayEven (s, evenSlot, t[2], secondDelayed);
        write (s.odd, firstSlot, t[1]);
        write (s.odd, secondSlot, t[3]);
        for (int b = 0; b < NB; ++b)
        {
            first.v[b] = B (0.5) * firstDelayed.v[b] + firstSum.v[b];
            second.v[b] = B (0.5) * secondDelayed.v[b] + secondSum.v[b];
        }
    }

    /** rise / step in the live lanes that are not at a midpoint, 0 elsewhere; `midpoint` lies
        within `live`, so the lanes wanted are those of live ^ midpoint. */
    [[gnu::always_inline]] static inline B quotientOrZero (B rise, B step, M live, M midpoint) noexcept
    {
        return Maths::keep (live ^ midpoint, rise / step);
    }

    /** quotientOrZero for a batch of live lanes alone: the lanes not at a midpoint. */
    [[gnu::always_inline]] static inline B quotientOrZero (B rise, B step, M midpoint) noexcept
    {
        using R = typename B::register_type;
        const B quotient = rise / step;
        if constexpr (W == 4)
            return B (_mm256_andnot_pd (R (midpoint), R (quotient)));
        else if constexpr (W == 2)
            return B (_mm_andnot_pd (R (midpoint), R (quotient)));
        else
            return Maths::keep (~midpoint, quotient);
    }

    /** The voices' state of one sample call, held in registers. */
    struct Voices
    {
        Values driveInput, driveIntegral, s1, s2, t1, t2, shaperInput, shaperIntegral;
        M live[NB];
        int count = 0;
    };

    /** The four samples at 4x of one base-rate sample, in time order. */
    using Ticks = Values[4];

    /** out = f (in) in the first `live` lanes (1 to 3) of the last batch of the four ticks: the
        ticks' live values packed side by side into `live` registers of four, in time order,
        and back; the lanes past `live` are left holding other values. */
    template <class F>
    [[gnu::always_inline]] static inline void evaluatePartialBatch (const Ticks& in, Ticks& out, int live, F&& f) noexcept
    {
        static_assert (W == 4);
        constexpr int b = NB - 1;
        const __m256d t0 = in[0].v[b], t1 = in[1].v[b], t2 = in[2].v[b], t3 = in[3].v[b];
        if (live == 1)
        {
            // [t0 t1 t2 t3] of lane 0.
            const __m256d r = f (B (_mm256_permute2f128_pd (_mm256_unpacklo_pd (t0, t1), _mm256_unpacklo_pd (t2, t3), 0x20)));
            const __m256d upper = _mm256_permute2f128_pd (r, r, 0x01);
            out[0].v[b] = B (r);
            out[1].v[b] = B (_mm256_permute_pd (r, 0x1));
            out[2].v[b] = B (upper);
            out[3].v[b] = B (_mm256_permute_pd (upper, 0x1));
        }
        else if (live == 2)
        {
            // [t0 t1] and [t2 t3] of lanes 0 and 1.
            const __m256d early = f (B (_mm256_permute2f128_pd (t0, t1, 0x20)));
            const __m256d late = f (B (_mm256_permute2f128_pd (t2, t3, 0x20)));
            out[0].v[b] = B (early);
            out[1].v[b] = B (_mm256_permute2f128_pd (early, early, 0x01));
            out[2].v[b] = B (late);
            out[3].v[b] = B (_mm256_permute2f128_pd (late, late, 0x01));
        }
        else
        {
            // Lanes 0 to 2: [t0 t0 t0 t1], [t1 t1 t2 t2], [t2 t3 t3 t3].
            const __m256d r0 = f (B (_mm256_blend_pd (t0, _mm256_permute4x64_pd (t1, 0x00), 0x8)));
            const __m256d r1 = f (B (_mm256_blend_pd (_mm256_permute4x64_pd (t1, 0x09), _mm256_permute2f128_pd (t2, t2, 0x00), 0xc)));
            const __m256d r2 = f (B (_mm256_blend_pd (_mm256_permute4x64_pd (t3, 0x90), _mm256_permute2f128_pd (t2, t2, 0x01), 0x1)));
            out[0].v[b] = B (r0);
            out[1].v[b] = B (_mm256_blend_pd (_mm256_permute4x64_pd (r1, 0x10), _mm256_permute4x64_pd (r0, 0x03), 0x1));
            out[2].v[b] = B (_mm256_permute2f128_pd (r1, r2, 0x21));
            out[3].v[b] = B (_mm256_permute4x64_pd (r2, 0x39));
        }
    }

    /** out = f (in) for the live lanes of all four ticks (the rest 0 or any value). Where the live values of
        the four ticks fit in at most half the registers that the ticks take (two voices in a
        register of four: two voices' two ticks a register), they are packed side by side first,
        so that f, the antiderivatives where nearly all the arithmetic is, runs on half as many;
        each value is computed as in its own lane. Packing through memory for a smaller saving
        costs about what it saves; with four lanes a register, a last batch with dead lanes has
        its live ones packed in registers instead (evaluatePartialBatch). */
    template <class F>
    [[gnu::always_inline]] static inline void evaluateTicks (const Ticks& in, Ticks& out, int count, F&& f) noexcept
    {
        constexpr int rowLength = NB * W;
        if constexpr (Count > 0)
            count = Count;
        count = count < 0 ? 0 : (count > rowLength ? rowLength : count);
        const int used = 4 * count;
        const int packed = (used + W - 1) / W;
        if (2 * packed > 4 * NB)
        {
            if constexpr (W == 4)
                if (count > W * (NB - 1) && count < W * NB)
                {
                    // Three voices, or five to seven: the full batches whole, the live lanes of
                    // the last packed in registers. Its dead lanes take any values, as they do
                    // unpacked: only the live lanes' results are ever taken.
#pragma GCC unroll 4
                    for (int i = 0; i < 4; ++i)
                        for (int b = 0; b < NB - 1; ++b)
                            out[i].v[b] = f (in[i].v[b]);
                    evaluatePartialBatch (in, out, count - W * (NB - 1), f);
                    return;
                }
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i)
                for (int b = 0; b < NB; ++b)
                    out[i].v[b] = f (in[i].v[b]);
            return;
        }
        if constexpr (W == 4 && NB == 1)
            if (count == 2)
            {
                // Two voices: the two live lanes of ticks 0 and 1, and of 2 and 3, side by side
                // in a register each, and back, without a pass through memory.
                const B early = f (B (_mm256_permute2f128_pd (in[0].v[0], in[1].v[0], 0x20)));
                const B late = f (B (_mm256_permute2f128_pd (in[2].v[0], in[3].v[0], 0x20)));
                out[0].v[0] = B (_mm256_permute2f128_pd (early, early, 0x80));
                out[1].v[0] = B (_mm256_permute2f128_pd (early, early, 0x81));
                out[2].v[0] = B (_mm256_permute2f128_pd (late, late, 0x80));
                out[3].v[0] = B (_mm256_permute2f128_pd (late, late, 0x81));
                return;
            }
        alignas (64) double rows[4][rowLength];
        alignas (64) double values[4 * rowLength];
        for (int i = 0; i < 4; ++i)
        {
            storeRow (rows[i], in[i]);
            for (int l = 0; l < count; ++l)
                values[i * count + l] = rows[i][l];
        }
        for (int k = used; k < packed * W; ++k)
            values[k] = 0.0;
        for (int k = 0; k < packed; ++k)
            f (B::load_aligned (values + k * W)).store_aligned (values + k * W);
        for (int i = 0; i < 4; ++i)
        {
            for (int l = 0; l < count; ++l)
                rows[i][l] = values[i * count + l];
            for (int l = count; l < rowLength; ++l)
                rows[i][l] = 0.0;
            out[i] = loadRow (rows[i]);
        }
    }

    /** evaluateTicks with f's code once: the registers that it gives f gathered, f run over
        them in a loop, and the results put where evaluateTicks puts them; the NB registers of
        `extra`, if given, are evaluated in the same loop, into extraOut. Each value is computed
        as evaluateTicks computes it, but the sample's code holds one copy of f, not one for
        each register: with several batches the sample is more code than the instruction cache
        holds. One batch's sample fits, and keeps f's copies (evaluateTicks itself). */
    template <class F>
    [[gnu::always_inline]] static inline void evaluateTicksOnce (const Ticks& in, Ticks& out, int count, F&& f,
                                                                 const Values* extra = nullptr, Values* extraOut = nullptr) noexcept
    {
        if constexpr (NB == 1)
        {
            if (extra != nullptr)
                for (int b = 0; b < NB; ++b)
                    extraOut->v[b] = f (extra->v[b]);
            evaluateTicks (in, out, count, f);
            return;
        }
        B args[5 * NB];
        int n = 0;
        Ticks gathered;
        evaluateTicks (in, gathered, count, [&] (B x) __attribute__ ((always_inline)) {
            args[n++] = x;
            return x;
        });
        const int ticks = n;
        if (extra != nullptr)
            for (int b = 0; b < NB; ++b)
                args[n++] = extra->v[b];
#pragma GCC unroll 1
        for (int k = 0; k < n; ++k)
            args[k] = f (args[k]);
        int m = 0;
        evaluateTicks (in, out, count, [&] (B) __attribute__ ((always_inline)) { return args[m++]; });
        if (extra != nullptr)
            for (int b = 0; b < NB; ++b)
                extraOut->v[b] = args[ticks + b];
    }

    /** What the drive's midpoint fallback reads: the input before the four ticks, the ticks,
        the live lanes and the quotients, which it changes where a step is tiny. */
    struct DriveMidpointInputs
    {
        Values before;
        Ticks ticks;
        M live[NB];
        Ticks quotients;
    };

    /** The drive's tanh at the midpoint of every live lane's step below 1e-6, in place of its
        quotient; the steps formed again from the inputs as drive forms them. Out of line and
        cold: the sample calls it only when some lane holds still. */
    [[gnu::noinline, gnu::cold]] static void takeDriveMidpoints (const GrindLaneControls& c, DriveMidpointInputs& in) noexcept
    {
        const B gain (c.driveGain), norm (c.driveNormalisation);
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < NB; ++b)
            {
                const B before = i == 0 ? in.before.v[b] : in.ticks[i - 1].v[b];
                const B step = in.ticks[i].v[b] - before;
                const M midpoint = withinLive (in.live, b, xsimd::abs (step) < B (formulas::logCoshMidpointStep));
                in.quotients[i].v[b] = xsimd::select (midpoint, norm * xsimd::tanh (gain * (before + in.ticks[i].v[b]) * B (0.5)),
                                                      in.quotients[i].v[b]);
            }
    }

    /** The drive's antiderivative of every lane of x, out of line and cold: only a change of
        the drive gain asks for it. */
    [[gnu::noinline, gnu::cold]] static void driveIntegrals (const GrindLaneControls& c, const Values& x, Values& integral) noexcept
    {
        for (int b = 0; b < NB; ++b)
            integral.v[b] = Maths::driveIntegral (x.v[b], c);
    }

    /** The filters' input drive on all four ticks, its memory of the tick before them taken
        from the state and given back. Its antiderivatives depend on the inputs alone, so the
        four are computed side by side; only the difference quotients chain from tick to tick. */
    [[gnu::always_inline]] static inline void drive (GrindLaneState& st, const Voices& v, GrindLaneControls& c, Ticks& t) noexcept
    {
        Ticks integral;
        Values input, inputIntegral;
        loadRow (input, st.driveInput);
        // After a change of the drive gain, the previous input's antiderivative under the new
        // gain is computed alongside the four ticks'.
        if (c.driveIntegralValid)
            loadRow (inputIntegral, st.driveIntegral);
        else
            driveIntegrals (c, input, inputIntegral);
        c.driveIntegralValid = true;
        evaluateTicksOnce (t, integral, v.count, [&c] (B x) __attribute__ ((always_inline)) { return Maths::driveIntegral (x, c); });

        // The quotients in every live lane not at a midpoint (0 in the others); the lanes at a
        // midpoint take the tanh there instead, which only a step below 1e-6 asks for: so the
        // masks are not kept, but formed again in that rare case.
        Ticks driven;
        M anyMidpoint = M (false);
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < NB; ++b)
            {
                const B before = i == 0 ? input.v[b] : t[i - 1].v[b];
                const B integralBefore = i == 0 ? inputIntegral.v[b] : integral[i - 1].v[b];
                const B step = t[i].v[b] - before;
                const M midpoint = withinLive (v.live, b, xsimd::abs (step) < B (formulas::logCoshMidpointStep));
                anyMidpoint = anyMidpoint | midpoint;
                const B rise = integral[i].v[b] - integralBefore;
                driven[i].v[b] = whole (b) ? quotientOrZero (rise, step, midpoint) : quotientOrZero (rise, step, v.live[b], midpoint);
            }
        if (xsimd::any (anyMidpoint))
        {
            // Copies, so that the sample's own values stay free to live in registers.
            DriveMidpointInputs in;
            in.before = input;
            for (int i = 0; i < 4; ++i)
            {
                in.ticks[i] = t[i];
                in.quotients[i] = driven[i];
            }
            for (int b = 0; b < NB; ++b)
                in.live[b] = v.live[b];
            takeDriveMidpoints (c, in);
            for (int i = 0; i < 4; ++i)
                driven[i] = in.quotients[i];
        }
        for (int b = 0; b < NB; ++b)
        {
            t[3].v[b].store_aligned (st.driveInput + b * W);
            keepLive (v.live, b, integral[3].v[b]).store_aligned (st.driveIntegral + b * W);
        }
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < NB; ++b)
                t[i].v[b] = driven[i].v[b];
    }

    /** The two filter sections, tick after tick: the resonant one with its
        two Newton steps, then the Butterworth one. The one true recurrence of
        the voice; the batches run interleaved, their states taken from the state
        rows into registers and given back. afterTick (integral_constant i) follows
        tick i: work that does not wait on the recurrence, to fill its gaps. */
    template <class F>
    [[gnu::always_inline]] static inline void sections (GrindLaneState& st, const GrindLaneConstants& fixed, const GrindLaneControls& c, Ticks& t,
                                                        F&& afterTick) noexcept
    {
        const auto resonant = sectionTerms<Maths> (fixed, c, true);
        const auto butterworth = sectionTerms<Maths> (fixed, c, false);
        Values s1, s2, t1, t2;
        loadRow (s1, st.resonantState1);
        loadRow (s2, st.resonantState2);
        loadRow (t1, st.butterworthState1);
        loadRow (t2, st.butterworthState2);
        [&]<int... I> (std::integer_sequence<int, I...>) __attribute__ ((always_inline))
        {
            const auto tick = [&]<int i> (std::integral_constant<int, i>) __attribute__ ((always_inline))
            {
                for (int b = 0; b < NB; ++b)
                    t[i].v[b] = filterTick<Maths> (resonant, butterworth, t[i].v[b], s1.v[b], s2.v[b], t1.v[b], t2.v[b]);
                afterTick (std::integral_constant<int, i> {});
            };
            (tick (std::integral_constant<int, I> {}), ...);
        }(std::make_integer_sequence<int, 4> {});
        storeRow (st.resonantState1, s1);
        storeRow (st.resonantState2, s2);
        storeRow (st.butterworthState1, t1);
        storeRow (st.butterworthState2, t2);
    }

    /** The shaper on all four ticks: pre-gain, antiderivative quotient of
        g(v) = f(v + bias) - f(bias) (midpoint when the step is tiny), dry/wet
        mix. The four antiderivatives are computed side by side; G of the
        previous input is kept from the sample before while the settings stand. */
    template <int Curve>
    [[gnu::always_inline]] static inline void shapeTicks (Voices& v, const GrindLaneConstants& fixed, GrindLaneControls& c, Ticks& t) noexcept
    {
        const B pre (c.preGain), bias (c.bias), biasValue (c.biasValue), biasIntegral (c.biasIntegral);
        const B mix (c.mix), dry (1.0 - c.mix), wetGain (fixed.outputGain);
        const auto integral = [&] (B w) { return formulas::shaperAntiderivative<Maths, Curve> (w + bias) - biasIntegral - w * biasValue; };

        Ticks scaled, integrals;
        Values scaledBefore, integralBefore;
        for (int b = 0; b < NB; ++b)
            scaledBefore.v[b] = pre * v.shaperInput.v[b];
        // After a change of the settings, the previous input's antiderivative is computed with
        // the four ticks'.
        const bool integralBeforeKept = c.shaperIntegralValid;
        if (integralBeforeKept)
            integralBefore = v.shaperIntegral;
        // The last tick's input is the memory of the next sample, taken here with the products
        // (unrolled, so that the copy is not split off into a call to memmove).
#pragma GCC unroll 4
        for (int b = 0; b < NB; ++b)
        {
            for (int i = 0; i < 4; ++i)
                scaled[i].v[b] = pre * t[i].v[b];
            v.shaperInput.v[b] = t[3].v[b];
        }
        evaluateTicksOnce (scaled, integrals, v.count, integral, integralBeforeKept ? nullptr : &scaledBefore, &integralBefore);

        // The quotients in every live lane (0 in the others); the lanes at a midpoint take the
        // curve there instead, which only a step below 1e-7 asks for (silence, a held level):
        // so the masks are not kept, but formed again in that rare case.
        Ticks y;
        M small[NB];
        for (int b = 0; b < NB; ++b)
            small[b] = M (false);
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < NB; ++b)
            {
                const B u0 = i == 0 ? scaledBefore.v[b] : scaled[i - 1].v[b];
                const B g0 = i == 0 ? integralBefore.v[b] : integrals[i - 1].v[b];
                const B step = scaled[i].v[b] - u0;
                small[b] = small[b] | (xsimd::abs (step) < B (formulas::shaperMidpointStep));
                y[i].v[b] = keepLive (v.live, b, (integrals[i].v[b] - g0) / step);
            }
        M anyMidpoint = withinLive (v.live, 0, small[0]);
        for (int b = 1; b < NB; ++b)
            anyMidpoint = anyMidpoint | withinLive (v.live, b, small[b]);
        if (xsimd::any (anyMidpoint))
        {
            // Copies, so that the sample's own values stay free to live in registers.
            MidpointInputs in;
            in.scaledBefore = scaledBefore;
            for (int i = 0; i < 4; ++i)
            {
                in.ticks[i] = t[i];
                in.quotients[i] = y[i];
            }
            for (int b = 0; b < NB; ++b)
                in.live[b] = v.live[b];
            takeMidpoints<Curve> (c, in);
            for (int i = 0; i < 4; ++i)
                y[i] = in.quotients[i];
        }
        c.shaperIntegralValid = true;

        for (int b = 0; b < NB; ++b)
            v.shaperIntegral.v[b] = keepLive (v.live, b, integrals[3].v[b]);
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < NB; ++b)
                t[i].v[b] = dry * t[i].v[b] + y[i].v[b] * wetGain * mix;
    }

    /** What the midpoint fallback reads: the previous input after the pre-gain, the four ticks'
        inputs, the live lanes and the quotients, which it changes where a step is tiny. */
    struct MidpointInputs
    {
        Values scaledBefore;
        Ticks ticks;
        M live[NB];
        Ticks quotients;
    };

    /** The curve at the midpoint of every live lane's step below 1e-7, in place of its quotient;
        the steps formed again from the inputs as shapeTicks forms them. Out of line and cold:
        the sample calls it only when some lane holds still. */
    template <int Curve>
    [[gnu::noinline, gnu::cold]] static void takeMidpoints (const GrindLaneControls& c, MidpointInputs& in) noexcept
    {
        const B pre (c.preGain), bias (c.bias), biasValue (c.biasValue);
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < NB; ++b)
            {
                const B u0 = i == 0 ? in.scaledBefore.v[b] : pre * in.ticks[i - 1].v[b];
                const B u1 = pre * in.ticks[i].v[b];
                const B step = u1 - u0;
                const M midpoint = withinLive (in.live, b, xsimd::abs (step) < B (formulas::shaperMidpointStep));
                in.quotients[i].v[b] = xsimd::select (midpoint, formulas::biasedShaperMidpoint<Maths, Curve> (u1, u0, bias, biasValue),
                                                      in.quotients[i].v[b]);
            }
    }

    /** shapeTicks out of line: with two batches or more, the sample's registers are spent
        and its own function allocates them better (fewer spills over the whole call). */
    template <int Curve>
    [[gnu::noinline]] static void shapeApart (Voices& v, const GrindLaneConstants& fixed, GrindLaneControls& c, Ticks& t) noexcept
    {
        shapeTicks<Curve> (v, fixed, c, t);
    }

    template <int Curve>
    [[gnu::always_inline]] static inline void shape (Voices& v, const GrindLaneConstants& fixed, GrindLaneControls& c, Ticks& t) noexcept
    {
        if constexpr (NB == 1)
            shapeTicks<Curve> (v, fixed, c, t);
        else
            shapeApart<Curve> (v, fixed, c, t);
    }

    template <int Curve>
    static void render (GrindLaneState& st, const GrindLaneConstants& fixed, GrindLaneControls& c, const double* input,
                        double* output, int voices) noexcept
    {
        takeLaneRings (st);
        // The shaper's part of the voices' state; the drive and the sections take theirs from
        // the state rows themselves.
        Voices v;
        loadRow (v.shaperInput, st.shaperInput);
        loadRow (v.shaperIntegral, st.shaperIntegral);
        v.count = Count > 0 ? Count : voices;
        for (int b = 0; b < NB; ++b)
        {
            alignas (64) double laneIndex[W];
            for (int l = 0; l < W; ++l)
                laneIndex[l] = (double) (b * W + l);
            v.live[b] = B::load_aligned (laneIndex) < B ((double) voices);
        }

        // Up to 4x: the interpolators depend only on the input, so all four
        // ticks exist before the filter runs (the inner stage's rings see the
        // same writes in the same order as call by call).
        Values x, outerEven, outerOdd;
        loadRow (x, input);
        interpolate (st.outer, fixed, x, outerEven, outerOdd);
        Ticks t;
        interpolatePair (st.inner, fixed, outerEven, outerOdd, t);

        drive (st, v, c, t);
        Values first, second;
        if constexpr (NB == 1)
        {
            // One batch's recurrence leaves most of its time waiting: the decimators' sums
            // that do not wait on this sample run in its gaps.
            EarlySums early (st);
            sections (st, fixed, c, t, [&]<int i> (std::integral_constant<int, i>) __attribute__ ((always_inline))
                      { early.template afterTick<i> (fixed); });
            shape<Curve> (v, fixed, c, t);
            decimatePair (st.inner, fixed, t, first, second, &early.sums[0]);
            decimate (st.outer, early.sums[1], first, second, output);
        }
        else
        {
            // Several batches' recurrences fill each other's gaps; the sums follow the shaper.
            sections (st, fixed, c, t, [] (auto) {});
            shape<Curve> (v, fixed, c, t);
            decimatePair (st.inner, fixed, t, first, second);
            decimate (st.outer, fixed, first, second, output);
        }

        storeRow (st.shaperInput, v.shaperInput);
        storeRow (st.shaperIntegral, v.shaperIntegral);
        st.singleRingsCurrent = false;
    }

    static void renderAnyCurve (GrindLaneState& st, const GrindLaneConstants& fixed, GrindLaneControls& c, const double* input,
                                double* output, int voices) noexcept
    {
        withCurve (c.curve, [&] (auto curve) { render<decltype (curve)::value> (st, fixed, c, input, output, voices); });
    }
};

/** One voice alone (lane 0 of the state), its four ticks side by side: the
    half-band sums from plain copies of its rings, the filter sections on single
    doubles, the drive's and the shaper's antiderivatives, where nearly all the
    arithmetic is, on the four ticks at once (one register of four, or two of two).
    Every value is computed by the same operations as the voice's lane in LaneBlock
    except the half-band sums, whose taps are added in another order (a shorter
    chain), so the two differ by rounding only; a single voice costs a quarter of
    the transcendental work. */
template <class Arch>
struct SingleVoice
{
    using Maths = LaneMaths<Arch>;
    using B = typename Maths::B;
    using M = typename Maths::M;
    static constexpr int W = (int) B::size;
    static_assert (W == 2 || W == 4, "four ticks in one or two registers");
    static constexpr int tickBatches = 4 / W;

    // Everything here stays in registers from step to step: a register loaded from memory that
    // single doubles were just stored to waits until those stores have left the core, which puts
    // each such load on the chain of everything before it.

    /** The four ticks of this sample, in time order, after the one before them. */
    struct Ticks
    {
        B previous = B (0.0); // the tick before them, in every lane
        B now[tickBatches];

        B current (int k) const noexcept { return now[k]; }

        /** The ticks one step earlier: `previous` and the first three (or the pair before pair k). */
        B before (int k) const noexcept
        {
            if constexpr (W == 4)
                return B (_mm256_blend_pd (_mm256_permute4x64_pd (now[0], 0x90), previous, 1));
            else
                return k == 0 ? B (_mm_unpacklo_pd (previous, now[0])) : B (_mm_shuffle_pd (now[0], now[1], 1));
        }

        /** The four ticks into x[0..3] whole registers at a time. */
        void store (double* x) const noexcept
        {
            for (int k = 0; k < tickBatches; ++k)
                now[k].store_aligned (x + k * W);
        }

        void get (double (&x)[4]) const noexcept
        {
            __m128d pairs[2];
            if constexpr (W == 4)
            {
                pairs[0] = _mm256_castpd256_pd128 (now[0]);
                pairs[1] = _mm256_extractf128_pd (now[0], 1);
            }
            else
            {
                pairs[0] = now[0];
                pairs[1] = now[1];
            }
            for (int p = 0; p < 2; ++p)
            {
                x[2 * p] = _mm_cvtsd_f64 (pairs[p]);
                x[2 * p + 1] = _mm_cvtsd_f64 (_mm_unpackhi_pd (pairs[p], pairs[p]));
            }
        }

        void set (const double (&x)[4]) noexcept
        {
            const auto tick = [&x] (int i) { return x[i]; };
            now[0] = lanesFrom<B, 0> (tick);
            if constexpr (W == 2)
                now[1] = lanesFrom<B, 2> (tick);
        }
    };

    /** x with its lanes in the opposite order. */
    static B reversed (B x) noexcept
    {
        if constexpr (W == 4)
            return B (_mm256_permute4x64_pd (x, 0x1b));
        else
            return B (_mm_shuffle_pd (x, x, 1));
    }

    /** The first W values of ring with the first `Fresh` of them (the newest, not yet written) taken
        from `fresh` instead. */
    template <int Fresh>
    static B head (const double* ring, double fresh0, double fresh1) noexcept
    {
        static_assert (Fresh >= 0 && Fresh <= 2);
        if constexpr (Fresh == 0)
            return B::load_unaligned (ring);
        else if constexpr (W == 2)
            return Fresh == 1 ? B (_mm_loadh_pd (_mm_set_sd (fresh0), ring + 1)) : B (_mm_set_pd (fresh1, fresh0));
        else
        {
            const __m256d loaded = _mm256_loadu_pd (ring);
            // Only lane 0 of the fresh register is taken: its other lanes need not be cleared.
            if constexpr (Fresh == 1)
                return B (_mm256_blend_pd (loaded, _mm256_castpd128_pd256 (_mm_set1_pd (fresh0)), 1));
            else
                return B (_mm256_blend_pd (loaded, _mm256_castpd128_pd256 (_mm_set_pd (fresh1, fresh0)), 3));
        }
    }

    /** sum over j = 0..47 of h_j ring[j] (ring[0] the newest) on lane 0's contiguous copy, folded
        on h_j = h_{47 - j}: eight taps a round into two registers of four (or four of two), so
        that each accumulator's chain is three multiply-adds long, then summed in registers. The
        first `Fresh` values are given (fresh0 the newest), to be written after the sum. Inlined by
        force where VELKHORN_LANE_KERNEL_INLINE_SUMS asks for it, as foldedTerms. */
    template <int Fresh = 0>
    VELKHORN_LANE_SUM_INLINE static double foldedSum (const double* ring, const GrindLaneConstants& fixed,
                                                      double fresh0 = 0.0, double fresh1 = 0.0) noexcept
    {
        return total (foldedTerms<Fresh> (ring, fixed, fresh0, fresh1));
    }

    /** foldedSum before its last step: a register whose lanes add up to the sum (see total). */
    template <int Fresh = 0>
    VELKHORN_LANE_SUM_INLINE static B foldedTerms (const double* ring, const GrindLaneConstants& fixed,
                                                   double fresh0 = 0.0, double fresh1 = 0.0) noexcept
    {
        constexpr int accumulators = 8 / W;
        constexpr int rounds = history / 2 / 8;
        static_assert (rounds * 8 == history / 2);
        const double* h = fixed.foldedTaps.data();
        // Taps first .. first + W - 1 with their partners 47 - first down to 48 - first - W (none
        // of them among the fresh values).
        const auto partners = [ring] (int first) { return reversed (B::load_unaligned (ring + history - first - W)); };
        B acc[accumulators];
        acc[0] = B::load_unaligned (h) * (head<Fresh> (ring, fresh0, fresh1) + partners (0));
        for (int k = 1; k < accumulators; ++k)
            acc[k] = B::load_unaligned (h + k * W) * (B::load_unaligned (ring + k * W) + partners (k * W));
        for (int j = 8; j < history / 2; j += 8)
            for (int k = 0; k < accumulators; ++k)
            {
                const int first = j + k * W;
                acc[k] = Maths::fma (B::load_unaligned (h + first), B::load_unaligned (ring + first) + partners (first), acc[k]);
            }
        for (int n = accumulators / 2; n > 0; n /= 2)
            for (int k = 0; k < n; ++k)
                acc[k] = acc[k] + acc[k + n];
        return acc[0];
    }

    /** The sum of a register's lanes: (x0 + x2) + (x1 + x3), or x0 + x1. */
    static double total (B x) noexcept
    {
        if constexpr (W == 4)
        {
            const __m128d halves = _mm_add_pd (_mm256_castpd256_pd128 (x), _mm256_extractf128_pd (x, 1));
            return _mm_cvtsd_f64 (_mm_add_sd (halves, _mm_unpackhi_pd (halves, halves)));
        }
        else
            return _mm_cvtsd_f64 (_mm_add_sd (x, _mm_unpackhi_pd (x, x)));
    }

    /** total of two registers of four side by side, by the same additions: lanes
        [total (a), total (a), total (b), total (b)]. */
    static B totals (B a, B b) noexcept
    {
        static_assert (W == 4);
        const __m256d halves = _mm256_add_pd (_mm256_permute2f128_pd (a, b, 0x20), _mm256_permute2f128_pd (a, b, 0x31));
        return B (_mm256_hadd_pd (halves, halves));
    }

    static void stepBack (int& index, int length) noexcept
    {
        index = index == 0 ? length - 1 : index - 1;
    }

    /** A value into a mirrored contiguous copy (lane 0 of the rows is taken across from it
        when anything else reads them). */
    static void write (double* copy, int slot, double x) noexcept
    {
        copy[slot] = x;
        copy[slot + history] = x;
    }

    /** The outer interpolation of one input whose slot is `ring` (the newest value after it, not
        yet written): its even (x[n - 24]) and odd outputs. */
    [[gnu::always_inline]] static inline void interpolateAt (const double* ring, const GrindLaneConstants& fixed, double x,
                                                             double& even, double& odd) noexcept
    {
        even = ring[24];
        odd = 2.0 * foldedSum<1> (ring, fixed, x);
    }

    /** The outer interpolation of one input: its even (x[n - 24]) and odd outputs. */
    static void interpolate (GrindLaneState::Stage& s, GrindLaneState::SingleRings& copy, const GrindLaneConstants& fixed, double x,
                             double& even, double& odd) noexcept
    {
        stepBack (s.upIndex, history);
        interpolateAt (copy.up + s.upIndex, fixed, x, even, odd);
        write (copy.up, s.upIndex, x);
    }

    /** The inner interpolation of two inputs in turn whose slots are `firstRing` and
        `secondRing` (the second one slot before the first, or its mirror 48 on), both sums read
        before either is written: the four ticks. */
    [[gnu::always_inline]] static inline void interpolatePairAt (const double* firstRing, const double* secondRing,
                                                                 const GrindLaneConstants& fixed, double first,
                                                                 double second, Ticks& t) noexcept
    {
        if constexpr (W == 4)
        {
            // The two even ticks are neighbours (the first one slot after the second); the odd
            // ones are twice the sums.
            const B sums = totals (foldedTerms<1> (firstRing, fixed, first), foldedTerms<2> (secondRing, fixed, second, first));
            const __m256d evens = _mm256_permute4x64_pd (_mm256_loadu_pd (secondRing + 24), 0x05);
            t.now[0] = B (_mm256_blend_pd (evens, sums + sums, 0xa));
        }
        else
        {
            double ticks[4];
            ticks[0] = firstRing[24];
            ticks[2] = secondRing[24];
            ticks[1] = 2.0 * foldedSum<1> (firstRing, fixed, first);
            ticks[3] = 2.0 * foldedSum<2> (secondRing, fixed, second, first);
            t.set (ticks);
        }
    }

    /** The inner interpolation of two inputs in turn, both sums read before either is written:
        the four ticks. */
    [[gnu::always_inline]] static inline void interpolatePair (GrindLaneState::Stage& s, GrindLaneState::SingleRings& copy, const GrindLaneConstants& fixed,
                                 double first, double second, Ticks& t) noexcept
    {
        stepBack (s.upIndex, history);
        const int firstSlot = s.upIndex;
        stepBack (s.upIndex, history);
        const int secondSlot = s.upIndex;
        interpolatePairAt (copy.up + firstSlot, copy.up + secondSlot, fixed, first, second, t);
        write (copy.up, firstSlot, first);
        write (copy.up, secondSlot, second);
    }

    /** The even ring's step: the even value in, the one 24 calls ago out. */
    static double delayEven (GrindLaneState::Stage& s, double even) noexcept
    {
        stepBack (s.evenIndex, GrindLaneState::evenLength);
        s.even[s.evenIndex][0] = even;
        const int centre = s.evenIndex + 24 >= GrindLaneState::evenLength ? s.evenIndex + 24 - GrindLaneState::evenLength
                                                                          : s.evenIndex + 24;
        return s.even[centre][0];
    }

    /** The outer decimation of one even and odd pair. */
    static double decimate (GrindLaneState::Stage& s, GrindLaneState::SingleRings& copy, const GrindLaneConstants& fixed, double even,
                            double odd) noexcept
    {
        const double sum = foldedSum (copy.odd + s.oddIndex, fixed);
        stepBack (s.oddIndex, history);
        write (copy.odd, s.oddIndex, odd);
        return 0.5 * delayEven (s, even) + sum;
    }

    /** The inner decimation of the four ticks, two pairs in turn, both sums read before either
        odd value is written. */
    /** The sums of the inner decimation's two pairs: over the odd ring from `newest` on, and
        from the slot before it (`firstRing`, or its mirror 48 on) with the first odd tick. */
    [[gnu::always_inline]] static inline void decimationSumsAt (const double* newest, const double* firstRing,
                                                                const GrindLaneConstants& fixed, double oddTick,
                                                                double& firstSum, double& secondSum) noexcept
    {
        if constexpr (W == 4)
        {
            const B sums = totals (foldedTerms (newest, fixed), foldedTerms<1> (firstRing, fixed, oddTick));
            firstSum = _mm256_cvtsd_f64 (sums);
            secondSum = _mm_cvtsd_f64 (_mm256_extractf128_pd (sums, 1));
        }
        else
        {
            firstSum = foldedSum (newest, fixed);
            secondSum = foldedSum<1> (firstRing, fixed, oddTick);
        }
    }

    [[gnu::always_inline]] static inline void decimatePairs (GrindLaneState::Stage& s, GrindLaneState::SingleRings& copy, const GrindLaneConstants& fixed,
                               const double (&ticks)[4], double& first, double& second) noexcept
    {
        const double* newest = copy.odd + s.oddIndex;
        stepBack (s.oddIndex, history);
        const int firstSlot = s.oddIndex;
        double firstSum, secondSum;
        decimationSumsAt (newest, copy.odd + firstSlot, fixed, ticks[1], firstSum, secondSum);
        stepBack (s.oddIndex, history);
        write (copy.odd, firstSlot, ticks[1]);
        write (copy.odd, s.oddIndex, ticks[3]);
        first = 0.5 * delayEven (s, ticks[0]) + firstSum;
        second = 0.5 * delayEven (s, ticks[2]) + secondSum;
    }

    /** A row of the lanes' output: the voice in lane 0, the other lanes silent, whole registers
        at a time. */
    static void writeOutput (double* row, double x) noexcept
    {
        if constexpr (W == 4)
            B (_mm256_set_pd (0.0, 0.0, 0.0, x)).store_unaligned (row);
        else
            B (_mm_set_sd (x)).store_unaligned (row);
        for (int l = W; l < lanes; l += W)
            B (0.0).store_unaligned (row + l);
    }

    /** The contiguous copies taken from lane 0, where anything else wrote the rings since. */
    static void takeSingleRings (GrindLaneState& st) noexcept
    {
        if (st.singleRingsCurrent)
            return;
        const auto take = [] (const GrindLaneState::Stage& s, GrindLaneState::SingleRings& copy)
        {
            for (int slot = 0; slot < 2 * history; ++slot)
            {
                copy.up[slot] = s.up[slot][0];
                copy.odd[slot] = s.odd[slot][0];
            }
        };
        take (st.outer, st.outerSingle);
        take (st.inner, st.innerSingle);
        st.singleRingsCurrent = true;
    }

    /** A half-band ring over a run: its 48 values and every value the run writes, as one
        descending stretch of doubles, each new value in the slot before the newest, so that no
        step wraps and each slot is written once. The same values, at the same distances from
        the newest, as the mirrored copy holds them. */
    template <int Writes>
    struct RunRing
    {
        alignas (64) double values[Writes + history];
        double* newest = values + Writes;

        /** The mirrored copy's values from its newest (slot `index`) on. */
        void take (const double* copy, int index) noexcept
        {
            for (int j = 0; j < history; j += W)
                B::load_unaligned (copy + index + j).store_aligned (values + Writes + j);
        }

        /** The slot of the next value, `ahead` values on (1 the next), not yet written. */
        double* slot (int ahead = 1) const noexcept { return newest - ahead; }

        void push (double x) noexcept { *--newest = x; }

        /** The run's last 48 values into the mirrored copy whose newest slot was `index` when
            taken; returns its newest slot now. */
        int give (double* copy, int index) const noexcept
        {
            const int written = (int) (values + Writes - newest);
            int newestSlot = (index - written) % history;
            if (newestSlot < 0)
                newestSlot += history;
            for (int j = 0; j < history; j += W)
                B::load_unaligned (newest + j).store_unaligned (copy + newestSlot + j);
            for (int k = 0; k < newestSlot; ++k)
                copy[k] = copy[k + history];
            for (int k = newestSlot + history; k < 2 * history; ++k)
                copy[k] = copy[k - history];
            return newestSlot;
        }
    };

    /** The even ring over a run, as RunRing: the 25 values (lane 0 of the rows) from the newest
        on, and every value the run writes before them. */
    template <int Writes>
    struct EvenRun
    {
        static constexpr int length = GrindLaneState::evenLength;
        double values[Writes + length];
        double* newest = values + Writes;

        /** Slots `first` to the last, then 0 to `first` - 1, each a plain run. */
        template <class F>
        static void eachSlotFrom (int first, F&& f) noexcept
        {
            for (int slot = first; slot < length; ++slot)
                f (slot, slot - first);
            for (int slot = 0; slot < first; ++slot)
                f (slot, slot + length - first);
        }

        void take (const GrindLaneState::Stage& s) noexcept
        {
            eachSlotFrom (s.evenIndex, [&] (int slot, int j) { values[Writes + j] = s.even[slot][0]; });
        }

        /** The even value in, the one 24 steps ago out (delayEven). */
        double delay (double even) noexcept
        {
            *--newest = even;
            return newest[24];
        }

        void give (GrindLaneState::Stage& s) const noexcept
        {
            const int written = (int) (values + Writes - newest);
            int newestSlot = (s.evenIndex - written) % length;
            if (newestSlot < 0)
                newestSlot += length;
            eachSlotFrom (newestSlot, [&] (int slot, int j) { s.even[slot][0] = newest[j]; });
            s.evenIndex = newestSlot;
        }
    };

    /** The drive's and the shaper's memory of the last tick (their inputs and antiderivatives):
        each sample keeps its four ticks whole, the last of them read by the next, and lane 0
        of the state holds the last one between calls. */
    struct Memory
    {
        alignas (64) double driveInput[4];
        alignas (64) double driveIntegral[4];
        alignas (64) double shaperInput[4];
        alignas (64) double shaperIntegral[4];

        explicit Memory (const GrindLaneState& st) noexcept
        {
            driveInput[3] = st.driveInput[0];
            driveIntegral[3] = st.driveIntegral[0];
            shaperInput[3] = st.shaperInput[0];
            shaperIntegral[3] = st.shaperIntegral[0];
        }

        void writeBack (GrindLaneState& st) const noexcept
        {
            st.driveInput[0] = driveInput[3];
            st.driveIntegral[0] = driveIntegral[3];
            st.shaperInput[0] = shaperInput[3];
            st.shaperIntegral[0] = shaperIntegral[3];
        }
    };

    /** The input drive on the four ticks (in place). */
    [[gnu::always_inline]] static inline void drive (Memory& memory, GrindLaneControls& c, Ticks& t) noexcept
    {
        const B gain (c.driveGain), norm (c.driveNormalisation);
        Ticks integral;
        t.previous = B (memory.driveInput[3]);
        integral.previous = c.driveIntegralValid ? B (memory.driveIntegral[3]) : Maths::driveIntegral (t.previous, c);
        c.driveIntegralValid = true;
        for (int k = 0; k < tickBatches; ++k)
            integral.now[k] = Maths::driveIntegral (t.current (k), c);

        B driven[tickBatches];
        M midpoint[tickBatches];
        bool anyMidpoint = false;
        for (int k = 0; k < tickBatches; ++k)
        {
            const B step = t.current (k) - t.before (k);
            midpoint[k] = xsimd::abs (step) < B (formulas::logCoshMidpointStep);
            anyMidpoint = anyMidpoint || xsimd::any (midpoint[k]);
            driven[k] = (integral.current (k) - integral.before (k)) / step;
        }
        if (anyMidpoint)
            for (int k = 0; k < tickBatches; ++k)
                driven[k] = xsimd::select (midpoint[k], norm * xsimd::tanh (gain * (t.before (k) + t.current (k)) * B (0.5)), driven[k]);
        t.store (memory.driveInput);
        integral.store (memory.driveIntegral);
        for (int k = 0; k < tickBatches; ++k)
            t.now[k] = driven[k];
    }

    /** The shaper on the four ticks (in place), as LaneBlock::shape. */
    template <int Curve>
    [[gnu::always_inline]] static inline void shape (Memory& memory, const GrindLaneConstants& fixed, GrindLaneControls& c, Ticks& t) noexcept
    {
        // Each setting is spread over a register where it is used, so that none is held (or
        // spilled) across the antiderivatives.
        const auto integral = [&c] (B w) __attribute__ ((always_inline))
        { return formulas::shaperAntiderivative<Maths, Curve> (w + B (c.bias)) - B (c.biasIntegral) - w * B (c.biasValue); };
        const B pre (c.preGain);

        Ticks scaled, integrals;
        scaled.previous = pre * B (memory.shaperInput[3]);
        integrals.previous = c.shaperIntegralValid ? B (memory.shaperIntegral[3]) : integral (scaled.previous);
        for (int k = 0; k < tickBatches; ++k)
        {
            scaled.now[k] = pre * t.current (k);
            integrals.now[k] = integral (scaled.current (k));
        }

        B y[tickBatches];
        M midpoint[tickBatches];
        bool anyMidpoint = false;
        for (int k = 0; k < tickBatches; ++k)
        {
            const B step = scaled.current (k) - scaled.before (k);
            midpoint[k] = xsimd::abs (step) < B (formulas::shaperMidpointStep);
            anyMidpoint = anyMidpoint || xsimd::any (midpoint[k]);
            y[k] = (integrals.current (k) - integrals.before (k)) / step;
        }
        if (anyMidpoint)
            for (int k = 0; k < tickBatches; ++k)
                y[k] = xsimd::select (midpoint[k], formulas::biasedShaperMidpoint<Maths, Curve> (scaled.current (k), scaled.before (k), B (c.bias), B (c.biasValue)),
                                      y[k]);
        c.shaperIntegralValid = true;

        t.store (memory.shaperInput);
        integrals.store (memory.shaperIntegral);
        const B mix (c.mix), dry (1.0 - c.mix), wetGain (fixed.outputGain);
        for (int k = 0; k < tickBatches; ++k)
            t.now[k] = dry * t.current (k) + y[k] * wetGain * mix;
    }

    template <int Curve>
    static void render (GrindLaneState& st, const GrindLaneConstants& fixed, GrindLaneControls& c, const double* input,
                        double* output) noexcept
    {
        takeSingleRings (st);
        double outerEven, outerOdd;
        interpolate (st.outer, st.outerSingle, fixed, input[0], outerEven, outerOdd);
        Ticks t;
        interpolatePair (st.inner, st.innerSingle, fixed, outerEven, outerOdd, t);
        double ticks[4];

        Memory memory (st);
        drive (memory, c, t);

        const auto resonant = sectionTerms<ScalarMaths> (fixed, c, true);
        const auto butterworth = sectionTerms<ScalarMaths> (fixed, c, false);
        double s1 = st.resonantState1[0], s2 = st.resonantState2[0];
        double t1 = st.butterworthState1[0], t2 = st.butterworthState2[0];
        t.get (ticks);
        for (double& x : ticks)
            x = filterTick<ScalarMaths> (resonant, butterworth, x, s1, s2, t1, t2);
        t.set (ticks);
        st.resonantState1[0] = s1;
        st.resonantState2[0] = s2;
        st.butterworthState1[0] = t1;
        st.butterworthState2[0] = t2;

        shape<Curve> (memory, fixed, c, t);
        memory.writeBack (st);

        t.get (ticks);
        double first, second;
        decimatePairs (st.inner, st.innerSingle, fixed, ticks, first, second);
        writeOutput (output, decimate (st.outer, st.outerSingle, fixed, first, second));
        st.laneRingsCurrent = false;
    }

    static void renderAnyCurve (GrindLaneState& st, const GrindLaneConstants& fixed, GrindLaneControls& c, const double* input,
                                double* output) noexcept
    {
        withCurve (c.curve, [&] (auto curve) { render<decltype (curve)::value> (st, fixed, c, input, output); });
    }

    /** render over a run of samples, sample q at controls[q]: each sample's upsampling, drive,
        filter ticks, shaper and decimation in turn, the stages of different samples interleaved.
        The stages touch disjoint parts of the state (the interpolators' rings, the drive memory,
        the resonant section, the Butterworth section, the shaper memory, the decimators' rings),
        and each stage takes the samples in order, so each value is computed by the same
        operations as sample by sample; only the resonant section's recurrence stays serial, and
        the other stages run beside it. Every sample has the curve of controls[0]; progress (if
        not null) is told of every fourth sample and of the last once their outputs are written
        (and so of all before them), and returns false where it cleared the lanes, which ends
        the run there. Returns the samples whose output is written. */
    template <int Curve>
    static int renderRun (GrindLaneState& st, const GrindLaneConstants& fixed, GrindLaneControls* controls,
                          const GrindLaneState::Row* input, GrindLaneState::Row* output, int samples, RunProgress progress,
                          void* context) noexcept
    {
        // Sample q's four ticks from stage to stage: whole registers where a register stage
        // reads them next, single doubles where the sections read them.
        alignas (64) double ticks[GrindRun::capacity][4];
        takeSingleRings (st);
        Memory memory (st);
        constexpr int capacity = GrindRun::capacity;
        RunRing<capacity> outerUp, outerOdd;
        RunRing<2 * capacity> innerUp, innerOdd;
        EvenRun<capacity> outerEven;
        EvenRun<2 * capacity> innerEven;
        outerUp.take (st.outerSingle.up, st.outer.upIndex);
        outerOdd.take (st.outerSingle.odd, st.outer.oddIndex);
        innerUp.take (st.innerSingle.up, st.inner.upIndex);
        innerOdd.take (st.innerSingle.odd, st.inner.oddIndex);
        outerEven.take (st.outer);
        innerEven.take (st.inner);
        const auto loadTicks = [&] (int q) __attribute__ ((always_inline))
        {
            Ticks t;
            for (int k = 0; k < tickBatches; ++k)
                t.now[k] = B::load_aligned (ticks[q] + k * W);
            return t;
        };
        const auto upsample = [&] (int q) __attribute__ ((always_inline))
        {
            const double x = input[q][0];
            double even, odd;
            interpolateAt (outerUp.slot (), fixed, x, even, odd);
            outerUp.push (x);
            Ticks t;
            interpolatePairAt (innerUp.slot (1), innerUp.slot (2), fixed, even, odd, t);
            innerUp.push (even);
            innerUp.push (odd);
            t.store (ticks[q]);
        };
        const auto driveTicks = [&] (int q) __attribute__ ((always_inline))
        {
            Ticks t = loadTicks (q);
            drive (memory, controls[q], t);
            t.get (ticks[q]);
        };
        double s1 = st.resonantState1[0], s2 = st.resonantState2[0];
        double t1 = st.butterworthState1[0], t2 = st.butterworthState2[0];
        const auto butterworthTicks = [&] (int q, int first) __attribute__ ((always_inline))
        {
            const auto butterworth = sectionTerms<ScalarMaths> (fixed, controls[q], false);
            for (int k = first; k < first + 2; ++k)
                ticks[q][k] = formulas::svfTick<ScalarMaths, false> (butterworth, ticks[q][k], t1, t2).lowPass;
        };
        const auto shapeTicks = [&] (int q) __attribute__ ((always_inline))
        {
            Ticks t;
            t.set (ticks[q]);
            shape<Curve> (memory, fixed, controls[q], t);
            t.store (ticks[q]);
        };
        const auto decimateTicks = [&] (int q) __attribute__ ((always_inline))
        {
            double shaped[4];
            loadTicks (q).get (shaped);
            double firstSum, secondSum;
            decimationSumsAt (innerOdd.newest, innerOdd.slot (), fixed, shaped[1], firstSum, secondSum);
            innerOdd.push (shaped[1]);
            innerOdd.push (shaped[3]);
            const double first = 0.5 * innerEven.delay (shaped[0]) + firstSum;
            const double second = 0.5 * innerEven.delay (shaped[2]) + secondSum;
            const double sum = foldedSum (outerOdd.newest, fixed);
            outerOdd.push (second);
            writeOutput (output[q], 0.5 * outerEven.delay (first) + sum);
        };
        const auto done = [&] (int q) { return progress == nullptr || progress (context, q); };
        // The caller takes the outputs four at a time: each call saves and restores the
        // registers the stages hold across it.
        constexpr int tellEvery = 4;

        // The resonant ticks of sample q wait on one another; between them, each in a wait of
        // its own, the Butterworth ticks of the sample before (two at a time) with the upsampling
        // two samples on, the drive of the next sample, the shaper of the sample before, then its
        // decimation and (every fourth sample) what the caller does with the outputs. The
        // instructions that each resonant tick must wait for stay few enough that the next tick
        // is already in the processor's window when its states are ready, and the Butterworth
        // ticks, a sample behind, find their inputs there.
        upsample (0);
        driveTicks (0);
        if (samples > 1)
            upsample (1);
        // Sample q's ticks and the stages between them (none of a sample before the first).
        const auto step = [&] (int q, auto afterFirst) __attribute__ ((always_inline))
        {
            constexpr bool before = decltype (afterFirst)::value;
            const auto resonant = sectionTerms<ScalarMaths> (fixed, controls[q], true);
            double* x = ticks[q];
            x[0] = formulas::svfTick<ScalarMaths> (resonant, x[0], s1, s2).lowPass;
            if constexpr (before)
                butterworthTicks (q - 1, 0);
            if (q + 2 < samples)
                upsample (q + 2);
            x[1] = formulas::svfTick<ScalarMaths> (resonant, x[1], s1, s2).lowPass;
            if constexpr (before)
                butterworthTicks (q - 1, 2);
            if (q + 1 < samples)
                driveTicks (q + 1);
            x[2] = formulas::svfTick<ScalarMaths> (resonant, x[2], s1, s2).lowPass;
            if constexpr (before)
                shapeTicks (q - 1);
            x[3] = formulas::svfTick<ScalarMaths> (resonant, x[3], s1, s2).lowPass;
            if constexpr (before)
            {
                decimateTicks (q - 1);
                // A caller that cleared the lanes meanwhile has them at rest: nothing is written back.
                return q % tellEvery != 0 || done (q - 1);
            }
            return true;
        };
        step (0, std::false_type {});
        for (int q = 1; q < samples; ++q)
            if (! step (q, std::true_type {}))
                return q;
        butterworthTicks (samples - 1, 0);
        butterworthTicks (samples - 1, 2);
        shapeTicks (samples - 1);
        decimateTicks (samples - 1);
        if (! done (samples - 1))
            return samples;
        memory.writeBack (st);
        st.resonantState1[0] = s1;
        st.resonantState2[0] = s2;
        st.butterworthState1[0] = t1;
        st.butterworthState2[0] = t2;
        st.outer.upIndex = outerUp.give (st.outerSingle.up, st.outer.upIndex);
        st.outer.oddIndex = outerOdd.give (st.outerSingle.odd, st.outer.oddIndex);
        st.inner.upIndex = innerUp.give (st.innerSingle.up, st.inner.upIndex);
        st.inner.oddIndex = innerOdd.give (st.innerSingle.odd, st.inner.oddIndex);
        outerEven.give (st.outer);
        innerEven.give (st.inner);
        st.laneRingsCurrent = false;
        return samples;
    }

    static int renderRunAnyCurve (GrindLaneState& st, const GrindLaneConstants& fixed, GrindLaneControls* controls,
                                  const GrindLaneState::Row* input, GrindLaneState::Row* output, int samples,
                                  RunProgress progress, void* context) noexcept
    {
        int rendered = 0;
        if (samples > 0)
            withCurve (controls[0].curve, [&] (auto curve)
                       {
                           rendered = renderRun<decltype (curve)::value> (st, fixed, controls, input, output, samples,
                                                                          progress, context);
                       });
        return rendered;
    }
};

/** Count voices (2 to 8) on registers of two or four lanes: as many batches as hold them, a
    kernel for each count, its whole batches free of masks and its packing chosen where it is
    built, each one's code the smaller for it. Only whole batches that hold a live voice are run;
    the rest stand still at 0. */
template <class Arch, int Count>
void renderVoiceCount (GrindLaneState& st, const GrindLaneConstants& fixed, GrindLaneControls& c, const double* input,
                       double* output, int voices) noexcept
{
    constexpr int W = (int) xsimd::batch<double, Arch>::size;
    static_assert (W < lanes && Count >= 2 && Count <= lanes);
    LaneBlock<Arch, (Count + W - 1) / W, Count>::renderAnyCurve (st, fixed, c, input, output, voices);
}

/** Any count of voices on registers of eight lanes: one kernel for every count. */
template <class Arch>
void renderLanes (GrindLaneState& st, const GrindLaneConstants& fixed, GrindLaneControls& c, const double* input,
                  double* output, int voices) noexcept
{
    static_assert ((int) xsimd::batch<double, Arch>::size >= lanes);
    LaneBlock<Arch, 1>::renderAnyCurve (st, fixed, c, input, output, voices);
}

/** The five ceilings side by side (LogCoshSaturator::process on each lane): F of every input in
    one pass, then each output the difference quotient of F, or the midpoint tanh where the step
    is below 1e-6. Lanes past the five are fed a step from 0 to 1 and dropped. */
template <class Arch>
void stepCeilings (LogCoshSaturator* saturators, double* values) noexcept
{
    using Maths = LaneMaths<Arch>;
    using B = typename Maths::B;
    constexpr int W = (int) B::size;
    constexpr int count = 5;
    constexpr int padded = (count + W - 1) / W * W;
    alignas (64) double output[padded], integral[padded];
    const auto step = [&]<int First> (std::integral_constant<int, First>)
    {
        const auto lane = [&] (auto field, double rest)
        {
            return lanesFrom<B, First> ([&] (int k) { return k < count ? field (k) : rest; });
        };
        // The lanes past the five step from 0 to 1: a whole step, so they never ask for the
        // midpoint's tanh.
        const B u = lane ([&] (int k) { return values[k]; }, 1.0);
        const B g = lane ([&] (int k) { return saturators[k].gain; }, 1.0);
        const B n = lane ([&] (int k) { return saturators[k].normalisation; }, 1.0);
        const B scale = lane ([&] (int k) { return saturators[k].scale; }, 1.0);
        const B before = lane ([&] (int k) { return saturators[k].previousInput; }, 0.0);
        const B integralBefore = lane ([&] (int k) { return saturators[k].previousAntiderivative; }, 0.0);
        B f;
        const B y = formulas::logCoshMeanStep<Maths> (u, before, integralBefore, g, n, scale, f);
        y.store_aligned (output + First);
        f.store_aligned (integral + First);
    };
    [&]<int... R> (std::integer_sequence<int, R...>) { (step (std::integral_constant<int, R * W> {}), ...); }(
        std::make_integer_sequence<int, padded / W> {});
    for (int k = 0; k < count; ++k)
    {
        saturators[k].previousInput = values[k];
        saturators[k].previousAntiderivative = integral[k];
        values[k] = output[k];
    }
}

/** Each of the five ceilings across a run of samples, W samples a register: F of every input in
    one pass, then each output the mean over its step from the sample before (logCoshMean), and
    the clamp to -1..1 that removes rounding at huge inputs; the saturators are left at the
    run's last sample. Ceiling k of sample i is values[i * stride + k], replaced by its output.
    The same operations as `samples` stepCeilings calls, lane for lane. The second ceiling of a
    stereo pair (main, then grind) whose inputs and saturator carry the same bits as the first's
    (a mono sound) takes the first's outputs and ends where it ends: the same numbers, worked out
    once. */
template <class Arch>
void stepCeilingRun (LogCoshSaturator* saturators, double* values, int stride, int samples) noexcept
{
    using Maths = LaneMaths<Arch>;
    using B = typename Maths::B;
    constexpr int W = (int) B::size;
    constexpr int count = 5;
    if (samples <= 0)
        return;
    const int padded = (samples + W - 1) / W * W;
    // Each ceiling's inputs and their F from slot W on, the saturator's own in the slot before.
    alignas (64) double u[count][W + ceilingRunCapacity + W], f[count][W + ceilingRunCapacity + W];
    alignas (64) double y[count][ceilingRunCapacity + W];
    int first = 0;
    if constexpr (W == 4)
    {
        // Four samples' first four ceilings a transpose of four registers (the fifth one by one).
        for (; first + 4 <= samples; first += 4)
        {
            const double* at = values + first * stride;
            const __m256d r0 = _mm256_loadu_pd (at), r1 = _mm256_loadu_pd (at + stride);
            const __m256d r2 = _mm256_loadu_pd (at + 2 * stride), r3 = _mm256_loadu_pd (at + 3 * stride);
            const __m256d t0 = _mm256_unpacklo_pd (r0, r1), t1 = _mm256_unpackhi_pd (r0, r1);
            const __m256d t2 = _mm256_unpacklo_pd (r2, r3), t3 = _mm256_unpackhi_pd (r2, r3);
            _mm256_store_pd (&u[0][W + first], _mm256_permute2f128_pd (t0, t2, 0x20));
            _mm256_store_pd (&u[1][W + first], _mm256_permute2f128_pd (t1, t3, 0x20));
            _mm256_store_pd (&u[2][W + first], _mm256_permute2f128_pd (t0, t2, 0x31));
            _mm256_store_pd (&u[3][W + first], _mm256_permute2f128_pd (t1, t3, 0x31));
            for (int j = 0; j < 4; ++j)
                u[4][W + first + j] = at[j * stride + 4];
        }
    }
    for (int i = first; i < samples; ++i)
        for (int k = 0; k < count; ++k)
            u[k][W + i] = values[i * stride + k];
    // Ceiling k's outputs and end are those of ceiling from[k].
    int from[count] { 0, 1, 2, 3, 4 };
    for (int k = 1; k < 4; k += 2)
    {
        const auto& a = saturators[k - 1];
        const auto& b = saturators[k];
        if (sameBits (a.gain, b.gain) && sameBits (a.normalisation, b.normalisation) && sameBits (a.scale, b.scale)
            && sameBits (a.previousInput, b.previousInput) && sameBits (a.previousAntiderivative, b.previousAntiderivative)
            && std::memcmp (&u[k - 1][W], &u[k][W], (size_t) samples * sizeof (double)) == 0)
            from[k] = k - 1;
    }
    int worked[count], rows = 0;
    for (int k = 0; k < count; ++k)
        if (from[k] == k)
            worked[rows++] = k;
    for (int r = 0; r < rows; ++r)
    {
        const int k = worked[r];
        const auto& saturator = saturators[k];
        const B g (saturator.gain), n (saturator.normalisation), scale (saturator.scale);
        u[k][W - 1] = saturator.previousInput;
        f[k][W - 1] = saturator.previousAntiderivative;
        // The lanes past the run step by whole units, so they never ask for the midpoint's tanh.
        for (int i = samples; i < padded; ++i)
            u[k][W + i] = u[k][W + i - 1] + 1.0;
        for (int i = 0; i < padded; i += W)
            formulas::logCoshIntegral<Maths> (B::load_aligned (&u[k][W + i]), g, scale).store_aligned (&f[k][W + i]);
        for (int i = 0; i < padded; i += W)
        {
            const B mean = formulas::logCoshMean<Maths> (B::load_aligned (&u[k][W + i]), B::load_unaligned (&u[k][W - 1 + i]),
                                                         B::load_aligned (&f[k][W + i]), B::load_unaligned (&f[k][W - 1 + i]),
                                                         g, n);
            Maths::min (Maths::max (mean, B (-1.0)), B (1.0)).store_aligned (&y[k][i]);
        }
    }
    for (int k = 0; k < count; ++k)
    {
        saturators[k].previousInput = u[from[k]][W + samples - 1];
        saturators[k].previousAntiderivative = f[from[k]][W + samples - 1];
    }
    int done = 0;
    if constexpr (W == 4)
    {
        // And back: four samples' first four outputs a transpose of four registers.
        for (; done + 4 <= samples; done += 4)
        {
            double* at = values + done * stride;
            const __m256d a = _mm256_load_pd (&y[0][done]), b = _mm256_load_pd (&y[from[1]][done]);
            const __m256d c = _mm256_load_pd (&y[2][done]), d = _mm256_load_pd (&y[from[3]][done]);
            const __m256d t0 = _mm256_unpacklo_pd (a, b), t1 = _mm256_unpackhi_pd (a, b);
            const __m256d t2 = _mm256_unpacklo_pd (c, d), t3 = _mm256_unpackhi_pd (c, d);
            _mm256_storeu_pd (at, _mm256_permute2f128_pd (t0, t2, 0x20));
            _mm256_storeu_pd (at + stride, _mm256_permute2f128_pd (t1, t3, 0x20));
            _mm256_storeu_pd (at + 2 * stride, _mm256_permute2f128_pd (t0, t2, 0x31));
            _mm256_storeu_pd (at + 3 * stride, _mm256_permute2f128_pd (t1, t3, 0x31));
            for (int j = 0; j < 4; ++j)
                at[j * stride + 4] = y[4][done + j];
        }
    }
    for (int i = done; i < samples; ++i)
        for (int k = 0; k < count; ++k)
            values[i * stride + k] = y[from[k]][i];
}

/** (int) x lane by lane into whole[0 .. W - 1], for x in 0..2^31, and back as doubles. */
template <class B>
[[gnu::always_inline]] inline B truncatedToInts (B x, std::int32_t* whole) noexcept
{
    if constexpr (B::size == 2)
    {
        const __m128i i = _mm_cvttpd_epi32 (x);
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (whole), i);
        return B (_mm_cvtepi32_pd (i));
    }
    else
    {
        static_assert (B::size == 4);
        const __m128i i = _mm256_cvttpd_epi32 (x);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (whole), i);
        return B (_mm256_cvtepi32_pd (i));
    }
}

/** Whether whole[j] is whole[0] + j for each of the W (2 or 4) lanes: the lanes' read points
    lie side by side. */
template <int W>
[[gnu::always_inline]] inline bool wholesInStep (const std::int32_t* whole) noexcept
{
    if constexpr (W == 2)
        return whole[1] == whole[0] + 1;
    else
    {
        static_assert (W == 4);
        const __m128i lanes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (whole));
        const __m128i inStep = _mm_add_epi32 (_mm_shuffle_epi32 (lanes, 0), _mm_setr_epi32 (0, 1, 2, 3));
        return _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (lanes, inStep))) == 15;
    }
}

/** The chorus's quick delay reads, W a register: each tap's read point (quickTapPoint) and its
    fraction on the lanes, its six samples (quickTapWindow), then the weights and their sum
    (quickLagrangeSix), lane for lane the operations of readDelayLineQuick. */
template <class Arch>
void readDelayTaps (const DelayTap* taps, double* reads) noexcept
{
    using Maths = LaneMaths<Arch>;
    using B = typename Maths::B;
    constexpr int W = (int) B::size;
    static_assert (delayTapCount % W == 0);
    for (int first = 0; first < delayTapCount; first += W)
    {
        const auto lane = [&] (auto field) { return lanesFrom<B, 0> ([&] (int j) { return field (taps[first + j]); }); };
        const B x = quickTapPoint<Maths> (lane ([] (const DelayTap& tap) { return (double) tap.length; }),
                                          lane ([] (const DelayTap& tap) { return (double) (tap.writePosition - 1); }),
                                          lane ([] (const DelayTap& tap) { return tap.delay; }));
        alignas (16) std::int32_t whole[W];
        const B t = x - truncatedToInts (x, whole);
        if constexpr (W == 4)
        {
            // Four reads of one line at four neighbouring whole positions, none of their windows
            // across the line's wrap (the widener's reads of the next samples): each column is
            // four neighbouring samples.
            const DelayTap* const four = taps + first;
            const int length = four[0].length;
            if (four[1].samples == four[0].samples && four[2].samples == four[0].samples && four[3].samples == four[0].samples
                && four[1].length == length && four[2].length == length && four[3].length == length
                && whole[1] == whole[0] + 1 && whole[2] == whole[0] + 2 && whole[3] == whole[0] + 3 && whole[0] >= 2
                && whole[3] + 3 < length)
            {
                const double* const from = four[0].samples + (whole[0] - 2);
                quickLagrangeSix (t, [from] (int k) { return B::load_unaligned (from + k); }).store_unaligned (reads + first);
                continue;
            }
        }
        double wrapped[W][6];
        const double* window[W];
        for (int j = 0; j < W; ++j)
            window[j] = quickTapWindow (taps[first + j].samples, taps[first + j].length, whole[j], wrapped[j]);
        const auto column = [&] (int k) { return lanesFrom<B, 0> ([&] (int j) { return window[j][k]; }); };
        quickLagrangeSix (t, column).store_unaligned (reads + first);
    }
}

/** `count` quick reads (a multiple of W) of one line of `length` samples (16 or more): read k
    taken with the line written next at first + k (folded once into the line; first in
    0..length - 1) and delays[k] behind its newest sample, W a register, lane for lane the
    operations of readDelayLineQuick. Neighbouring reads of a slowly swept delay lie side by
    side in the line, so a register's six columns are most often loaded straight from it. */
template <class Arch>
void readDelayRun (const double* samples, int length, int first, const double* delays, int count,
                   double* reads) noexcept
{
    using Maths = LaneMaths<Arch>;
    using B = typename Maths::B;
    constexpr int W = (int) B::size;
    const B n ((double) length);
    // The write positions before folding, whole numbers (exact as doubles) that step by W.
    B unfolded = B ((double) first) + lanesFrom<B, 0> ([] (int j) { return (double) j; });
    for (int i = 0; i < count; i += W, unfolded = unfolded + B ((double) W))
    {
        // The write positions folded into the line, and the newest sample before each.
        const B position = xsimd::select (unfolded >= n, unfolded - n, unfolded);
        const B x = quickTapPoint<Maths> (n, position - B (1.0), B::load_unaligned (delays + i));
        alignas (16) std::int32_t whole[W];
        const B t = x - truncatedToInts (x, whole);
        if (whole[0] >= 2 && whole[W - 1] + 3 < length && wholesInStep<W> (whole))
        {
            const double* const from = samples + (whole[0] - 2);
            quickLagrangeSix (t, [from] (int k) { return B::load_unaligned (from + k); }).store_unaligned (reads + i);
            continue;
        }
        double wrapped[W][6];
        const double* window[W];
        for (int j = 0; j < W; ++j)
            window[j] = quickTapWindow (samples, length, whole[j], wrapped[j]);
        const auto column = [&] (int k) { return lanesFrom<B, 0> ([&] (int j) { return window[j][k]; }); };
        quickLagrangeSix (t, column).store_unaligned (reads + i);
    }
}

/** One saturator's step (LogCoshSaturator::process) with this file's scalar policy. */
[[gnu::always_inline]] inline double saturate (LogCoshSaturator& saturator, double u) noexcept
{
    return saturator.process<KernelScalarMaths> (u);
}

/** f over a register's lanes one by one. */
template <class B, class F>
[[gnu::always_inline]] inline B byLane (B x, F&& f) noexcept
{
    alignas (64) double lanesOf[B::size];
    x.store_aligned (lanesOf);
    for (auto& lane : lanesOf)
        lane = f (lane);
    return B::load_aligned (lanesOf);
}

/** LaneMaths with the C library's tanh lane by lane: a register of `saturate` steps, whose
    midpoint takes std::tanh. */
template <class Arch>
struct ScalarTanhLaneMaths : LaneMaths<Arch>
{
    using B = typename LaneMaths<Arch>::B;
    static B tanh (B x) noexcept
    {
        return byLane (x, [] (double lane) { return std::tanh (lane); });
    }
};

/** LaneMaths whose fma is a product and a sum, as the engine's scalar stages (built for every
    x86-64 processor) take it: the sub's sines read several a register are those its oscillator
    gives one by one, bit for bit. */
template <class Arch>
struct UnfusedLaneMaths : LaneMaths<Arch>
{
    using B = typename LaneMaths<Arch>::B;
    static B fma (B x, B y, B z) noexcept { return x * y + z; }
    static B fms (B x, B y, B z) noexcept { return x * y - z; }
    static B fnma (B x, B y, B z) noexcept { return z - x * y; }
};

/** The chorus's sweep (SweepSines), W phases a register: its quick sine with a product and a sum,
    as the chorus takes it one phase at a time, of each phase and of the phase a quarter on. */
template <class Arch>
void sweepSines (const double* phases, double* sines, double* cosines, int count) noexcept
{
    using Maths = UnfusedLaneMaths<Arch>;
    using B = typename Maths::B;
    for (int i = 0; i < count; i += (int) B::size)
    {
        const B phase = B::load_unaligned (phases + i);
        formulas::sineOfCycle<Maths> (phase).store_unaligned (sines + i);
        formulas::sineOfCycle<Maths> (phase + B (0.25)).store_unaligned (cosines + i);
    }
}

/** The queued steps of one saturator (SaturatorRun), W steps a register: the sines still waiting
    read into their inputs first, then F of every input in one pass, each chained step's F
    before taken from the step before it, then each output the mean over its step
    (logCoshMean); the outputs are those of `saturate` step by step, and the saturator's previous
    antiderivative is left at the last step's F where it was pending. */
/** W waiting table reads of a saturator run from step i on, one step a lane: the six-point
    Lagrange read of lagrangeTableRead at each step's phase (inside the cycle), at the level
    below its fractional mip level and, where the fraction is above 0, moved toward the level
    above, in the same operations as the one-step read. */
template <class B>
[[gnu::always_inline]] inline B subTableLanes (const SaturatorRun& run, int i) noexcept
{
    constexpr int W = (int) B::size;
    constexpr int length = WavetableBank::cycleLength, mask = WavetableBank::cycleMask;
    const B p = B::load_unaligned (&run.phase[i]) * B ((double) length);
    // Both are at least 0: their floors are their truncations.
    const B whole = xsimd::floor (p);
    const B u = p - whole;
    const B mipLevel = B::load_unaligned (&run.mipLevel[i]);
    const B levelBelow = xsimd::floor (mipLevel);
    const B t = mipLevel - levelBelow;
    const B um1 = u - B (1.0), um2 = u - B (2.0), um3 = u - B (3.0), up1 = u + B (1.0), up2 = u + B (2.0);
    const B w0 = -(up1 * u * um1 * um2 * um3) / B (120.0);
    const B w1 = (up2 * u * um1 * um2 * um3) / B (24.0);
    const B w2 = -(up2 * up1 * um1 * um2 * um3) / B (12.0);
    const B w3 = (up2 * up1 * u * um2 * um3) / B (12.0);
    const B w4 = -(up2 * up1 * u * um1 * um3) / B (24.0);
    const B w5 = (up2 * up1 * u * um1 * um2) / B (120.0);
    int k[W], below[W];
    bool inside = true;
    // With four lanes, the lanes' first taps within a level and their levels below, side by side.
    __m128i firstTaps = _mm_setzero_si128(), belowLanes = _mm_setzero_si128();
    if constexpr (W == 4)
    {
        // The four truncations at once, the levels clamped to the bank's as std::clamp does.
        const __m128i wholes = _mm256_cvttpd_epi32 (whole);
        belowLanes = _mm_min_epi32 (_mm_max_epi32 (_mm256_cvttpd_epi32 (levelBelow), _mm_setzero_si128()),
                                    _mm_set1_epi32 (WavetableBank::levelCount - 1));
        firstTaps = _mm_sub_epi32 (wholes, _mm_set1_epi32 (2));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (k), wholes);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (below), belowLanes);
        const __m128i within = _mm_and_si128 (_mm_cmpgt_epi32 (wholes, _mm_set1_epi32 (1)),
                                              _mm_cmplt_epi32 (wholes, _mm_set1_epi32 (mask - 2)));
        inside = _mm_movemask_ps (_mm_castsi128_ps (within)) == 0xf;
    }
    else
    {
        alignas (64) double wholes[W], levels[W];
        whole.store_aligned (wholes);
        levelBelow.store_aligned (levels);
        for (int j = 0; j < W; ++j)
        {
            k[j] = (int) wholes[j];
            below[j] = std::clamp ((int) levels[j], 0, WavetableBank::levelCount - 1);
            inside = inside && k[j] >= 2 && k[j] <= mask - 3;
        }
    }
    const float* const table = run.table;
    const auto sum = [&] (auto tap)
    { return w0 * tap (0) + w1 * tap (1) + w2 * tap (2) + w3 * tap (3) + w4 * tap (4) + w5 * tap (5); };
    // Lane j reads level levelOf (j), with four lanes also lane j of levelLanes.
    const auto readLevel = [&] (auto levelOf, [[maybe_unused]] __m128i levelLanes)
    {
        if (inside)
        {
            // No lane's six taps wrap: each lane reads on from its first.
            if constexpr (W == 4)
            {
                // Each lane's first four taps in one load and its last two in another, turned
                // into a register a tap.
                static_assert (length == 1 << 11);
                alignas (16) std::int32_t at[4];
                _mm_store_si128 (reinterpret_cast<__m128i*> (at), _mm_add_epi32 (_mm_slli_epi32 (levelLanes, 11), firstTaps));
                const float* const first[4] { table + at[0], table + at[1], table + at[2], table + at[3] };
                __m128 t0 = _mm_loadu_ps (first[0]), t1 = _mm_loadu_ps (first[1]);
                __m128 t2 = _mm_loadu_ps (first[2]), t3 = _mm_loadu_ps (first[3]);
                _MM_TRANSPOSE4_PS (t0, t1, t2, t3);
                const auto lastTwo = [&] (int j)
                { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (first[j] + 4))); };
                const __m128 low = _mm_unpacklo_ps (lastTwo (0), lastTwo (1)), high = _mm_unpacklo_ps (lastTwo (2), lastTwo (3));
                const B taps[6] { B (_mm256_cvtps_pd (t0)), B (_mm256_cvtps_pd (t1)),
                                  B (_mm256_cvtps_pd (t2)), B (_mm256_cvtps_pd (t3)),
                                  B (_mm256_cvtps_pd (_mm_movelh_ps (low, high))),
                                  B (_mm256_cvtps_pd (_mm_movehl_ps (high, low))) };
                return sum ([&] (int offset) { return taps[offset]; });
            }
            else
            {
                const float* first[W];
                for (int j = 0; j < W; ++j)
                    first[j] = table + levelOf (j) * length + k[j] - 2;
                return sum ([&] (int offset) { return lanesFrom<B, 0> ([&] (int j) { return (double) first[j][offset]; }); });
            }
        }
        return sum ([&] (int offset) {
            return lanesFrom<B, 0> ([&] (int j) { return (double) table[levelOf (j) * length + ((k[j] + offset - 2) & mask)]; });
        });
    };
    const B y = readLevel ([&] (int j) { return below[j]; }, belowLanes);
    const auto above = t > B (0.0);
    if (! xsimd::any (above))
        return y;
    __m128i aboveLanes = _mm_setzero_si128();
    if constexpr (W == 4)
        aboveLanes = _mm_add_epi32 (_mm_min_epi32 (belowLanes, _mm_set1_epi32 (9)), _mm_set1_epi32 (1));
    const B y2 = readLevel ([&] (int j) { return std::min (below[j], 9) + 1; }, aboveLanes);
    return xsimd::select (above, y + (y2 - y) * t, y);
}

template <class Arch>
void stepSaturatorRun (LogCoshSaturator& saturator, SaturatorRun& run) noexcept
{
    using Maths = ScalarTanhLaneMaths<Arch>;
    using B = typename Maths::B;
    constexpr int W = (int) B::size;
    const int count = run.count;
    if (count <= 0)
        return;
    if (run.tableReadsWaiting())
    {
        // The lanes past the run read phase 0 at level 0; their stores land in the padding.
        for (int j = count; j < count + W; ++j)
            run.phase[j] = run.mipLevel[j] = 0.0;
        for (int i = run.sinesFrom; i < count; i += W)
            subTableLanes<B> (run, i).store_unaligned (&run.input[i]);
        run.sinesRead (saturator);
    }
    else if (run.sinesWaiting())
    {
        // Past the run the stores land in the padding, which is set below.
        for (int i = run.sinesFrom; i < count; i += W)
            formulas::sineOfCycle<UnfusedLaneMaths<Arch>> (B::load_unaligned (&run.phase[i]))
                .store_unaligned (&run.input[i]);
        run.sinesRead (saturator);
    }
    run.rebuildSegments();
    const int padded = (count + W - 1) / W * W;
    // The lanes past the run step from 0 to 1 at gain 1: a whole step, never the midpoint's tanh.
    for (int j = count; j < padded; ++j)
    {
        run.input[j] = 1.0;
        run.before[j] = 0.0;
        run.gain[j] = run.normalisation[j] = run.scale[j] = 1.0;
        run.integralBefore[j] = 0.0;
    }
    // F of step j in f[W + j]; the first step never chains.
    alignas (64) double f[W + SaturatorRun::padded];
    for (int i = 0; i < padded; i += W)
        formulas::logCoshIntegral<Maths> (B::load_aligned (&run.input[i]), B::load_aligned (&run.gain[i]),
                                          B::load_aligned (&run.scale[i]))
            .store_aligned (&f[W + i]);
    // Every later step of a segment chains (rebuildSegments): its F before is the F of the step
    // before it, a whole segment's at once; a segment's first step only where it chains.
    for (int s = 0; s < run.segments; ++s)
    {
        const int from = run.segmentStart[s], to = s + 1 < run.segments ? run.segmentStart[s + 1] : count;
        if (from > 0 && run.chained[from])
            run.integralBefore[from] = f[W + from - 1];
        std::copy (f + W + from, f + W + to - 1, run.integralBefore + from + 1);
    }
    for (int i = 0; i < padded; i += W)
        formulas::logCoshMean<Maths> (B::load_aligned (&run.input[i]), B::load_aligned (&run.before[i]),
                                      B::load_aligned (&f[W + i]), B::load_aligned (&run.integralBefore[i]),
                                      B::load_aligned (&run.gain[i]), B::load_aligned (&run.normalisation[i]))
            .store_aligned (&run.output[i]);
    if (run.pending)
        saturator.previousAntiderivative = f[W + count - 1];
}

/** The coefficients g, R and h of Count sections in the first Count lanes of a register (the
    lanes beyond hold a resting section's). */
template <class B>
struct SectionLanes
{
    B coefficient, damping, normaliser;
};

/** Count state-variable sections one sample each, side by side in the first Count lanes of a
    register (a stereo pair of the cleanup filter, or both of its pairs; the lanes beyond hold a
    resting section), from their inputs in the same lanes: the voice filter's own section
    formulas, with the Newton solve where a section has it, on the coefficients in `lanes` (the
    sections' own, or those a run worked out for them). The sections' states advance; hp, bp
    and lp receive the outputs. */
template <class Arch, int Count>
[[gnu::always_inline]] inline void stepSections (SvfSection* const (&sections)[Count],
                                                 const SectionLanes<typename LaneMaths<Arch>::B>& lanes,
                                                 typename LaneMaths<Arch>::B in, typename LaneMaths<Arch>::B& hp,
                                                 typename LaneMaths<Arch>::B& bp, typename LaneMaths<Arch>::B& lp) noexcept
{
    using Maths = LaneMaths<Arch>;
    using B = typename Maths::B;
    constexpr int W = (int) B::size;
    static_assert (W >= Count && Count >= 2);
    // Built in registers, not through memory: the store and reload would sit on the chain.
    const auto lane = [&] (auto field, double rest)
    { return lanesFrom<B, 0> ([&] (int k) { return k < Count ? field (*sections[k]) : rest; }); };
    const auto terms = formulas::SvfTerms<Maths>::of (lanes.coefficient, lanes.damping, lanes.normaliser,
                                                      lane ([] (const SvfSection& s) { return s.saturation; }, 0.5));
    B s1 = lane ([] (const SvfSection& s) { return s.state1; }, 0.0);
    B s2 = lane ([] (const SvfSection& s) { return s.state2; }, 0.0);
    bool allNewton = true, noNewton = true;
    for (int k = 0; k < Count; ++k)
    {
        allNewton = allNewton && sections[k]->newton;
        noNewton = noNewton && ! sections[k]->newton;
    }
    formulas::SvfOutputs<Maths> out;
    if (allNewton)
        out = formulas::svfTick<Maths> (terms, in, s1, s2);
    else if (noNewton)
        out = formulas::svfTick<Maths, false> (terms, in, s1, s2);
    else
    {
        const auto newton = lane ([] (const SvfSection& s) { return s.newton ? 1.0 : 0.0; }, 0.0) != B (0.0);
        B linearS1 = s1, linearS2 = s2;
        const auto linear = formulas::svfTick<Maths, false> (terms, in, linearS1, linearS2);
        out = formulas::svfTick<Maths> (terms, in, s1, s2);
        out.highPass = xsimd::select (newton, out.highPass, linear.highPass);
        out.bandPass = xsimd::select (newton, out.bandPass, linear.bandPass);
        out.lowPass = xsimd::select (newton, out.lowPass, linear.lowPass);
        s1 = xsimd::select (newton, s1, linearS1);
        s2 = xsimd::select (newton, s2, linearS2);
    }
    hp = out.highPass;
    bp = out.bandPass;
    lp = out.lowPass;

    alignas (64) double bps[W], st1[W], st2[W];
    bp.store_aligned (bps);
    s1.store_aligned (st1);
    s2.store_aligned (st2);
    for (int k = 0; k < Count; ++k)
    {
        sections[k]->state1 = st1[k];
        sections[k]->state2 = st2[k];
        sections[k]->bandPass = bps[k];
    }
}

/** stepSections on the sections' own coefficients. */
template <class Arch, int Count>
[[gnu::always_inline]] inline void stepSections (SvfSection* const (&sections)[Count], typename LaneMaths<Arch>::B in,
                                                 typename LaneMaths<Arch>::B& hp, typename LaneMaths<Arch>::B& bp,
                                                 typename LaneMaths<Arch>::B& lp) noexcept
{
    using B = typename LaneMaths<Arch>::B;
    const auto lane = [&] (auto field, double rest)
    { return lanesFrom<B, 0> ([&] (int k) { return k < Count ? field (*sections[k]) : rest; }); };
    const SectionLanes<B> lanes { lane ([] (const SvfSection& s) { return s.coefficient; }, 0.0),
                                  lane ([] (const SvfSection& s) { return s.damping; }, 2.0),
                                  lane ([] (const SvfSection& s) { return s.normaliser; }, 1.0) };
    stepSections<Arch, Count> (sections, lanes, in, hp, bp, lp);
}

/** Two sections side by side in the first two lanes (stepSections). */
template <class Arch>
[[gnu::always_inline]] inline void stepSectionLanes (SvfSection& first, SvfSection& second, typename LaneMaths<Arch>::B in,
                                                     typename LaneMaths<Arch>::B& hp, typename LaneMaths<Arch>::B& bp,
                                                     typename LaneMaths<Arch>::B& lp) noexcept
{
    SvfSection* const pair[2] { &first, &second };
    stepSections<Arch, 2> (pair, in, hp, bp, lp);
}

/** The first two lanes of a register. */
template <class B>
[[gnu::always_inline]] inline void firstTwoLanes (B x, double& first, double& second) noexcept
{
    alignas (64) double lanesOf[B::size];
    x.store_aligned (lanesOf);
    first = lanesOf[0];
    second = lanesOf[1];
}

/** Two state-variable sections one sample each, side by side in one register (stepSectionLanes). */
template <class Arch>
void stepSectionPair (SvfSection& first, SvfSection& second, double firstInput, double secondInput,
                      SvfSection::Outputs& firstOutputs, SvfSection::Outputs& secondOutputs) noexcept
{
    using B = typename LaneMaths<Arch>::B;
    const B in = lanesFrom<B, 0> ([&] (int k) { return k == 0 ? firstInput : (k == 1 ? secondInput : 0.0); });
    B hp, bp, lp;
    stepSectionLanes<Arch> (first, second, in, hp, bp, lp);
    firstTwoLanes (hp, firstOutputs.highPass, secondOutputs.highPass);
    firstTwoLanes (bp, firstOutputs.bandPass, secondOutputs.bandPass);
    firstTwoLanes (lp, firstOutputs.lowPass, secondOutputs.lowPass);
}

/** The cleanup filter's stereo pair one sample: the high-pass pair (sections 0 and 1), then with
    `notch` the notch pair (2 and 3) on its high-pass outputs, giving their high-pass plus
    low-pass; the high-pass outputs go from one pair to the other in the register. */
template <class Arch>
void stepCleanup (SvfSection* sections, bool notch, double& left, double& right) noexcept
{
    using B = typename LaneMaths<Arch>::B;
    const B in = lanesFrom<B, 0> ([&] (int k) { return k == 0 ? left : (k == 1 ? right : 0.0); });
    B hp, bp, lp;
    stepSectionLanes<Arch> (sections[0], sections[1], in, hp, bp, lp);
    if (notch)
    {
        B notchHp;
        stepSectionLanes<Arch> (sections[2], sections[3], hp, notchHp, bp, lp);
        hp = notchHp + lp;
    }
    firstTwoLanes (hp, left, right);
}

/** The cleanup's lanes first .. first + size - 1 (CleanupLanes) one Newton step on g and h, from
    `in`. stepCleanupOverlapped writes the same step out itself: through this function GCC
    schedules its four-lane step with more instructions. */
template <class Maths>
[[gnu::always_inline]] inline formulas::SvfOutputs<Maths> stepCleanupLanes (CleanupLanes& cleanup, int first,
                                                                            typename Maths::B in, typename Maths::B g,
                                                                            typename Maths::B h) noexcept
{
    using B = typename Maths::B;
    const auto terms = formulas::SvfTerms<Maths>::of (g, B::load_aligned (cleanup.damping + first), h,
                                                      B::load_aligned (cleanup.saturation + first));
    B s1 = B::load_aligned (cleanup.state1 + first);
    B s2 = B::load_aligned (cleanup.state2 + first);
    const auto out = formulas::svfTick<Maths> (terms, in, s1, s2);
    s1.store_aligned (cleanup.state1 + first);
    s2.store_aligned (cleanup.state2 + first);
    out.bandPass.store_aligned (cleanup.bandPass + first);
    return out;
}

/** LaneMaths over registers of two doubles, with products and sums fused where Arch fuses them:
    Arch's own where its registers hold two, else the 128-bit halves of its registers (SSE4.2's,
    with the FMA instructions of Arch). */
template <class Arch>
struct TwoLaneMaths : LaneMaths<Arch>
{
    static_assert (LaneMaths<Arch>::B::size == 2, "no two-lane form of this instruction set");
};

#if XSIMD_WITH_FMA3_AVX2
template <>
struct TwoLaneMaths<xsimd::fma3<xsimd::avx2>> : LaneMaths<xsimd::sse4_2>
{
    using B = LaneMaths<xsimd::sse4_2>::B;
    static B fma (B x, B y, B z) noexcept { return B (_mm_fmadd_pd (x, y, z)); }
    static B fms (B x, B y, B z) noexcept { return B (_mm_fmsub_pd (x, y, z)); }
    static B fnma (B x, B y, B z) noexcept { return B (_mm_fnmadd_pd (x, y, z)); }
};
#endif

/** The cleanup filter's stereo pair one sample on its states in `cleanup` (CleanupLanes), one
    pair after the other: the high-pass pair (lanes 0 and 1) on g highPassG and h highPassH, then
    with `notch` the notch pair (2 and 3) on notchG and notchH on its high-pass outputs, giving
    their high-pass plus low-pass; the same numbers as stepCleanup on sections with those
    coefficients. Each pair takes a register of two lanes, with the products and sums of Arch. */
template <class Arch>
[[gnu::always_inline]] inline void stepCleanupPairs (CleanupLanes& cleanup, bool notch, double highPassG,
                                                     double highPassH, double notchG, double notchH, double& left,
                                                     double& right) noexcept
{
    using Maths = TwoLaneMaths<Arch>;
    using B = typename Maths::B;
    const B in (_mm_unpacklo_pd (_mm_set_sd (left), _mm_set_sd (right)));
    B out = stepCleanupLanes<Maths> (cleanup, 0, in, B (highPassG), B (highPassH)).highPass;
    if (notch)
    {
        const auto notched = stepCleanupLanes<Maths> (cleanup, 2, out, B (notchG), B (notchH));
        out = notched.highPass + notched.lowPass;
    }
    _mm_storel_pd (&left, out);
    _mm_storeh_pd (&right, out);
}

/** The cleanup filter's two pairs a sample apart (CleanupLanes): the high-pass pair (lanes 0
    and 1) on one sample's input pair left, right, and beside it the notch pair (2 and 3) on
    cleanup.held, the high-pass outputs of the sample before; cleanup.held receives the
    high-pass outputs, and cleanup.notched the notch's high-pass plus low-pass. The high-pass pair
    takes the coefficients of the run's sample highPassAt, the notch pair those of its sample
    notchAt, straight from the run. The pairs do not wait on each other, so where a register
    holds four lanes they share one step; each lane takes the operations of its own pair step
    (the Newton solve of stepSections). */
template <class Arch>
[[gnu::always_inline]] inline void stepCleanupOverlapped (CleanupLanes& cleanup, const PostRunCoefficients& run,
                                                          int highPassAt, int notchAt, double left, double right) noexcept
{
    using Maths = LaneMaths<Arch>;
    using B = typename Maths::B;
    constexpr int W = (int) B::size;
    static_assert (W == 2 || W == 4);
    const double highPassG = run.highPassG[highPassAt], notchG = run.notchG[notchAt];
    const double highPassH = run.highPassH[highPassAt], notchH = run.notchH[notchAt];
    // Lanes first .. first + W - 1 of the four: their coefficients, states and inputs.
    const auto step = [&] (int first, B in, B g, B h)
    {
        const auto terms = formulas::SvfTerms<Maths>::of (g, B::load_aligned (cleanup.damping + first), h,
                                                          B::load_aligned (cleanup.saturation + first));
        B s1 = B::load_aligned (cleanup.state1 + first);
        B s2 = B::load_aligned (cleanup.state2 + first);
        const auto out = formulas::svfTick<Maths> (terms, in, s1, s2);
        s1.store_aligned (cleanup.state1 + first);
        s2.store_aligned (cleanup.state2 + first);
        out.bandPass.store_aligned (cleanup.bandPass + first);
        return out;
    };
    __m128d held, notched;
    if constexpr (W == 4)
    {
        // The input pair in the low half, the held one in the high half.
        const B in (_mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_unpacklo_pd (_mm_set_sd (left), _mm_set_sd (right))),
                                          _mm_load_pd (cleanup.held), 1));
        const auto out = step (0, in, lanesFrom<B, 0> ([&] (int k) { return k < 2 ? highPassG : notchG; }),
                               lanesFrom<B, 0> ([&] (int k) { return k < 2 ? highPassH : notchH; }));
        held = _mm256_castpd256_pd128 (out.highPass);
        notched = _mm256_extractf128_pd (out.highPass + out.lowPass, 1);
    }
    else
    {
        const auto highPassOut = step (0, B (_mm_unpacklo_pd (_mm_set_sd (left), _mm_set_sd (right))), B (highPassG),
                                       B (highPassH));
        const auto notchOut = step (2, B::load_aligned (cleanup.held), B (notchG), B (notchH));
        held = highPassOut.highPass;
        notched = notchOut.highPass + notchOut.lowPass;
    }
    _mm_store_pd (cleanup.held, held);
    _mm_store_pd (cleanup.notched, notched);
}

/** The scalar form lane by lane: for a register some of whose lanes lie beyond a quick form's
    series (or are not numbers); the lanes within it get the series' own numbers again. */
template <class B>
[[gnu::noinline, gnu::cold]] B eachLane (B x, double (*scalar) (double) noexcept) noexcept
{
    return byLane (x, scalar);
}

/** quickPrewarp and quickExp2 over a register. */
template <class Maths>
VELKHORN_FORMULA typename Maths::T quickPrewarpLanes (typename Maths::T x) noexcept
{
    using B = typename Maths::T;
    if (xsimd::any (! (xsimd::abs (x) <= B (formulas::prewarpSeriesLimit))))
        return eachLane (x, quickPrewarp<KernelScalarMaths>);
    return formulas::prewarpSeries<Maths> (x);
}

template <class Maths>
VELKHORN_FORMULA typename Maths::T quickExp2Lanes (typename Maths::T x) noexcept
{
    using B = typename Maths::T;
    if (xsimd::any (! (xsimd::abs (x) <= B (formulas::exp2SeriesLimit))))
        return eachLane (x, quickExp2<KernelScalarMaths>);
    return formulas::exp2Series<Maths> (x);
}

/** f of the arguments of samples start .. to - 1 (whole registers, `argument` of the first
    sample of each), each register's result handed to `take`: by the series alone where every
    argument lies within `limit` (a loop without calls, whose constants stay in registers), else
    each register as `quick` takes it (the series where all its lanes lie within, each lane
    alone otherwise: the same numbers). */
template <class Maths, class Argument, class Series, class Quick, class Take>
VELKHORN_FORMULA void seriesOverRun (int start, int to, Argument&& argument, double limit, Series&& series,
                                     Quick&& quick, Take&& take) noexcept
{
    using B = typename Maths::B;
    constexpr int W = (int) B::size;
    alignas (64) double arguments[PostRunCoefficients::capacity];
    auto inside = B (0.0) == B (0.0);
    for (int i = start; i < to; i += W)
    {
        const B x = argument (i);
        x.store_aligned (arguments + i);
        inside = inside & (xsimd::abs (x) <= B (limit));
    }
    if (xsimd::all (inside))
        for (int i = start; i < to; i += W)
            take (i, series (B::load_aligned (arguments + i)));
    else
        for (int i = start; i < to; i += W)
            take (i, quick (B::load_aligned (arguments + i)));
}

/** A stereo pair's g = tan (pi hz / rate) and h = 1 / (g^2 + R g + 1) of samples start .. to - 1. */
template <class Maths>
VELKHORN_FORMULA void sectionCoefficientRun (const double* hz, double* g, double* h, int start, int to,
                                             typename Maths::T rate, typename Maths::T damping) noexcept
{
    using B = typename Maths::T;
    seriesOverRun<Maths> (
        start, to, [&] (int i) { return prewarpArgument (B::load_aligned (hz + i), rate); }, formulas::prewarpSeriesLimit,
        [] (B x) { return formulas::prewarpSeries<Maths> (x); }, [] (B x) { return quickPrewarpLanes<Maths> (x); },
        [&] (int i, B gs)
        {
            gs.store_aligned (g + i);
            (B (1.0) / sectionDenominator (gs, damping)).store_aligned (h + i);
        });
}

/** PostRunCoefficients: samples from .. to - 1 (and those before `from` in its first register,
    whose inputs give their own numbers again), W a register; each output over the samples in a
    loop of its own. */
template <class Arch>
void computePostRunCoefficients (PostRunCoefficients& run, int from, int to) noexcept
{
    using Maths = LaneMaths<Arch>;
    using B = typename Maths::B;
    constexpr int W = (int) B::size;
    static_assert (PostRunCoefficients::capacity % W == 0);
    const B rate (run.sampleRate), pivot (run.tiltPivot);
    const int start = from - from % W;
    if (run.cleanup)
    {
        sectionCoefficientRun<Maths> (run.highPassHz, run.highPassG, run.highPassH, start, to, rate, B (run.highPassDamping));
        if (run.notch)
            sectionCoefficientRun<Maths> (run.notchHz, run.notchG, run.notchH, start, to, rate, B (run.notchDamping));
    }
    if (run.tilt)
    {
        const auto gains = [&] (const double* dbPerOctave, double* gain)
        {
            seriesOverRun<Maths> (
                start, to,
                [&] (int i) { return tiltOctaves (B::load_aligned (run.tiltNote + i), pivot, B::load_aligned (dbPerOctave + i)); },
                formulas::exp2SeriesLimit, [] (B x) { return formulas::exp2Series<Maths> (x); },
                [] (B x) { return quickExp2Lanes<Maths> (x); }, [gain] (int i, B g) { g.store_aligned (gain + i); });
        };
        gains (run.tiltGrindDb, run.grindTilt);
        gains (run.tiltSubDb, run.subTilt);
    }
}

/** A run's modulation targets (ModulationRun), W samples a register: the matrix of
    applyModulation with the cutoff note in Hz through quickNoteToHz, in the same operations.
    The run is first taken through the series of 2^x and tan alone (a loop without calls, whose
    constants stay in registers); where any of its arguments lay beyond their reach, it is taken
    again through the quick forms, which give the same numbers wherever the series reach. */
template <class Arch>
void modulateRun (ModulationRun& run, double sampleRate) noexcept
{
    using Maths = LaneMaths<Arch>;
    using B = typename Maths::B;
    constexpr int W = (int) B::size;
    const int count = run.count;
    if (count <= 0)
        return;
    const int padded = (count + W - 1) / W * W;
    static_assert (ModulationRun::padded >= ModulationRun::capacity + W);
    for (int r = 0; r < ModulationRun::rowCount; ++r)
        for (int j = count; j < padded; ++j)
            run.in[r][j] = run.in[r][count - 1];

    using Row = ModulationRun::Row;
    // The run's settings, which none of its stores can move.
    const bool held = run.held;
    const double baseRate = run.cutoffBaseRate;
    const B prewarpScale (run.prewarpScale);
    ModulationInputs<B> in;
    const auto loadBases = [&] (int i)
    {
        const auto row = [&] (int r) { return held ? B (run.in[r][0]) : B::load_aligned (&run.in[r][i]); };
        for (int k = 0; k < modulationDepthCount; ++k)
            in.depths[k] = row (k);
        in.cutoffSemis = row (Row::cutoffSemisRow);
        in.keytrack = row (Row::keytrackRow);
        in.resonance = row (Row::resonanceRow);
        in.position = row (Row::positionRow);
        in.driveDb = row (Row::driveRow);
    };
    const auto loadSources = [&] (int i)
    {
        in.lfo = B::load_aligned (&run.in[Row::lfoRow][i]);
        in.envelope = B::load_aligned (&run.in[Row::envelopeRow][i]);
        in.wheel = B::load_aligned (&run.in[Row::wheelRow][i]);
        in.pitch = B::load_aligned (&run.in[Row::pitchRow][i]);
    };
    const auto renderTargets = [&] (auto&& exp2, auto&& prewarp) __attribute__ ((always_inline))
    {
        loadBases (0);
        const auto hzOfNote = [&] (B note) { return noteToHzWith (note, exp2); };
        for (int i = 0; i < padded; i += W)
        {
            if (! held && i > 0)
                loadBases (i);
            loadSources (i);
            const auto t = formulas::modulationTargets<Maths> (in, sampleRate, hzOfNote);
            t.cutoffHz.store_aligned (&run.cutoffHz[i]);
            t.position.store_aligned (&run.position[i]);
            t.resonance.store_aligned (&run.resonance[i]);
            t.driveDb.store_aligned (&run.driveDb[i]);

            // The voice filter's terms of the cutoff, as updateLaneCutoff finds them.
            const B limited = limitVoiceCutoffOf<Maths> (t.cutoffHz, baseRate);
            const B g = prewarp (limited * prewarpScale);
            const B damping = resonantDampingOf<Maths> (VoiceFilter {}, t.resonance, [] (B x, double e)
                                                        { return byLane (x, [e] (double lane) { return std::pow (lane, e); }); });
            const B resonant = sectionDenominator (g, damping);
            const B butterworth = sectionDenominator (g, B (std::numbers::sqrt2));
            const B inverse = B (1.0) / (resonant * butterworth);
            limited.store_aligned (&run.limitedHz[i]);
            damping.store_aligned (&run.damping[i]);
            g.store_aligned (&run.g[i]);
            (butterworth * inverse).store_aligned (&run.resonantNormaliser[i]);
            (resonant * inverse).store_aligned (&run.butterworthNormaliser[i]);
            if (i + W >= count)
            {
                const int last = count - 1 - i;
                alignas (64) double lanesOf[W];
                t.cutoffNote.store_aligned (lanesOf);
                run.lastCutoffNote = lanesOf[last];
                for (int k = 0; k < 4; ++k)
                {
                    t.offsets[k].store_aligned (lanesOf);
                    run.lastOffsets[k] = lanesOf[last];
                }
                break;
            }
        }
    };

    auto inside = B (0.0) == B (0.0);
    renderTargets (
        [&inside] (B x)
        {
            inside = inside & (xsimd::abs (x) <= B (formulas::exp2SeriesLimit));
            return formulas::exp2Series<Maths> (x);
        },
        [&inside] (B x)
        {
            inside = inside & (xsimd::abs (x) <= B (formulas::prewarpSeriesLimit));
            return formulas::prewarpSeries<Maths> (x);
        });
    if (! xsimd::all (inside))
        renderTargets ([] (B x) { return quickExp2Lanes<Maths> (x); }, [] (B x) { return quickPrewarpLanes<Maths> (x); });
}

} // namespace
} // namespace velkhorn::engine::VELKHORN_LANE_KERNEL_NAMESPACE
