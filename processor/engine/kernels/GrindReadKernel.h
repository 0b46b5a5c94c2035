#pragma once

// The grind voices' wavetable reads on SIMD lanes, one voice a lane, written
// once over xsimd and compiled once per instruction set (GrindReadKernelSse2.cpp,
// GrindReadKernelAvx2.cpp), each in a namespace of its own given by
// VELKHORN_READ_KERNEL_NAMESPACE, apart from the filter and shaper kernel.
//
// Every voice reads the bank as WavetableReader::read does, with the
// fifth-order Lagrange weights (nodes -2..3) computed once for both mip levels:
// y = lerp_t (lerp_m (A_L, B_L), lerp_m (A_L+1, B_L+1)), each term a six-tap sum
// w_0 c[k-2] + ... + w_5 c[k+3] with indices wrapped to the 2048-sample cycle.
// The arithmetic is that of the one-voice read in the same order, so each lane
// gives the same value to the last bit. A voice whose phase or frequency is not
// finite, or whose frequency is not above 0, reads 0. Audio thread; no allocation.

#ifndef VELKHORN_READ_KERNEL_NAMESPACE
    #error "define VELKHORN_READ_KERNEL_NAMESPACE before including this header"
#endif

#include "processor/engine/blocks/HoldInRegisters.h"
#include "processor/engine/grind/GrindLanes.h"

// xsimd's plain inline helpers get names of their own in each instruction set's file (see
// GrindLaneKernel.h), should any of them be used here.
#define VELKHORN_READ_JOIN2(a, b) a##_##b
#define VELKHORN_READ_JOIN(a, b) VELKHORN_READ_JOIN2 (a, b)
#define __kernel_rem_pio2 VELKHORN_READ_JOIN (__kernel_rem_pio2, VELKHORN_READ_KERNEL_NAMESPACE)
#define __ieee754_rem_pio2 VELKHORN_READ_JOIN (__ieee754_rem_pio2, VELKHORN_READ_KERNEL_NAMESPACE)
#include <xsimd/xsimd.hpp>
#undef __kernel_rem_pio2
#undef __ieee754_rem_pio2

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace velkhorn::engine::VELKHORN_READ_KERNEL_NAMESPACE
{
namespace
{
/** The six taps of each lane, read from where each lane's run of six floats
    lies, turned into six batches: row j holds tap j of every lane. The AVX2
    kernel file gives its own; this one is for two lanes (SSE2), a 2 x 2
    transpose per pair of taps. */
template <class Arch>
struct TapRows
{
    using B = xsimd::batch<double, Arch>;
    static_assert (B::size == 2);

    static B pair (const float* p) noexcept
    {
        // Two floats in one 64-bit load (a load that may alias the floats).
        return B (_mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)))));
    }

    /** The taps `offset` bytes on from each lane's address (another frame's, where the lanes
        read two frames the same distance apart). */
    static void load (const std::uintptr_t (&from)[2], std::uintptr_t offset, B (&rows)[6]) noexcept
    {
        const auto* from0 = reinterpret_cast<const float*> (from[0] + offset);
        const auto* from1 = reinterpret_cast<const float*> (from[1] + offset);
        for (int q = 0; q < 3; ++q)
        {
            const B a = pair (from0 + 2 * q), b = pair (from1 + 2 * q);
            rows[2 * q] = xsimd::zip_lo (a, b);
            rows[2 * q + 1] = xsimd::zip_hi (a, b);
        }
    }
};

template <class Arch>
struct VoiceReadLanes
{
    using B = xsimd::batch<double, Arch>;
    using M = xsimd::batch_bool<double, Arch>;
    static constexpr int W = (int) B::size;
    static constexpr int cycleLength = WavetableBank::cycleLength;
    static constexpr int taps = 6;

    /** floor (x) for 0 <= x < 2^51 (the sample index and the mip level): SSE2 has no
        rounding instruction, and this stays in the registers. */
    template <class T>
    static T floorOfSmall (const T& x) noexcept
    {
        constexpr bool one = std::is_same_v<T, double>;
        if constexpr (std::is_same_v<Arch, xsimd::sse2>)
        {
            // Without it, a double's floor is a call into the C library.
            const T big (4503599627370496.0); // 2^52: x + 2^52 rounds x to a whole number
            const T nearest = (x + big) - big;
            if constexpr (one)
                return nearest > x ? nearest - 1.0 : nearest;
            else
                return nearest - xsimd::select (nearest > x, B (1.0), B (0.0));
        }
        else if constexpr (one)
            return std::floor (x);
        else
            return xsimd::floor (x);
    }

