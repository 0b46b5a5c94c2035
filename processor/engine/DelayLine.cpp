/*
 * Reads circular lines at fractional delays by weighting six neighbouring samples, and sizes and
 * clears those lines. Both readers clamp the delay, turn it into a position behind the newest
 * sample, fold that into the line and split it into a whole index and a fraction that sets the
 * weights. The quick reader hands inputs outside its assumptions to the general one. A line has to
 * be sized before reads return anything but 0.
 */
#include "DelayLine.h"

#include <algorithm>
#include <cmath>

namespace velkhorn::engine
{

double readDelayLine (const std::vector<double>& line, int writePosition, double delaySamples) noexcept
{
    const int length = (int) line.size();
    if (length < 8)
        return 0.0;

    const double n = (double) length;
    // std::clamp would pass NaN through, and converting that to int is undefined, so a non-finite
    // delay becomes the shortest one. From 2 samples up, the node at +3 is never past the newest
    // sample, except at exactly 2, where its weight is 0.
    const double d = std::isfinite (delaySamples) ? std::clamp (delaySamples, 2.0, n - 4.0) : 2.0;

    double x = (double) (writePosition - 1) - d;
    // The floor folds any position, however far outside. With 8 samples, write position 0 and
    // delay 2.5, x goes from -3.5 to 4.5: index 4, t 0.5, nodes 2 to 7.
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
    // Each weight is 1 at its own node and 0 at the other five, and together they sum to 1. At t =
    // 0 only w0 remains; at t = 0.5 w0 and w1 are both 0.5859375.
    const double wm2 = -tp1 * t * tm1 * tm2 * tm3 / 120.0;
    const double wm1 = tp2 * t * tm1 * tm2 * tm3 / 24.0;
    const double w0 = -tp2 * tp1 * tm1 * tm2 * tm3 / 12.0;
    const double w1 = tp2 * tp1 * t * tm2 * tm3 / 12.0;
    const double w2 = -tp2 * tp1 * t * tm1 * tm3 / 24.0;
    const double w3 = tp2 * tp1 * t * tm1 * tm2 / 120.0;

    return wm2 * at (-2) + wm1 * at (-1) + w0 * at (0) + w1 * at (1) + w2 * at (2) + w3 * at (3);
}

double readDelayLineQuick (const std::vector<double>& line, int writePosition, double delaySamples) noexcept
{
    const int length = (int) line.size();
    // The single fold below relies on a write position inside the line; the general reader copes
    // with the rest and returns 0 for a short line.
    if (length < 8 || writePosition < 0 || writePosition >= length)
        return readDelayLine (line, writePosition, delaySamples);

    const double n = (double) length;
    const double d = std::isfinite (delaySamples) ? std::clamp (delaySamples, 2.0, n - 4.0) : 2.0;

    // (writePosition - 1) - d lies in -(N - 3)..N - 4: one fold brings it into the line.
    double x = (double) (writePosition - 1) - d;
    if (x < 0.0)
        x += n;
    int i = (int) x;
    const double t = x - (double) i;
    // Adding n to a tiny negative x can round to exactly n; t is then already 0, and index 0 is
    // the right sample.
    if (i >= length)
        i -= length;

    const double* samples = line.data();
    double v[6];
    // All six nodes are contiguous here, so no index needs folding; only reads near either end
    // take the other branch.
    if (i >= 2 && i + 3 < length)
    {
        for (int k = 0; k < 6; ++k)
            v[k] = samples[i - 2 + k];
    }
    else
    {
        for (int k = 0; k < 6; ++k)
        {
            int at = i - 2 + k;
            if (at >= length)
                at -= length;
            else if (at < 0)
                at += length;
            v[k] = samples[at];
        }
    }

    // Lagrange weights for the nodes -2..3 at t, from the products they share.
    const double tp2 = t + 2.0, tp1 = t + 1.0, tm1 = t - 1.0, tm2 = t - 2.0, tm3 = t - 3.0;
    const double low = tp2 * tp1, mid = t * tm1, high = tm2 * tm3;
    const double midHigh = mid * high, lowMid = low * mid;
    const double wm2 = -tp1 * midHigh * (1.0 / 120.0);
    const double wm1 = tp2 * midHigh * (1.0 / 24.0);
    const double w0 = -low * tm1 * high * (1.0 / 12.0);
    const double w1 = low * t * high * (1.0 / 12.0);
    const double w2 = -lowMid * tm3 * (1.0 / 24.0);
    const double w3 = lowMid * tm2 * (1.0 / 120.0);

    return wm2 * v[0] + wm1 * v[1] + w0 * v[2] + w1 * v[3] + w2 * v[4] + w3 * v[5];
}

// The length stays as it is, so nothing is allocated.
void clearDelayLine (std::vector<double>& line, int& writePosition) noexcept
{
    std::fill (line.begin(), line.end(), 0.0);
    writePosition = 0;
}

void sizeDelayLine (std::vector<double>& line, int& writePosition, double seconds, double sampleRate)
{
    const double product = seconds * sampleRate;
    // The test turns NaN, infinite and negative products into 0, and the cap keeps the int
    // conversion in range. The 8 extra samples keep even the smallest line readable: 0.5 s at
    // 48000 Hz gives 24008 samples and a longest delay of 24004.
    const int whole = (std::isfinite (product) && product >= 1.0) ? (int) std::min (product, 1.0e8) : 0;
    line.assign ((size_t) whole + 8, 0.0);
    writePosition = 0;
}

} // namespace velkhorn::engine
