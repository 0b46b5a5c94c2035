#pragma once

// The grind voices' oversampled filter and shaper on SIMD lanes, one voice a
// lane, written once over xsimd and compiled once per instruction set (see the
// kernel files that include this header). Each including file first defines
// VELKHORN_LANE_KERNEL_NAMESPACE to a name of its own, so nothing here is ever
// shared between objects built with different instruction sets.
//
// The arithmetic follows the scalar voices operation for operation, in the same
// order, so the lanes differ from them by rounding only: where xsimd's exp,
// log1p, tanh, sin and cos round differently from the C library, where the
// half-band sums are folded on the taps' symmetry and split over four
// accumulators, where the drive's k / G is one factor, where the Newton step's
// residual and slope are scaled to share one division, and where a product and
// a sum are fused (one rounding with FMA, on AVX2 and AVX-512; the plain
// product and sum on SSE2). Over whole renders the difference stays below
// -160 dB.
// Audio thread; no allocation.

#ifndef VELKHORN_LANE_KERNEL_NAMESPACE
    #error "define VELKHORN_LANE_KERNEL_NAMESPACE before including this header"
#endif

#include "processor/engine/grind/GrindLanes.h"

#include <bit>
#include <cstdint>
#include <numbers>
#include <type_traits>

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

namespace velkhorn::engine::VELKHORN_LANE_KERNEL_NAMESPACE
{
namespace
{
using std::numbers::ln2;
using std::numbers::pi;
constexpr double twoOverPi = 0.63661977236758138;
constexpr double fourOverPiSquared = 0.4052847345693511;
constexpr int lanes = GrindLaneState::laneCount;
constexpr int history = GrindLaneState::historyLength;

template <class Arch>
struct LaneMaths
{
    using B = xsimd::batch<double, Arch>;
    using M = xsimd::batch_bool<double, Arch>;
    using U = xsimd::batch<std::uint64_t, Arch>;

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

    /** -x y + z. */
    static B fnma (B x, B y, B z) noexcept
    {
#if defined(__AVX512F__)
        if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
            return B (_mm512_fnmadd_pd (x, y, z));
        else
#endif
            return xsimd::fnma (x, y, z);
    }

    /** c0 + x (c1 + x (c2 + ...)), the coefficients given by their bits, as xsimd evaluates it. */
    template <std::uint64_t C0, std::uint64_t... Rest>
    static B horner (B x) noexcept
    {
        if constexpr (sizeof...(Rest) == 0)
            return B (std::bit_cast<double> (C0));
        else
            return fma (x, horner<Rest...> (x), B (std::bit_cast<double> (C0)));
    }

    // ---- exp and log1p as xsimd computes them, with the integer steps kept in the lanes ---------
    //
    // The same argument reductions, polynomials and special cases, so every lane gets xsimd's
    // result to the bit; only the conversions between doubles and 64-bit integers, which xsimd
    // does one lane at a time on these instruction sets, are done with the exponent-field
    // identities instead (exact for the small whole numbers involved).

    /** 2^k for whole k in [-1022, 1024]: 2^52 + 1023 + k holds k + 1023 in its low bits,
        which shifted up are the biased exponent. */
    static B pow2 (B k) noexcept
    {
        const B biased = k + B (4503599627370496.0 + 1023.0);
        return xsimd::bitwise_cast<B> (xsimd::bitwise_cast<U> (biased) << 52);
    }

    /** A whole number below 2^51 in magnitude, held as a 64-bit integer, as a double. */
    static B wholeToDouble (U i) noexcept
    {
        constexpr double magic = 6755399441055744.0; // 2^52 + 2^51
        return xsimd::bitwise_cast<B> (i + xsimd::bitwise_cast<U> (B (magic))) - B (magic);
    }