    /** Where the lanes read the four cycles (lower level frame A, frame B, upper level
        frame A, frame B): the address of each lane's six taps, in the table where they lie
        in one run, else in `wrapped`, filled round the cycle's end. */
    enum
    {
        lowerA,
        lowerB,
        upperA,
        upperB
    };
    struct Cycles
    {
        alignas (64) std::uintptr_t from[4][W];
        alignas (16) float wrapped[4][W][8];
    };

    /** Whether the lanes' taps load at an offset from their addresses, so that the other
        cycles' taps are read from the lower level's frame A addresses (else each cycle has
        addresses of its own). */
    static constexpr bool loadsAtOffset = requires (const std::uintptr_t (&from)[W], B (&rows)[taps]) {
        TapRows<Arch>::load (from, std::uintptr_t {}, rows);
    };

    /** How far on from the lower level's frame A taps each lane finds its frame B taps and its
        upper level's, in bytes, the same for every lane (where the taps load at an offset). */
    struct CycleSteps
    {
        std::uintptr_t frame;
        std::uintptr_t level;
    };

    /** The six-tap sums of the taps `offset` bytes on from each lane's address (0 where the
        taps do not load at an offset). */
    static B tapSum (const std::uintptr_t (&from)[W], std::uintptr_t offset, const B (&w)[taps]) noexcept
    {
        B rows[taps];
        if constexpr (loadsAtOffset)
            TapRows<Arch>::load (from, offset, rows);
        else
            TapRows<Arch>::load (from, rows);
        B sum = w[0] * rows[0];
        for (int j = 1; j < taps; ++j)
            sum = sum + w[j] * rows[j];
        return sum;
    }

    /** The fifth-order Lagrange weights (nodes -2..3) at the fraction u, for a double or a
        register of them: the factors shared between the weights are formed once. */
    template <class T>
    static void lagrangeWeights (T u, T (&w)[taps]) noexcept
    {
        const T um1 = u - T (1.0), um2 = u - T (2.0), um3 = u - T (3.0), up1 = u + T (1.0), up2 = u + T (2.0);
        const T low = up2 * up1, mid = u * um1, high = um2 * um3;
        // The alternating signs go with the constants: -(a) c and a (-c) are the same double.
        w[0] = (up1 * mid * high) * T (-1.0 / 120.0);
        w[1] = (up2 * mid * high) * T (1.0 / 24.0);
        w[2] = (low * um1 * high) * T (-1.0 / 12.0);
        w[3] = (low * u * high) * T (1.0 / 12.0);
        w[4] = (low * mid * um3) * T (-1.0 / 24.0);
        w[5] = (low * mid * um2) * T (1.0 / 120.0);
    }

    /** read for voice 0 alone, one double at a time: the same operations in the same order
        as its lane, without the gathers and turns of a register of lanes. */
    static void readOne (const GrindTableRead& table, const GrindVoiceReads& voices, double* output) noexcept
    {
        for (int l = 0; l < GrindLaneState::laneCount; ++l)
            output[l] = 0.0;
        double phase = voices.phase[0];
        const double frequency = voices.frequencyHz[0];
        if (table.samples == nullptr || ! (table.sampleRate > 0.0)
            || ! (std::isfinite (frequency) && frequency > 0.0 && std::isfinite (phase)))
            return;
        if (phase < 0.0 || phase >= 1.0)
            phase = phase - std::floor (phase);

        const double top = (double) (WavetableBank::levelCount - 1);
        const double wanted = voices.level[0];
        double d = wanted < 0.0 ? 0.0 : (top < wanted ? top : wanted);
        d = d == d ? d : 0.0;
        const double level = floorOfSmall (d);
        const double t = d - level;

        const double p = phase * (double) cycleLength;
        const double whole = floorOfSmall (p);
        const double u = p - whole;
        double w[taps];
        lagrangeWeights (u, w);

        const int k = (int) whole;
        const int lower = (int) level;
        const int levelSize = table.frames * cycleLength;
        const int frameStep = (table.frameB - table.frameA) * cycleLength;
        const auto cycleSum = [&w, k] (const float* cycle)
        {
            double sum = w[0] * (double) cycle[(k - 2) & WavetableBank::cycleMask];
            for (int j = 1; j < taps; ++j)
                sum = sum + w[j] * (double) cycle[(k - 2 + j) & WavetableBank::cycleMask];
            return sum;
        };
        const auto levelRead = [&] (int at)
        {
            const float* cycle = table.samples + at * levelSize + table.frameA * cycleLength;
            const double fromA = cycleSum (cycle);
            if (! (table.mix > 0.0))
                return fromA;
            const double fromB = cycleSum (cycle + frameStep);
            return fromA + (fromB - fromA) * table.mix;
        };

        double y = levelRead (lower);
        if (t > 0.0)
        {
            const double y2 = levelRead (std::min (lower, WavetableBank::levelCount - 2) + 1);
            y = y + (y2 - y) * t;
        }
        output[0] = y;
    }

