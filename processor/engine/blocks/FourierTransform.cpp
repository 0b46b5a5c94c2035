/*
 * Puts the samples in bit-reversed order, then merges them in place with butterflies of doubling
 * length.
 */
#include "processor/engine/blocks/FourierTransform.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace velkhorn::engine
{
bool fourierTransform (std::vector<std::complex<double>>& data, bool inverse)
{
    const auto n = data.size();
    if (n < 2 || (n & (n - 1)) != 0)
        return false;

    // Bit-reversal permutation.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        // Adds one to j from its top bit downwards: for n = 8, j runs 4, 2, 6, 1, 5, 3, 7 as i
        // runs 1 to 7.
        auto bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swaps each pair once; a second swap would undo it.
        if (i < j)
            std::swap (data[i], data[j]);
    }

    const double sign = inverse ? 1.0 : -1.0;
    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const auto half = length / 2;
        for (std::size_t k = 0; k < half; ++k)
        {
            const double angle = sign * 2.0 * std::numbers::pi * (double) k / (double) length;
            const std::complex<double> twiddle (std::cos (angle), std::sin (angle));
            for (std::size_t start = 0; start < n; start += length)
            {
                auto& a = data[start + k];
                auto& b = data[start + k + half];
                const auto t = b * twiddle;
                // b is written first because it needs the old a.
                b = a - t;
                a = a + t;
            }
        }
    }
    return true;
}
} // namespace velkhorn::engine