    [[gnu::always_inline]] static inline B exp (B a) noexcept
    {
        const B k = xsimd::nearbyint (xsimd::constants::invlog_2<B>() * a);
        const B hi = fnma (k, xsimd::constants::log_2hi<B>(), a);
        const B lo = k * xsimd::constants::log_2lo<B>();
        const B x = hi - lo;
        const B t = x * x;
        B c = fnma (t,
                    horner<0x3fc555555555553eull, 0xbf66c16c16bebd93ull, 0x3f11566aaf25de2cull, 0xbebbbd41c5d26bf1ull,
                           0x3e66376972bea4d0ull> (t),
                    x);
        c = B (1.0) - (((lo - (x * c) / (B (2.0) - c)) - hi));
        c = xsimd::select (a <= xsimd::constants::minlog<B>(), B (0.0), c * pow2 (k));
        return xsimd::select (a >= xsimd::constants::maxlog<B>(), xsimd::constants::infinity<B>(), c);
    }

    [[gnu::always_inline]] static inline B log1p (B self) noexcept
    {
        const B uf = self + B (1.0);
        const auto isnez = uf != B (0.0);
        // The high word of 1 + x; every input whose sum has its sign bit set ends as NaN below,
        // so the shifts may be logical.
        U hu = xsimd::bitwise_cast<U> (uf) >> 32;
        hu += U (0x3ff00000 - 0x3fe6a09e);
        const U k = (hu >> 20) - U (0x3ff);
        // k >= 2 exactly when the adjusted high word reaches 0x40100000.
        const auto kAtLeast2 = uf >= xsimd::bitwise_cast<B> (U (0x4006a09e00000000ull));
        const B c = xsimd::select (kAtLeast2, B (1.0) - (uf - self), self - (uf - B (1.0))) / uf;
        hu = (hu & U (0x000fffff)) + U (0x3fe6a09e);
        B f = xsimd::bitwise_cast<B> ((hu << 32) | (U (0xffffffffull) & xsimd::bitwise_cast<U> (uf)));
        f = f - B (1.0);
        const B hfsq = B (0.5) * f * f;
        const B s = f / (B (2.0) + f);
        const B z = s * s;
        const B w = z * z;
        const B t1 = w * horner<0x3fd999999997fa04ull, 0x3fcc71c51d8e78afull, 0x3fc39a09d078c69full> (w);
        const B t2 = z * horner<0x3fe5555555555593ull, 0x3fd2492494229359ull, 0x3fc7466496cb03deull, 0x3fc2f112df3e5244ull> (w);
        const B R = t2 + t1;
        const B dk = wholeToDouble (k);
        const B r = fma (dk, xsimd::constants::log_2hi<B>(), fma (s, hfsq + R, dk * xsimd::constants::log_2lo<B>() + c) - hfsq + f);
        const B zz = xsimd::select (isnez, xsimd::select (self == xsimd::constants::infinity<B>(), xsimd::constants::infinity<B>(), r),
                                    xsimd::constants::minusinfinity<B>());
        return xsimd::select (! (uf >= B (0.0)), xsimd::constants::nan<B>(), zz);
    }

    // ---- The shaper curves f and their antiderivatives F, as in the scalar Shaper -----------

    template <int Curve>
    static B curve (B v) noexcept
    {
        if constexpr (Curve == 0)
            return xsimd::min (xsimd::max (v, B (-1.0)), B (1.0));
        else if constexpr (Curve == 1)
            return xsimd::tanh (v);
        else if constexpr (Curve == 2)
            return B (twoOverPi) * xsimd::sin (B (pi) * v / B (2.0));
        else if constexpr (Curve == 3)
        {
            const B w = v - B (4.0) * xsimd::floor (v / B (4.0));
            return xsimd::select (w < B (1.0), w, xsimd::select (w < B (3.0), B (2.0) - w, w - B (4.0)));
        }
        else if constexpr (Curve == 4)
        {
            const B inside = v - v * v * v / B (3.0);
            return xsimd::select (v <= B (-1.0), B (-2.0 / 3.0), xsimd::select (v >= B (1.0), B (2.0 / 3.0), inside));
        }
        else
            return v;
    }

