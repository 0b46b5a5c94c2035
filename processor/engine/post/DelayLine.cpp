#include "processor/engine/post/DelayLine.h"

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
    double w[6];
    formulas::lagrangeSixWeights<ScalarMaths> (t, w);

    return w[0] * at (-2) + w[1] * at (-1) + w[2] * at (0) + w[3] * at (1) + w[4] * at (2) + w[5] * at (3);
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
