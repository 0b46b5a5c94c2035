#pragma once

// The engine's nonlinear formulas, each written once over a sample type: one
// double, or a SIMD register of doubles (one voice, channel or tick a lane).
// Every function takes a maths policy M that supplies the sample type M::T,
// its mask type M::Mask and the operations the formulas use:
//   exp, log1p, tanh, sin, cos, floor, abs, min, max, select, keep (a value
//   where the mask holds, else 0), fma, fms (x y - z), fnma (z - x y), splat,
//   pow2 (2^k for a whole number k held as a double) and pow2Negated (2^-k for
//   the whole k that a sum with the shifter 2^52 + 2^51 holds in its low bits).
// ScalarMaths below is the policy for a double, with the C library's
// functions; the SIMD kernels give their own over xsimd (LaneMaths in
// kernels/GrindLaneKernel.h). LibraryMaths is ScalarMaths for the reference
// renders, whose log-cosh takes the C library's exp and log1p instead of the
// engine's own form. Audio thread; no allocation.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <type_traits>

// The formulas sit in the innermost loops of the kernels: always inlined.
#define VELKHORN_FORMULA [[gnu::always_inline]] inline

namespace velkhorn::engine
{
/** Whether a and b are the same double to the bit: a value kept for one found again only where
    it is exactly that one (0 and -0 differ, and a value that is not a number equals itself). */
[[gnu::always_inline]] inline bool sameBits (double a, double b) noexcept
{
    return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
}

/** The policy for plain doubles. fma is fused where the file is built for FMA (as the SIMD
    kernels' is), else a product and a sum; it is always inlined, so each file keeps its own. */
struct ScalarMaths
{
    using T = double;
    using Mask = bool;