    template <int Curve>
    static B antiderivative (B v) noexcept
    {
        if constexpr (Curve == 0)
        {
            const B a = xsimd::abs (v);
            return xsimd::select (a <= B (1.0), v * v / B (2.0), a - B (0.5));
        }
        else if constexpr (Curve == 1)
        {
            const B a = xsimd::abs (v);
            return log1p (exp (B (-2.0) * a)) + a - B (ln2);
        }
        else if constexpr (Curve == 2)
            return B (-fourOverPiSquared) * xsimd::cos (B (pi) * v / B (2.0));
        else if constexpr (Curve == 3)
        {
            const B w = v - B (4.0) * xsimd::floor (v / B (4.0));
            const B c = w * w / B (2.0);
            return xsimd::select (w < B (1.0), c,
                                  xsimd::select (w < B (3.0), B (2.0) * w - c - B (1.0), c - B (4.0) * w + B (8.0)));
        }
        else if constexpr (Curve == 4)
        {
            const B a = xsimd::abs (v);
            const B v2 = v * v;
            return xsimd::select (a <= B (1.0), v2 / B (2.0) - v2 * v2 / B (12.0), B (2.0 / 3.0) * a - B (0.25));
        }
        else
            return v * v / B (2.0);
    }

    /** The input drive's F(s) = (log1p(exp(-2 |G s|)) + |G s| - ln 2) k / G. */
    [[gnu::always_inline]] static inline B driveIntegral (B s, const GrindLaneSettings& c) noexcept
    {
        const B x = xsimd::abs (B (c.driveGain) * s);
        return (log1p (exp (B (-2.0) * x)) + x - B (ln2)) * B (c.driveScale);
    }
};

/** NB batches of W lanes processed together, so that the voices' serial
    filter chains interleave. */
template <class Arch, int NB>
struct LaneBlock
{
    using Maths = LaneMaths<Arch>;
    using B = typename Maths::B;
    using M = typename Maths::M;
    static constexpr int W = (int) B::size;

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

    static void storeRow (double* row, const Values& x) noexcept
    {
        for (int b = 0; b < NB; ++b)
            x.v[b].store_aligned (row + b * W);
    }

    /** sum over j = 0..47 of h_j ring[j] (ring[0] the newest), folded on
        h_j = h_{47 - j} and spread over four accumulators. */
    static Values foldedSum (const GrindLaneState::Row* ring, const GrindLaneSettings& c) noexcept
    {
        B acc[4][NB];
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < NB; ++b)
                acc[a][b] = B (0.0);
        for (int j = 0; j < history / 2; ++j)
        {
            const B h (c.foldedTaps[(size_t) j]);
            for (int b = 0; b < NB; ++b)
            {
                const B pair = B::load_aligned (ring[j] + b * W) + B::load_aligned (ring[history - 1 - j] + b * W);
                acc[j & 3][b] = Maths::fma (h, pair, acc[j & 3][b]);
            }
        }
        Values r;
        for (int b = 0; b < NB; ++b)
            r.v[b] = (acc[0][b] + acc[1][b]) + (acc[2][b] + acc[3][b]);
        return r;
    }

    static void stepBack (int& index, int length) noexcept
    {
        index = index == 0 ? length - 1 : index - 1;
    }

    /** Interpolation: x in, the even (x[n - 24]) and odd outputs out. */
    static void interpolate (GrindLaneState::Stage& s, const GrindLaneSettings& c, const Values& x, Values& even, Values& odd) noexcept
    {
        stepBack (s.upIndex, history);
        storeRow (s.up[s.upIndex], x);
        storeRow (s.up[s.upIndex + history], x);
        even = loadRow (s.up[s.upIndex + 24]);
        odd = foldedSum (&s.up[s.upIndex], c);
        for (int b = 0; b < NB; ++b)
            odd.v[b] = B (2.0) * odd.v[b];
    }