    /** The four cycles' addresses of every lane at once, where no live lane's taps run round
        the cycle's end (a lane that is not live comes with sample index 2, and so reads taps at
        the start of its cycles, which its select drops). Sample index and level are whole
        numbers below 2^51, so each offset in floats is exact as a double, and its bits over
        2^52 are the offset as an integer. */
    using U = xsimd::batch<std::uint64_t, Arch>;

    /** What addressCycles takes from the table, the same for every register of lanes. */
    struct CycleOffsets
    {
        B frameStart; // frame A's offset less the first tap's 2, plus 2^52
        B levelSize;
        U base;       // the samples' address less the 2^52 in the offsets' bits, four bytes a float
        U frameStep;
    };

    static CycleOffsets cycleOffsetsOf (const GrindTableRead& table) noexcept
    {
        constexpr double twoTo52 = 4503599627370496.0;
        constexpr std::uint64_t twoTo52Bits = 0x4330000000000000ull;
        return { B ((double) (table.frameA * cycleLength - 2) + twoTo52), B ((double) (table.frames * cycleLength)),
                 U ((std::uint64_t) reinterpret_cast<std::uintptr_t> (table.samples) - (twoTo52Bits << 2)),
                 U ((std::uint64_t) ((table.frameB - table.frameA) * cycleLength) << 2) };
    }

    static void addressCycles (const CycleOffsets& o, const B& whole, const B& level, Cycles& c) noexcept
    {
        const B start = whole + o.frameStart;
        const U lowerLevel = (xsimd::bitwise_cast<U> (level * o.levelSize + start) << 2) + o.base;
        lowerLevel.store_aligned (reinterpret_cast<std::uint64_t*> (c.from[lowerA]));
        // Frame B's taps lie frame A's the frame step on, and the upper level's the level's size
        // on where no lane is at the top level; where the taps load at an offset the reads take
        // them so, from the lower level's frame A addresses.
        if constexpr (! loadsAtOffset)
        {
            const B top ((double) (WavetableBank::levelCount - 1));
            const B upper = xsimd::select (level < top, level + B (1.0), level);
            const U upperLevel = (xsimd::bitwise_cast<U> (upper * o.levelSize + start) << 2) + o.base;
            upperLevel.store_aligned (reinterpret_cast<std::uint64_t*> (c.from[upperA]));
            (lowerLevel + o.frameStep).store_aligned (reinterpret_cast<std::uint64_t*> (c.from[lowerB]));
            (upperLevel + o.frameStep).store_aligned (reinterpret_cast<std::uint64_t*> (c.from[upperB]));
        }
    }

    /** Every lane's taps of the four cycles copied into c.wrapped (round the cycle's end where
        they run past it), 0 for a lane that is not live; the cycles' addresses point there, so
        the other cycles lie the same steps on from the lower level's frame A for every lane.
        Out of line, and its lanes handed over in registers: the read's loop, which seldom
        takes it, keeps its own registers. */
    [[gnu::noinline]] static CycleSteps copyCycles (const GrindTableRead& table, M live, B whole, B level,
                                                    Cycles& c) noexcept
    {
        const int frameStep = (table.frameB - table.frameA) * cycleLength;
        const int levelSize = table.frames * cycleLength;
        alignas (64) double wholes[W], levels[W], lives[W];
        whole.store_aligned (wholes);
        level.store_aligned (levels);
        xsimd::select (live, B (1.0), B (0.0)).store_aligned (lives);
        for (int l = 0; l < W; ++l)
        {
            for (int cycle = 0; cycle < 4; ++cycle)
                c.from[cycle][l] = reinterpret_cast<std::uintptr_t> (c.wrapped[cycle][l]);
            if (lives[l] == 0.0)
            {
                for (auto& cycle : c.wrapped)
                    std::fill (cycle[l], cycle[l] + taps, 0.0f);
                continue;
            }
            const int k = (int) wholes[l];
            const int lower = (int) levels[l];
            const int upper = std::min (lower, WavetableBank::levelCount - 2) + 1;
            const float* lowerCycle = table.samples + lower * levelSize + table.frameA * cycleLength;
            const float* upperCycle = table.samples + upper * levelSize + table.frameA * cycleLength;
            const float* starts[4] = { lowerCycle, lowerCycle + frameStep, upperCycle, upperCycle + frameStep };
            for (int cycle = 0; cycle < 4; ++cycle)
                for (int j = 0; j < taps; ++j)
                    c.wrapped[cycle][l][j] = starts[cycle][(k - 2 + j) & WavetableBank::cycleMask];
        }
        constexpr auto cycleBytes = (std::uintptr_t) sizeof (c.wrapped[0]);
        return { cycleBytes, 2 * cycleBytes };
    }

