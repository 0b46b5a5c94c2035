#pragma once

#include "processor/engine/blocks/EngineFormulas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velkhorn::engine
{

/** Fractional-delay access to the circular lines of the chorus and the widener.
    A line of N samples is written at its write position, which then advances
    modulo N. A read at a delay of d samples (clamped to [2, N - 4], so it never
    leaves the line) returns the fifth-order Lagrange interpolation through the
    six samples around (newest position - d): exact at whole delays, smooth
    for a swept delay. Audio thread; no allocation. */
inline void writeDelayLine (std::vector<double>& line, int& writePosition, double x) noexcept
{
    const int length = (int) line.size();
    if (length == 0)
        return;

    if (writePosition < 0 || writePosition >= length)
        writePosition = 0;
    line[(std::size_t) writePosition] = x;
    writePosition = writePosition + 1 < length ? writePosition + 1 : 0;
}

/** count writeDelayLine calls, of x[0] .. x[count - 1] in turn, in at most two copies. */
inline void writeDelayLineRun (std::vector<double>& line, int& writePosition, const double* x, int count) noexcept
{
    const int length = (int) line.size();
    if (length == 0 || count <= 0)
        return;

    if (writePosition < 0 || writePosition >= length)
        writePosition = 0;
    while (count > 0)
    {
        const int n = std::min (count, length - writePosition);
        std::copy (x, x + n, line.begin() + writePosition);
        x += n;
        count -= n;
        writePosition = writePosition + n < length ? writePosition + n : 0;
    }
}

/** Reads d samples behind the newest sample; an empty line reads 0. */
double readDelayLine (const std::vector<double>& line, int writePosition, double delaySamples) noexcept;

/** The quick read's read point for a line of n >= 8 samples whose newest is at `newest` (the write
    position less one): newest - d, with d clamped to 2..n - 4 (2 where it is not a number), folded
    once into 0..n without a division. Over a double, or a register of doubles with the maths
    policy M (blocks/EngineFormulas.h). */
template <class M>
[[gnu::always_inline]] inline typename M::T quickTapPoint (typename M::T n, typename M::T newest,
                                                           typename M::T delay) noexcept
{
    using T = typename M::T;
    // delay - delay is 0 for every finite delay, not a number otherwise.
    const T d = M::select (delay - delay == T (0.0), M::min (M::max (delay, T (2.0)), n - T (4.0)), T (2.0));
    // newest - d lies in -(n - 3)..n - 4: one fold brings it into the line.
    const T x = newest - d;
    return M::select (x < T (0.0), x + n, x);
}

/** The six samples around whole position i of the read point (i in 0..length, length folded to
    0): in the line itself where they lie side by side there, else copied into `wrapped`. */
inline const double* quickTapWindow (const double* samples, int length, int i, double (&wrapped)[6]) noexcept
{
    if (i >= length)
        i -= length;
    if (i >= 2 && i + 3 < length)
        return samples + (i - 2);

    for (int k = 0; k < 6; ++k)
    {
        int at = i - 2 + k;
        if (at >= length)
            at -= length;
        else if (at < 0)
            at += length;
        wrapped[k] = samples[at];
    }
    return wrapped;
}

/** The quick read's set-up: the six samples around the read point (quickTapWindow) and its
    fraction t, for a write position in 0..N-1 and a line of 8 samples or more (null otherwise). */
inline const double* quickTapSamples (const std::vector<double>& line, int writePosition, double delaySamples,
                                      double (&wrapped)[6], double& t) noexcept
{
    const int length = (int) line.size();
    if (length < 8 || writePosition < 0 || writePosition >= length)
        return nullptr;

    const double x = quickTapPoint<ScalarMaths> ((double) length, (double) (writePosition - 1), delaySamples);
    const int i = (int) x;
    t = x - (double) i;
    return quickTapWindow (line.data(), length, i, wrapped);
}

/** The quick read's interpolation: the Lagrange weights for the nodes -2..3 at t, from the
    products they share and by reciprocal factors, applied to the six samples v (0) .. v (5). Over
    a double, or over a register of doubles (one read a lane, the same numbers in each). */
template <class T, class Samples>
[[gnu::always_inline]] inline T quickLagrangeSix (T t, Samples&& v) noexcept
{
    const T tp2 = t + T (2.0), tp1 = t + T (1.0), tm1 = t - T (1.0), tm2 = t - T (2.0), tm3 = t - T (3.0);
    const T low = tp2 * tp1, mid = t * tm1, high = tm2 * tm3;
    const T midHigh = mid * high, lowMid = low * mid;
    const T wm2 = -tp1 * midHigh * T (1.0 / 120.0);
    const T wm1 = tp2 * midHigh * T (1.0 / 24.0);
    const T w0 = -low * tm1 * high * T (1.0 / 12.0);
    const T w1 = low * t * high * T (1.0 / 12.0);
    const T w2 = -lowMid * tm3 * T (1.0 / 24.0);
    const T w3 = lowMid * tm2 * T (1.0 / 120.0);

    return wm2 * v (0) + wm1 * v (1) + w0 * v (2) + w1 * v (3) + w2 * v (4) + w3 * v (5);
}

/** The same six-point read for a write position in 0..N-1 with fewer operations: the folding
    without a division, the weights from shared products and by reciprocal factors. It differs
    from readDelayLine by rounding only (a few units in the last place of the weights). */
inline double readDelayLineQuick (const std::vector<double>& line, int writePosition, double delaySamples) noexcept
{
    double wrapped[6], t;
    const double* v = quickTapSamples (line, writePosition, delaySamples, wrapped, t);
    if (v == nullptr)
        return readDelayLine (line, writePosition, delaySamples);
    return quickLagrangeSix (t, [v] (int k) { return v[k]; });
}

/** The number of quick reads a ReadDelayTaps kernel takes side by side (the chorus's four taps). */
constexpr int delayTapCount = 4;

/** One quick read for the kernels: `delay` samples behind the newest of the line of `length`
    samples (8 or more) at `samples`, written next at `writePosition` (in 0..length - 1). */
struct DelayTap
{
    const double* samples = nullptr;
    int length = 0;
    int writePosition = 0;
    double delay = 0.0;
};

/** Zero-fills a line and puts its write position back to 0. */
void clearDelayLine (std::vector<double>& line, int& writePosition) noexcept;

/** Preparation side: a line of int(seconds x sampleRate) + 8 samples (8 when the
    product is below 1), zero-filled. Allocates. */
void sizeDelayLine (std::vector<double>& line, int& writePosition, double seconds, double sampleRate);

} // namespace velkhorn::engine