    /** Decimation of a processed even and odd pair: the even result of 24
        calls ago at half weight plus the odd results of 1 to 48 calls ago. */
    static Values decimate (GrindLaneState::Stage& s, const GrindLaneSettings& c, const Values& even, const Values& odd) noexcept
    {
        const Values sum = foldedSum (&s.odd[s.oddIndex], c);
        stepBack (s.oddIndex, history);
        storeRow (s.odd[s.oddIndex], odd);
        storeRow (s.odd[s.oddIndex + history], odd);

        stepBack (s.evenIndex, GrindLaneState::evenLength);
        storeRow (s.even[s.evenIndex], even);
        const int centre = s.evenIndex + 24 >= GrindLaneState::evenLength ? s.evenIndex + 24 - GrindLaneState::evenLength
                                                                          : s.evenIndex + 24;
        const Values delayed = loadRow (s.even[centre]);

        Values r;
        for (int b = 0; b < NB; ++b)
            r.v[b] = B (0.5) * delayed.v[b] + sum.v[b];
        return r;
    }

    /** The voices' state of one sample call, held in registers. */
    struct Voices
    {
        Values driveInput, driveIntegral, s1, s2, t1, t2, shaperInput, shaperIntegral;
        M live[NB];
    };

    /** The four samples at 4x of one base-rate sample, in time order. */
    using Ticks = Values[4];

    /** The filters' input drive on all four ticks. Its antiderivatives depend
        on the inputs alone, so the four are computed side by side; only the
        difference quotients chain from tick to tick. */
    [[gnu::always_inline]] static inline void drive (Voices& v, GrindLaneSettings& c, Ticks& t) noexcept
    {
        const B gain (c.driveGain), norm (c.driveNormalisation);
        Ticks integral;
        // After a change of the drive gain, the previous input's antiderivative under the new
        // gain is computed alongside the four ticks'.
        if (! c.driveIntegralValid)
            for (int b = 0; b < NB; ++b)
                v.driveIntegral.v[b] = Maths::driveIntegral (v.driveInput.v[b], c);
        c.driveIntegralValid = true;
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < NB; ++b)
                integral[i].v[b] = Maths::driveIntegral (t[i].v[b], c);

