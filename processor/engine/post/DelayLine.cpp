#include "processor/engine/post/DelayLine.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace velkhorn::engine
{

double readDelayLine (const std::vector<double>& line, int writePosition, double delaySamples) noexcept
{
    const int length = (int) line.size();
    if (length < 8)
        return 0.0;

    const double n = (double) length;
    const double d = std::isfinite (delaySamples) ? std::clamp (delaySamples, 2.0, n - 4.0) : 2.0;

    double x = (double) (writePosition - 1) - d;
    x -= std::floor (x / n) * n;
    int i = (int) x;
    const double t = x - (double) i;
    if (i >= length) // x rounded up to exactly n
        i -= length;

    // i is in 0..length-1 and the offsets in -2..3 with length >= 8: one fold reaches every node.
    const auto at = [&] (int offset) {
        int k = i + offset;
        if (k >= length)
            k -= length;
        else if (k < 0)
            k += length;
        return line[(size_t) k];
    };

    // Lagrange weights for the nodes -2..3 at t.
    const double tp2 = t + 2.0, tp1 = t + 1.0, tm1 = t - 1.0, tm2 = t - 2.0, tm3 = t - 3.0;
    const double wm2 = -tp1 * t * tm1 * tm2 * tm3 / 120.0;
    const double wm1 = tp2 * t * tm1 * tm2 * tm3 / 24.0;
    const double w0 = -tp2 * tp1 * tm1 * tm2 * tm3 / 12.0;
    const double w1 = tp2 * tp1 * t * tm2 * tm3 / 12.0;
    const double w2 = -tp2 * tp1 * t * tm1 * tm3 / 24.0;
    const double w3 = tp2 * tp1 * t * tm1 * tm2 / 120.0;

    return wm2 * at (-2) + wm1 * at (-1) + w0 * at (0) + w1 * at (1) + w2 * at (2) + w3 * at (3);
}

void readDelayLineQuickPair (const std::vector<double>& firstLine, int firstWritePosition, double firstDelay,
                             const std::vector<double>& secondLine, int secondWritePosition, double secondDelay,
                             double& first, double& second) noexcept
{
    double wrappedA[6], wrappedB[6], ta = 0.0, tb = 0.0;
    const double* a = quickTapSamples (firstLine, firstWritePosition, firstDelay, wrappedA, ta);
    const double* b = quickTapSamples (secondLine, secondWritePosition, secondDelay, wrappedB, tb);
    if (a == nullptr || b == nullptr)
    {
        first = readDelayLineQuick (firstLine, firstWritePosition, firstDelay);
        second = readDelayLineQuick (secondLine, secondWritePosition, secondDelay);
        return;
    }

    const auto pair = [] (double x, double y) { return _mm_set_pd (y, x); };
    const auto constant = [] (double x) { return _mm_set1_pd (x); };
    const auto negated = [] (__m128d x) { return _mm_xor_pd (x, _mm_set1_pd (-0.0)); };
    const auto mul = [] (__m128d x, __m128d y) { return _mm_mul_pd (x, y); };

    const __m128d t = pair (ta, tb);
    const __m128d tp2 = _mm_add_pd (t, constant (2.0)), tp1 = _mm_add_pd (t, constant (1.0));
    const __m128d tm1 = _mm_sub_pd (t, constant (1.0)), tm2 = _mm_sub_pd (t, constant (2.0)), tm3 = _mm_sub_pd (t, constant (3.0));
    const __m128d low = mul (tp2, tp1), mid = mul (t, tm1), high = mul (tm2, tm3);
    const __m128d midHigh = mul (mid, high), lowMid = mul (low, mid);
    const __m128d wm2 = mul (mul (negated (tp1), midHigh), constant (1.0 / 120.0));
    const __m128d wm1 = mul (mul (tp2, midHigh), constant (1.0 / 24.0));
    const __m128d w0 = mul (mul (mul (negated (low), tm1), high), constant (1.0 / 12.0));
    const __m128d w1 = mul (mul (mul (low, t), high), constant (1.0 / 12.0));
    const __m128d w2 = mul (mul (negated (lowMid), tm3), constant (1.0 / 24.0));
    const __m128d w3 = mul (mul (lowMid, tm2), constant (1.0 / 120.0));

    __m128d sum = mul (wm2, pair (a[0], b[0]));
    sum = _mm_add_pd (sum, mul (wm1, pair (a[1], b[1])));
    sum = _mm_add_pd (sum, mul (w0, pair (a[2], b[2])));
    sum = _mm_add_pd (sum, mul (w1, pair (a[3], b[3])));
    sum = _mm_add_pd (sum, mul (w2, pair (a[4], b[4])));
    sum = _mm_add_pd (sum, mul (w3, pair (a[5], b[5])));

    alignas (16) double out[2];
    _mm_store_pd (out, sum);
    first = out[0];
    second = out[1];
}

void clearDelayLine (std::vector<double>& line, int& writePosition) noexcept
{
    std::fill (line.begin(), line.end(), 0.0);
    writePosition = 0;
}

void sizeDelayLine (std::vector<double>& line, int& writePosition, double seconds, double sampleRate)
{
    const double product = seconds * sampleRate;
    const int whole = (std::isfinite (product) && product >= 1.0) ? (int) std::min (product, 1.0e8) : 0;
    line.assign ((size_t) whole + 8, 0.0);
    writePosition = 0;
}

} // namespace velkhorn::engine