    static T splat (double x) noexcept { return x; }
    static T exp (T x) noexcept { return std::exp (x); }
    static T log1p (T x) noexcept { return std::log1p (x); }
    static T tanh (T x) noexcept { return std::tanh (x); }
    static T sin (T x) noexcept { return std::sin (x); }
    static T cos (T x) noexcept { return std::cos (x); }
    static T floor (T x) noexcept { return std::floor (x); }
    static T abs (T x) noexcept { return std::abs (x); }
    static T min (T a, T b) noexcept { return std::min (a, b); }
    static T max (T a, T b) noexcept { return std::max (a, b); }
    static T select (Mask m, T a, T b) noexcept { return m ? a : b; }
    static T keep (Mask m, T a) noexcept { return m ? a : 0.0; }
    static bool any (Mask m) noexcept { return m; }
    [[gnu::always_inline]] static T fma (T x, T y, T z) noexcept
    {
#if defined(__FMA__)
        return __builtin_fma (x, y, z);
#else
        return x * y + z;
#endif
    }
    /** x y - z: fma (x, y, -z), the negation exact. */
    [[gnu::always_inline]] static T fms (T x, T y, T z) noexcept
    {
#if defined(__FMA__)
        return __builtin_fma (x, y, -z);
#else
        return x * y - z;
#endif
    }
    /** z - x y: fma (-x, y, z), the negation exact. */
    [[gnu::always_inline]] static T fnma (T x, T y, T z) noexcept
    {
#if defined(__FMA__)
        return __builtin_fma (-x, y, z);
#else
        return z - x * y;
#endif
    }
    /** 2^k for a whole k in -1022..1023. */
    static T pow2 (T k) noexcept { return std::bit_cast<double> ((std::uint64_t) ((std::int64_t) k + 1023) << 52); }
    /** 2^-k for the whole k in 0..1023 held by shifted = k + 2^52 + 2^51 in its low bits: those
        shifted up to the exponent are k, and their complement within 1.0's exponent 1023 - k. */
    static T pow2Negated (T shifted) noexcept
    {
        return std::bit_cast<double> (~(std::bit_cast<std::uint64_t> (shifted) << 52) & std::bit_cast<std::uint64_t> (1.0));
    }
};

/** ScalarMaths whose log-cosh antiderivative takes the C library's exp and log1p: the reference
    renders' form. */
struct LibraryMaths : ScalarMaths
{
};

// ---- Quick forms of the C library's functions ---------------------------------------------------

namespace formulas
{
/** Where the quick forms below hold: |x| up to these, and a number. */
inline constexpr double exp2SeriesLimit = 1000.0;
inline constexpr double prewarpSeriesLimit = 0.125;

/** 2^x for |x| <= exp2SeriesLimit: x split exactly into a whole number n and f in -1/2..1/2,
    e^(f ln 2) by its Taylor series up to the 13th power (truncation below 1e-17 of the result)
    and 2^n put into the exponent; within a few units in the last place of std::exp2. Products
    and sums only, so every sample type gives the same numbers. */
template <class M>
VELKHORN_FORMULA typename M::T exp2Series (typename M::T x) noexcept
{
    using T = typename M::T;
    const T shifter (6755399441055744.0); // 2^52 + 2^51: the sum rounds x to a whole number
    const T whole = (x + shifter) - shifter;
    const T y = (x - whole) * T (0.69314718055994531);
    // The series in pairs of terms over y^2, y^4 and y^8 (Estrin's scheme): four steps deep
    // instead of thirteen, since a modulated pitch or cutoff waits for it every sample.
    const T y2 = y * y, y4 = y2 * y2, y8 = y4 * y4;
    const T p01 = T (1.0) + y, p23 = T (0.5) + y * T (1.0 / 6.0), p45 = T (1.0 / 24.0) + y * T (1.0 / 120.0);
    const T p67 = T (1.0 / 720.0) + y * T (1.0 / 5040.0), p89 = T (1.0 / 40320.0) + y * T (1.0 / 362880.0);
    const T p1011 = T (1.0 / 3628800.0) + y * T (1.0 / 39916800.0);
    const T p1213 = T (1.0 / 479001600.0) + y * T (1.0 / 6227020800.0);
    const T low = (p01 + y2 * p23) + y4 * (p45 + y2 * p67);
    const T high = (p89 + y2 * p1011) + y4 * p1213;
    const T p = low + y8 * high;
    return p * M::pow2 (whole);
}

/** tan(x) for |x| <= prewarpSeriesLimit (a cutoff under rate / 25): the odd series
    x + x^3 (1/3 + 2/15 x^2 + ... ) up to x^17, whose truncation lies below 1e-19 of the result
    and whose rounding adds well under one unit in the last place, so it differs from std::tan
    by at most that unit. Products and sums only. */
template <class M>
VELKHORN_FORMULA typename M::T prewarpSeries (typename M::T x) noexcept
{
    using T = typename M::T;
    const T z = x * x;
    // The series in pairs of terms over z^2 and z^4 (Estrin's scheme): three steps deep instead
    // of seven, since a modulated cutoff waits for it every sample.
    const T z2 = z * z, z4 = z2 * z2;
    const T p01 = T (1.0 / 3.0) + z * T (2.0 / 15.0), p23 = T (17.0 / 315.0) + z * T (62.0 / 2835.0);
    const T p45 = T (1382.0 / 155925.0) + z * T (21844.0 / 6081075.0);
    const T p67 = T (929569.0 / 638512875.0) + z * T (6404582.0 / 10854718875.0);
    const T p = (p01 + z2 * p23) + z4 * (p45 + z2 * p67);
    return x + (z * x) * p;
}
} // namespace formulas

/** 2^x as a quick form (formulas::exp2Series), std::exp2 for |x| beyond 1000 and for values
    that are not numbers. (The SIMD kernels give their own scalar policy, so that what they
    build is never shared with other files.) */
template <class M = ScalarMaths>
inline double quickExp2 (double x) noexcept
{
    if (! (std::abs (x) <= formulas::exp2SeriesLimit))
        return std::exp2 (x);
    return formulas::exp2Series<M> (x);
}

/** 440 x 2^((note - 69) / 12), a note's frequency in Hz, with the given 2^x, over a sample type T. */
template <class T, class Exp2>
[[gnu::always_inline]] inline T noteToHzWith (T note, Exp2&& exp2) noexcept
{
    return T (440.0) * exp2 ((note - T (69.0)) / T (12.0));
}

/** 440 x 2^((note - 69) / 12), through the C library's 2^x. */
inline double noteToHz (double note) noexcept
{
    return noteToHzWith (note, [] (double x) { return std::exp2 (x); });
}

/** noteToHz through quickExp2 (the same frequency up to rounding). */
inline double quickNoteToHz (double note) noexcept
{
    return noteToHzWith (note, [] (double x) { return quickExp2 (x); });
}

namespace formulas
{
inline constexpr double ln2 = std::numbers::ln2;
inline constexpr double pi = std::numbers::pi;
inline constexpr double twoOverPi = 0.63661977236758138;
inline constexpr double fourOverPiSquared = 0.4052847345693511;

// ---- Clamps, and the range a filter's frequency is held to --------------------------------------

/** x within low..high as std::clamp takes it: a value that is not a number passes through. */
template <class M>
VELKHORN_FORMULA typename M::T clampTo (typename M::T x, typename M::T low, typename M::T high) noexcept
{
    return M::select (x < low, low, M::select (high < x, high, x));
}

/** x within low..high; a value that is not a number lands on the low end rather than passing through. */
template <class M>
VELKHORN_FORMULA typename M::T clampToLow (typename M::T x, typename M::T low, typename M::T high) noexcept
{
    // For one double, branches: most values lie within the range, and the choice is predicted.
    if constexpr (std::is_same_v<typename M::Mask, bool>)
        return x >= low ? (x <= high ? x : high) : low;
    else
        return M::select (x >= low, M::select (x <= high, x, high), low);
}

/** The frequencies a filter of the engine runs at for a base rate fs: min (10, 0.45 fs) .. 0.45 fs
    (the voices' cutoff, the modulated cutoff and the cleanup filter's). */
struct FrequencyRange
{
    double lower, upper;
};

inline FrequencyRange frequencyRangeAt (double rate) noexcept
{
    const double upper = 0.45 * rate;
    return { std::min (10.0, upper), upper };
}

// ---- Six-point Lagrange interpolation -------------------------------------------------------

/** The weights w[0..5] of the nodes -2..3 of six-point Lagrange interpolation at t, each the
    product of t's distances to the other five nodes over theirs, as the exact reads take them. */
template <class M>
VELKHORN_FORMULA void lagrangeSixWeights (typename M::T t, typename M::T (&w)[6]) noexcept
{
    using T = typename M::T;
    const T tp2 = t + T (2.0), tp1 = t + T (1.0), tm1 = t - T (1.0), tm2 = t - T (2.0), tm3 = t - T (3.0);
    w[0] = -(tp1 * t * tm1 * tm2 * tm3) / T (120.0);
    w[1] = (tp2 * t * tm1 * tm2 * tm3) / T (24.0);
    w[2] = -(tp2 * tp1 * tm1 * tm2 * tm3) / T (12.0);
    w[3] = (tp2 * tp1 * t * tm2 * tm3) / T (12.0);
    w[4] = -(tp2 * tp1 * t * tm1 * tm3) / T (24.0);
    w[5] = (tp2 * tp1 * t * tm1 * tm2) / T (120.0);
}

// ---- The one-pole smoother's step -------------------------------------------------------------

/** The distance within which a one-pole smoother lands on `target`: 1e-6 of the larger of
    |target| and 1, as std::max (|target|, 1) takes it (|target| where that is not a number). */
template <class M>
VELKHORN_FORMULA typename M::T smootherLanding (typename M::T target) noexcept
{
    using T = typename M::T;
    return T (1.0e-6) * M::max (M::abs (target), T (1.0));
}

/** The one-pole smoother's value one sample on from `current` toward `target`: on by the
    distance times `coefficient`, or exactly the target once the distance is no more than
    smootherLanding of the target, and where the distance is not a number (the current value or
    the target is not one). */
template <class M>
VELKHORN_FORMULA typename M::T smootherStep (typename M::T current, typename M::T target,
                                             const typename M::T& coefficient) noexcept
{
    using T = typename M::T;
    const T distance = target - current;
    const auto moving = M::abs (distance) > smootherLanding<M> (target);
    const auto stepped = [&] { return current + distance * coefficient; };
    // One value takes its step only where it moves (the coefficient read there, into the product).
    if constexpr (std::is_same_v<typename M::Mask, bool>)
        return moving ? stepped() : target;
    else
        return M::select (moving, stepped(), target);
}

// ---- The sine of a phase in cycles --------------------------------------------------------------

/** 2 pi phase: the angle in radians of a phase in cycles, as the C library's sin and cos take it. */
template <class T>
VELKHORN_FORMULA constexpr T cycleAngle (T phase) noexcept
{
    return T (2.0 * pi) * phase;
}

/** sin (2 pi phase) for any finite phase: the phase folded exactly onto -1/4..1/4 of a cycle
    (sin (pi - x) = sin x), then the odd Taylor series up to x^23, whose truncation at |x| <= pi/2
    lies below 1e-20; the result is within a few units in the last place of the C library's. */
template <class M>
VELKHORN_FORMULA typename M::T sineOfCycle (typename M::T phase) noexcept
{
    using T = typename M::T;
    T r = phase - M::floor (phase + T (0.5)); // -1/2 .. 1/2
    r = M::select (r > T (0.25), T (0.5) - r, M::select (r < T (-0.25), T (-0.5) - r, r));
    const T x = cycleAngle (r);
    const T z = x * x;
    // 1/k! for k = 23, 21, ..., 3 with alternating signs.
    T p = T (-1.0 / 25852016738884976640000.0);
    p = M::fma (p, z, T (1.0 / 51090942171709440000.0));
    p = M::fma (p, z, T (-1.0 / 121645100408832000.0));
    p = M::fma (p, z, T (1.0 / 355687428096000.0));
    p = M::fma (p, z, T (-1.0 / 1307674368000.0));
    p = M::fma (p, z, T (1.0 / 6227020800.0));
    p = M::fma (p, z, T (-1.0 / 39916800.0));
    p = M::fma (p, z, T (1.0 / 362880.0));
    p = M::fma (p, z, T (-1.0 / 5040.0));
    p = M::fma (p, z, T (1.0 / 120.0));
    p = M::fma (p, z, T (-1.0 / 6.0));
    return M::fma (x * z, p, x);
}

// ---- Log-cosh: the antiderivative behind every antialiased tanh of the engine ----------------

/** ln ((1 + e^-a) / 2) for a >= 0 (no other argument is taken), within a few units in the last
    place. e^-a for a clamped to 64 (beyond, e^-a < 2^-92 lies far below the last place of any
    F it is added to): a = k ln 2 - v with whole k and |v| <= ln 2 / 2, e^v by a degree-11
    polynomial fitted on that range (relative error below 2e-17), and 2^-k put into the
    exponent. Then with y = e^-a in (0, 1], 1 + y in (1, 2] is 2^j (1 + f) with f exact: f = y
    (j = 0) for y below sqrt 2 - 1, else f = (y - 1) / 2 (j = 1; y - 1 taken from e^v - 1 before
    1 is added, which keeps small a exact to its last place), so f
    lies in [1 - 1/sqrt 2, sqrt 2 - 1] and needs no rounding correction. ln (1 + f) is 2 atanh s,
    s = f / (2 + f), by the classic seven-term series in s^2; the result is ln (1 + f) + (j - 1) ln 2,
    where j = 1 leaves no ln 2 to cancel. */
template <class M>
VELKHORN_FORMULA typename M::T logHalfOnePlusExpNegative (typename M::T a) noexcept
{
    using T = typename M::T;
    constexpr double invLn2 = 1.4426950408889634;
    constexpr double ln2Hi = 6.93147180369123816490e-01; // ln 2's leading 32 bits: k ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shifter = 6755399441055744.0; // 2^52 + 2^51: the sum rounds to a whole number
    const T t = M::min (a, T (64.0));
    const T shifted = t * T (invLn2) + T (shifter);
    const T k = shifted - T (shifter);
    const T v = M::fms (k, T (ln2Hi), t) + k * T (ln2Lo);
    // e^v = 1 + v + v^2 q(v), q in Estrin's scheme: the chain is five steps deep, not nine.
    const T v2 = v * v;
    const T v4 = v2 * v2;
    const T q01 = M::fma (T (0x1.5555555555556p-3), v, T (0x1.0000000000001p-1));
    const T q23 = M::fma (T (0x1.11111111109b5p-7), v, T (0x1.5555555553d68p-5));
    const T q45 = M::fma (T (0x1.a01a01a7c2efep-13), v, T (0x1.6c16c17889ef1p-10));
    const T q67 = M::fma (T (0x1.71de0db2f6b19p-19), v, T (0x1.a019b9149a41cp-16));
    const T q89 = M::fma (T (0x1.af389ecfc4b9cp-26), v, T (0x1.28917c89a43a7p-22));
    const T q = M::fma (M::fma (q67, v2, q45), v4, M::fma (q23, v2, q01)) + q89 * (v4 * v4);
    const T expm1 = M::fma (v2, q, v);
    const T p = M::pow2Negated (shifted);
    const T y = (T (1.0) + expm1) * p;
    // y - 1 = (e^v - 1) 2^-k + (2^-k - 1) with 2^-k - 1 exact: one rounding, so small a keeps
    // its digits.
    const T yMinus1 = M::fma (expm1, p, p - T (1.0));

    const auto below = y < T (0.41421356237309503);
    const T f = M::select (below, y, yMinus1 * T (0.5));
    const T s = f / (T (2.0) + f);
    const T z = s * s;
    const T w = z * z;
    // fdlibm's Lg1..Lg7, odd and even powers of w apart, each in pairs.
    const T w2 = w * w;
    const T r1 = M::fma (M::fma (w, T (0x1.2f112df3e5244p-3), T (0x1.7466496cb03dep-3)), w2,
                         M::fma (w, T (0x1.2492494229359p-2), T (0x1.5555555555593p-1)));
    const T r2 = M::fma (w2, T (0x1.39a09d078c69fp-3), M::fma (w, T (0x1.c71c51d8e78afp-3), T (0x1.999999997fa04p-2)));
    const T r = M::fma (w, r2, z * r1);
    const T hfsq = T (0.5) * f * f;
    const T minusLn2Hi = M::keep (below, T (-ln2Hi));
    const T minusLn2Lo = M::keep (below, T (-ln2Lo));
    return minusLn2Hi - ((hfsq - M::fma (s, hfsq + r, minusLn2Lo)) - f);
}

/** F(u) = ln(cosh(g u)) n / g, written as (ln ((1 + exp(-2 |g u|)) / 2) + |g u|) scale with
    scale = n / g, so that it cannot overflow. LibraryMaths takes the C library's
    log1p (exp (-2 |g u|)) - ln 2 for the first term. */
template <class M>
VELKHORN_FORMULA typename M::T logCoshIntegral (typename M::T u, typename M::T gain, typename M::T scale) noexcept
{
    using T = typename M::T;
    const T x = M::abs (gain * u);
    if constexpr (std::is_same_v<M, LibraryMaths>)
        return (M::log1p (M::exp (T (-2.0) * x)) + x - T (ln2)) * scale;
    else
        return (logHalfOnePlusExpNegative<M> (T (2.0) * x) + x) * scale;
}

/** The step of the saturator's input below which its difference quotient is not taken: the curve
    at the step's midpoint is, instead (logCoshMean, and the voices' drive in the kernels). */
inline constexpr double logCoshMidpointStep = 1.0e-6;

/** The mean of the antialiased saturator n tanh (g u) over the step from `before` to u, whose
    F are integralBefore and integral (logCoshIntegral): the difference quotient of F, or the
    curve at the midpoint where the step is below logCoshMidpointStep. */
template <class M>
VELKHORN_FORMULA typename M::T logCoshMean (typename M::T u, typename M::T before, typename M::T integral,
                                            typename M::T integralBefore, typename M::T gain,
                                            typename M::T normalisation) noexcept
{
    using T = typename M::T;
    const T step = u - before;
    const auto midpoint = M::abs (step) < T (logCoshMidpointStep);
    if (M::any (midpoint))
        return M::select (midpoint, normalisation * M::tanh (gain * (before + u) * T (0.5)), (integral - integralBefore) / step);
    return (integral - integralBefore) / step;
}

/** One step of the antialiased saturator n tanh (g u) from the input `before` (whose F is
    integralBefore) to u: logCoshMean of the step. integral receives F(u). */
template <class M>
VELKHORN_FORMULA typename M::T logCoshMeanStep (typename M::T u, typename M::T before, typename M::T integralBefore,
                                                typename M::T gain, typename M::T normalisation, typename M::T scale,
                                                typename M::T& integral) noexcept
{
    integral = logCoshIntegral<M> (u, gain, scale);
    return logCoshMean<M> (u, before, integral, integralBefore, gain, normalisation);
}

// ---- The shaper's curves f and their antiderivatives F --------------------------------------
//
// Curve 0 "Clip", 1 "Tanh", 2 "Sine Fold", 3 "Linear Fold", 4 "Cubic"; any other passes v.

template <class M, int Curve>
VELKHORN_FORMULA typename M::T shaperCurve (typename M::T v) noexcept
{
    using T = typename M::T;
    if constexpr (Curve == 0)
        return M::min (M::max (v, T (-1.0)), T (1.0));
    else if constexpr (Curve == 1)
        return M::tanh (v);
    else if constexpr (Curve == 2)
        return T (twoOverPi) * M::sin (T (pi) * v / T (2.0));
    else if constexpr (Curve == 3)
    {
        const T w = v - T (4.0) * M::floor (v / T (4.0));
        return M::select (w < T (1.0), w, M::select (w < T (3.0), T (2.0) - w, w - T (4.0)));
    }
    else if constexpr (Curve == 4)
    {
        const T inside = v - v * v * v / T (3.0);
        return M::select (v <= T (-1.0), T (-2.0 / 3.0), M::select (v >= T (1.0), T (2.0 / 3.0), inside));
    }
    else
        return v;
}

template <class M, int Curve>
VELKHORN_FORMULA typename M::T shaperAntiderivative (typename M::T v) noexcept
{
    using T = typename M::T;
    if constexpr (Curve == 0)
    {
        const T a = M::abs (v);
        return M::select (a <= T (1.0), v * v / T (2.0), a - T (0.5));
    }
    else if constexpr (Curve == 1)
        return logCoshIntegral<M> (v, T (1.0), T (1.0));
    else if constexpr (Curve == 2)
        return T (-fourOverPiSquared) * M::cos (T (pi) * v / T (2.0));
    else if constexpr (Curve == 3)
    {
        const T w = v - T (4.0) * M::floor (v / T (4.0));
        const T c = w * w / T (2.0);
        return M::select (w < T (1.0), c, M::select (w < T (3.0), T (2.0) * w - c - T (1.0), c - T (4.0) * w + T (8.0)));
    }
    else if constexpr (Curve == 4)
    {
        const T a = M::abs (v);
        const T v2 = v * v;
        return M::select (a <= T (1.0), v2 / T (2.0) - v2 * v2 / T (12.0), T (2.0 / 3.0) * a - T (0.25));
    }
    else
        return v * v / T (2.0);
}

/** The step of the shaper's (pre-gained) input below which the kernels take its curve at the
    step's midpoint instead of the difference quotient of its antiderivative. */
inline constexpr double shaperMidpointStep = 1.0e-7;

/** The biased shaper g(v) = f(v + bias) - f(bias) (biasValue = f(bias)) at the midpoint of the
    step from u0 to u1: its mean over a step below shaperMidpointStep. The operands are taken
    where they lie (references), as the kernels' sums and broadcasts give them. */
template <class M, int Curve>
VELKHORN_FORMULA typename M::T biasedShaperMidpoint (const typename M::T& u1, const typename M::T& u0, const typename M::T& bias,
                                                     const typename M::T& biasValue) noexcept
{
    using T = typename M::T;
    return shaperCurve<M, Curve> ((u1 + u0) / T (2.0) + bias) - biasValue;
}

// ---- The state-variable section with its saturating damping ---------------------------------

/** A section's coefficients as one tick uses them, with what its solve needs that does not
    change from step to step: g, the damping R, R + g, the normaliser h = 1 / (g^2 + R g + 1),
    g h, the saturation u, and the Newton slope scaled by q = (1 + w)^2 (w = b^2) as a polynomial
    in w, L q + g u w (w + 3) = L + (2 L + 3 g u) w + (L + g u) w^2 with L = 1 + g R + g^2. */
template <class M>
struct SvfTerms
{
    using T = typename M::T;
    T g, r, rg, h, gh, u, linearSlope, slopeW, slopeWW;