        Ticks driven;
        M midpoint[4][NB];
        bool anyMidpoint = false;
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < NB; ++b)
            {
                const B before = i == 0 ? v.driveInput.v[b] : t[i - 1].v[b];
                const B integralBefore = i == 0 ? v.driveIntegral.v[b] : integral[i - 1].v[b];
                const B step = t[i].v[b] - before;
                midpoint[i][b] = (xsimd::abs (step) < B (1.0e-6)) & v.live[b];
                anyMidpoint = anyMidpoint || xsimd::any (midpoint[i][b]);
                driven[i].v[b] = xsimd::select (v.live[b] & ! midpoint[i][b], (integral[i].v[b] - integralBefore) / step, B (0.0));
            }
        if (anyMidpoint)
            for (int i = 0; i < 4; ++i)
                for (int b = 0; b < NB; ++b)
                {
                    const B before = i == 0 ? v.driveInput.v[b] : t[i - 1].v[b];
                    driven[i].v[b] = xsimd::select (midpoint[i][b], norm * xsimd::tanh (gain * (before + t[i].v[b]) * B (0.5)),
                                                    driven[i].v[b]);
                }
        for (int b = 0; b < NB; ++b)
        {
            v.driveInput.v[b] = t[3].v[b];
            v.driveIntegral.v[b] = xsimd::select (v.live[b], integral[3].v[b], B (0.0));
        }
        for (int i = 0; i < 4; ++i)
            t[i] = driven[i];
    }

    /** The two filter sections, tick after tick: the resonant one with its
        two Newton steps, then the Butterworth one. The one true recurrence of
        the voice; the batches run interleaved. */
    static void sections (Voices& v, const GrindLaneSettings& c, Ticks& t) noexcept
    {
        const B g (c.g), r (c.resonantDamping), rg (c.resonantGainSum), h (c.resonantNormaliser), u (c.saturation);
        const B r2g (c.butterworthGainSum), h2 (c.butterworthNormaliser);
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < NB; ++b)
            {
                const B in = t[i].v[b];
                const B s1 = v.s1.v[b], s2 = v.s2.v[b];
                B hp = (in - rg * s1 - s2) * h;
                for (int n = 0; n < 2; ++n)
                {
                    // The residual and its slope both carry 1 / (1 + w) terms; scaled by
                    // q = (1 + w)^2 > 0 they share one division, which keeps the chain short.
                    const B bb = Maths::fma (g, hp, s1);
                    const B w = bb * bb;
                    const B p1 = B (1.0) + w;
                    const B q = p1 * p1;
                    const B uwb = u * w * bb;
                    const B residual = (hp - in + r * bb + g * bb + s2) * q + uwb * p1;
                    const B slope = (B (1.0) + g * r + g * g) * q + g * u * w * (w + B (3.0));
                    hp = hp - residual / xsimd::max (slope, B (1.0e-6) * q);
                }
                const B bp = Maths::fma (g, hp, s1);
                const B lp = Maths::fma (g, bp, s2);
                v.s1.v[b] = Maths::fma (g, hp, bp);
                v.s2.v[b] = Maths::fma (g, bp, lp);

                const B t1 = v.t1.v[b], t2 = v.t2.v[b];
                const B hp2 = (lp - r2g * t1 - t2) * h2;
                const B bp2 = Maths::fma (g, hp2, t1);
                const B lp2 = Maths::fma (g, bp2, t2);
                v.t1.v[b] = Maths::fma (g, hp2, bp2);
                v.t2.v[b] = Maths::fma (g, bp2, lp2);
                t[i].v[b] = lp2;
            }
    }

    /** The shaper on all four ticks: pre-gain, antiderivative quotient of
        g(v) = f(v + bias) - f(bias) (midpoint when the step is tiny), dry/wet
        mix. The four antiderivatives are computed side by side; G of the
        previous input is kept from the sample before while the settings stand. */
    template <int Curve>
    static void shape (Voices& v, GrindLaneSettings& c, Ticks& t) noexcept
    {
        const B pre (c.preGain), bias (c.bias), biasValue (c.biasValue), biasIntegral (c.biasIntegral);
        const B mix (c.mix), dry (1.0 - c.mix), wetGain (c.outputGain);
        const auto integral = [&] (B w) { return Maths::template antiderivative<Curve> (w + bias) - biasIntegral - w * biasValue; };

        Ticks scaled, integrals;
        Values scaledBefore, integralBefore;
        for (int b = 0; b < NB; ++b)
        {
            scaledBefore.v[b] = pre * v.shaperInput.v[b];
            integralBefore.v[b] = c.shaperIntegralValid ? v.shaperIntegral.v[b] : integral (scaledBefore.v[b]);
        }
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < NB; ++b)
            {
                scaled[i].v[b] = pre * t[i].v[b];
                integrals[i].v[b] = integral (scaled[i].v[b]);
            }

        Ticks y;
        M midpoint[4][NB];
        bool anyMidpoint = false;
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < NB; ++b)
            {
                const B u0 = i == 0 ? scaledBefore.v[b] : scaled[i - 1].v[b];
                const B g0 = i == 0 ? integralBefore.v[b] : integrals[i - 1].v[b];
                const B step = scaled[i].v[b] - u0;
                midpoint[i][b] = (xsimd::abs (step) < B (1.0e-7)) & v.live[b];
                anyMidpoint = anyMidpoint || xsimd::any (midpoint[i][b]);
                y[i].v[b] = xsimd::select (v.live[b] & ! midpoint[i][b], (integrals[i].v[b] - g0) / step, B (0.0));
            }
        if (anyMidpoint)
            for (int i = 0; i < 4; ++i)
                for (int b = 0; b < NB; ++b)
                {
                    const B u0 = i == 0 ? scaledBefore.v[b] : scaled[i - 1].v[b];
                    const B centre = (scaled[i].v[b] + u0) / B (2.0);
                    y[i].v[b] = xsimd::select (midpoint[i][b], Maths::template curve<Curve> (centre + bias) - biasValue, y[i].v[b]);
                }
        c.shaperIntegralValid = true;

        for (int b = 0; b < NB; ++b)
        {
            v.shaperInput.v[b] = t[3].v[b];
            v.shaperIntegral.v[b] = xsimd::select (v.live[b], integrals[3].v[b], B (0.0));
        }
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < NB; ++b)
                t[i].v[b] = dry * t[i].v[b] + y[i].v[b] * wetGain * mix;
    }

    template <int Curve>
    static void render (GrindLaneState& st, GrindLaneSettings& c, const double* input, double* output, int voices) noexcept
    {
        Voices v;
        v.driveInput = loadRow (st.driveInput);
        v.driveIntegral = loadRow (st.driveIntegral);
        v.s1 = loadRow (st.resonantState1);
        v.s2 = loadRow (st.resonantState2);
        v.t1 = loadRow (st.butterworthState1);
        v.t2 = loadRow (st.butterworthState2);
        v.shaperInput = loadRow (st.shaperInput);
        v.shaperIntegral = loadRow (st.shaperIntegral);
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
        Values outerEven, outerOdd;
        interpolate (st.outer, c, loadRow (input), outerEven, outerOdd);
        Ticks t;
        interpolate (st.inner, c, outerEven, t[0], t[1]);
        interpolate (st.inner, c, outerOdd, t[2], t[3]);

        drive (v, c, t);
        sections (v, c, t);
        shape<Curve> (v, c, t);

        const Values first = decimate (st.inner, c, t[0], t[1]);
        const Values second = decimate (st.inner, c, t[2], t[3]);
        storeRow (output, decimate (st.outer, c, first, second));

        storeRow (st.driveInput, v.driveInput);
        storeRow (st.driveIntegral, v.driveIntegral);
        storeRow (st.resonantState1, v.s1);
        storeRow (st.resonantState2, v.s2);
        storeRow (st.butterworthState1, v.t1);
        storeRow (st.butterworthState2, v.t2);
        storeRow (st.shaperInput, v.shaperInput);
        storeRow (st.shaperIntegral, v.shaperIntegral);
    }

    static void renderAnyCurve (GrindLaneState& st, GrindLaneSettings& c, const double* input, double* output, int voices) noexcept
    {
        switch (c.curve)
        {
            case 0: render<0> (st, c, input, output, voices); break;
            case 1: render<1> (st, c, input, output, voices); break;
            case 2: render<2> (st, c, input, output, voices); break;
            case 3: render<3> (st, c, input, output, voices); break;
            case 4: render<4> (st, c, input, output, voices); break;
            default: render<-1> (st, c, input, output, voices); break;
        }
    }
};

template <class Arch>
void renderLanes (GrindLaneState& st, GrindLaneSettings& c, const double* input, double* output, int voices) noexcept
{
    constexpr int W = (int) xsimd::batch<double, Arch>::size;
    const int batches = (voices + W - 1) / W;
    if constexpr (W >= lanes)
        LaneBlock<Arch, 1>::renderAnyCurve (st, c, input, output, voices);
    else
    {
        // Only whole batches that hold a live voice are run; the rest stand still at 0.
        if (batches <= 1)
            LaneBlock<Arch, 1>::renderAnyCurve (st, c, input, output, voices);
        else if (batches == 2)
            LaneBlock<Arch, 2>::renderAnyCurve (st, c, input, output, voices);
        else if constexpr (lanes / W >= 4)
        {
            if (batches == 3)
                LaneBlock<Arch, 3>::renderAnyCurve (st, c, input, output, voices);
            else
                LaneBlock<Arch, 4>::renderAnyCurve (st, c, input, output, voices);
        }
        else
            LaneBlock<Arch, lanes / W>::renderAnyCurve (st, c, input, output, voices);
    }
}

} // namespace
} // namespace velkhorn::engine::VELKHORN_LANE_KERNEL_NAMESPACE