    static void read (const GrindTableRead& table, const GrindVoiceReads& voices, double* output, int count) noexcept
    {
        if (count == 1)
        {
            readOne (table, voices, output);
            return;
        }
        const int runs = (count + W - 1) / W;
        for (int l = runs * W; l < GrindLaneState::laneCount; ++l)
            output[l] = 0.0;
        if (table.samples == nullptr || ! (table.sampleRate > 0.0))
        {
            for (int l = 0; l < runs * W; ++l)
                output[l] = 0.0;
            return;
        }

        const B zero (0.0), one (1.0), top ((double) (WavetableBank::levelCount - 1));
        bool morphs = table.mix > 0.0;
        // Taken as made here, not compared afresh from the mix at each level's read.
        VELKHORN_HOLD_IN_REGISTERS ("+r"(morphs));
        const B mix (table.mix);
        const CycleOffsets offsets = cycleOffsetsOf (table);
        const auto bytesOf = [] (int floats)
        { return (std::uintptr_t) ((std::ptrdiff_t) floats * (std::ptrdiff_t) sizeof (float)); };
        const CycleSteps tableSteps { bytesOf ((table.frameB - table.frameA) * cycleLength),
                                      bytesOf (table.frames * cycleLength) };
        for (int r = 0; r < runs; ++r)
        {
            const int first = r * W;
            B phase = B::load_aligned (voices.phase + first);
            const B frequency = B::load_aligned (voices.frequencyHz + first);
            // Lanes past the count carry frequency 0 and so read 0, as a silent voice. A finite
            // frequency above 0 is one between 0 and infinity; phase - phase is 0 for a finite
            // phase (so the sum is the frequency) and not a number otherwise.
            const B liveness = (phase - phase) + frequency;
            const M live = (liveness > zero) & (liveness < B (std::numeric_limits<double>::infinity()));
            // A lane that is not live reads at sample index 2 (and its read is dropped).
            phase = xsimd::select (live, phase, B (2.5 / (double) cycleLength));
            // Folded into 0..1: a phase there is its own fold (its floor is 0), so where the floor
            // is one instruction every lane takes it.
            if constexpr (std::is_same_v<Arch, xsimd::sse2>)
            {
                const M outside = (phase < zero) | (phase >= one);
                if (xsimd::any (outside))
                    phase = xsimd::select (outside, phase - xsimd::floor (phase), phase);
            }
            else
                phase = phase - xsimd::floor (phase);

            // The mip level as std::clamp gives it, then a level that is not a number is
            // taken as 0 (no finite voice reaches one; it keeps every index in the table).
            // As min and max: min (top, x) is top < x ? top : x, and max (m, 0) is m > 0 ? m : 0,
            // which takes a level that is not a number to 0 as well. (A level of -0 becomes +0,
            // which reads the same.)
            const B wanted = B::load_aligned (voices.level + first);
            const B d = xsimd::max (xsimd::min (top, wanted), zero);
            const B level = floorOfSmall (d);
            const B t = d - level;

            const B p = phase * B ((double) cycleLength);
            const B whole = floorOfSmall (p);
            const B u = p - whole;
            B w[taps];
            lagrangeWeights (u, w);

            // Where no lane's taps run round the cycle's end (all but about one sample in four
            // hundred a lane; a lane that is not live reads at index 2) and, for reads at an
            // offset, no lane at all is at the top level (whose upper level would lie past the
            // table), every lane's addresses at once; else every lane's taps copied.
            M copies = (whole < B (2.0)) | (B ((double) (cycleLength - 4)) < whole);
            if constexpr (loadsAtOffset)
                copies = copies | (top <= level);
            Cycles c;
            CycleSteps steps = tableSteps;
            if (! xsimd::any (copies))
                addressCycles (offsets, whole, level, c);
            else
                steps = copyCycles (table, live, whole, level, c);

            // One level's read and its frames' crossfade, `at` bytes on from the lower level's
            // frame A taps where the taps load at an offset, else from the cycles' own addresses.
            const auto levelRead = [&] (int cycleA, std::uintptr_t at)
            {
                const B fromA = loadsAtOffset ? tapSum (c.from[lowerA], at, w) : tapSum (c.from[cycleA], 0, w);
                if (! morphs)
                    return fromA;
                const B fromB = loadsAtOffset ? tapSum (c.from[lowerA], at + steps.frame, w)
                                              : tapSum (c.from[cycleA + 1], 0, w);
                return fromA + (fromB - fromA) * mix;
            };

            B y = levelRead (lowerA, 0);
            const M crossfades = t > zero;
            if (xsimd::any (crossfades))
            {
                const B y2 = levelRead (upperA, steps.level);
                y = xsimd::select (crossfades, y + (y2 - y) * t, y);
            }
            xsimd::select (live, y, zero).store_aligned (output + first);
        }
    }
};
} // namespace
} // namespace velkhorn::engine::VELKHORN_READ_KERNEL_NAMESPACE