    VELKHORN_FORMULA static SvfTerms of (T g, T r, T h, T u) noexcept
    {
        const T linear = T (1.0) + g * r + g * g;
        const T gu = g * u;
        return { g, r, r + g, h, g * h, u, linear, M::fma (T (3.0), gu, linear + linear), linear + gu };
    }
};

/** A section's three outputs of one tick. */
template <class M>
struct SvfOutputs
{
    typename M::T highPass, bandPass, lowPass;
};

/** The section's linear estimate of the high-pass for the input: hp = (in - (R + g) s1 - s2) h,
    the whole solve of a section without `newton`. */
template <class M>
VELKHORN_FORMULA typename M::T svfLinearHighPass (const SvfTerms<M>& c, typename M::T in, typename M::T s1, typename M::T s2) noexcept
{
    return (in - c.rg * s1 - s2) * c.h;
}

/** One Newton step's quotient at the high-pass hp with band-pass b (offset = s2 - in): the
    residual hp - in + (R + g) b + s2 + u b^3 / (1 + b^2) over its slope, both scaled by q. */
template <class M>
VELKHORN_FORMULA typename M::T svfNewtonQuotient (const SvfTerms<M>& c, typename M::T hp, typename M::T b, typename M::T offset) noexcept
{
    using T = typename M::T;
    const T residual = M::fma (c.rg, b, hp + offset);
    const T w = b * b;
    const T p1 = M::fma (b, b, T (1.0));
    const T q = p1 * p1;
    const T scaledResidual = M::fma (residual, q, c.u * b * w * p1);
    const T scaledSlope = M::fma (M::fma (c.slopeWW, w, c.slopeW), w, c.linearSlope);
    return scaledResidual / M::max (scaledSlope, T (1.0e-6) * q);
}

/** One tick of a section: its high-pass solved for the input, then the integrators
    bp = g hp + s1, lp = g bp + s2 and the new states s1 = g hp + bp, s2 = g bp + lp.

    With Newton, two Newton steps from the linear estimate on
    hp + R b + u b^3 / (1 + b^2) + lp = in, b = g hp + s1. The residual and its slope both
    carry 1 / (1 + b^2) terms; scaled by q = (1 + b^2)^2 > 0 they share one division, the slope
    floored at 1e-6 q. The sum runs from step to step, so each is written so that little
    waits on the one before: b is carried beside hp (a step moves it by g times the step's
    quotient; the first b = h (s1 + g (in - s2)) is taken from the states, not from hp), the
    scaled slope is a polynomial in w = b^2 with the coefficients of SvfTerms, and the new
    states follow from the last quotient in one step each, s1 = (g hp1 + b1) - 2 g quotient and
    s2 = (2 g b1 + s2) - 2 g^2 quotient (hp1, b1: after the first step). */
template <class M, bool Newton = true>
VELKHORN_FORMULA SvfOutputs<M> svfTick (const SvfTerms<M>& c, typename M::T in, typename M::T& s1, typename M::T& s2) noexcept
{
    using T = typename M::T;
    const T linear = svfLinearHighPass<M> (c, in, s1, s2);
    if constexpr (Newton)
    {
        const T offset = s2 - in;
        const T b0 = M::fma (c.h, s1, M::fnma (c.gh, s2, c.gh * in));
        const T first = svfNewtonQuotient<M> (c, linear, b0, offset);
        const T hp1 = linear - first;
        const T b1 = M::fnma (c.g, first, b0);
        const T second = svfNewtonQuotient<M> (c, hp1, b1, offset);
        const T twoG = c.g + c.g;
        SvfOutputs<M> out;
        out.highPass = hp1 - second;
        out.bandPass = M::fnma (c.g, second, b1);
        out.lowPass = M::fma (c.g, out.bandPass, s2);
        s1 = M::fnma (twoG, second, M::fma (c.g, hp1, b1));
        s2 = M::fnma (twoG * c.g, second, M::fma (twoG, b1, s2));
        return out;
    }
    else
    {
        SvfOutputs<M> out;
        out.highPass = linear;
        out.bandPass = M::fma (c.g, linear, s1);
        out.lowPass = M::fma (c.g, out.bandPass, s2);
        s1 = M::fma (c.g, linear, out.bandPass);
        s2 = M::fma (c.g, out.bandPass, out.lowPass);
        return out;
    }
}
} // namespace formulas
} // namespace velkhorn::engine
