#include "MeterSpectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
using std::numbers::pi;
constexpr int halfSize = MeterSpectrum::size / 2;
constexpr int lastUsableBin = halfSize - 1;
} // namespace

MeterSpectrum::MeterSpectrum()
    : window ((size_t) size), re ((size_t) size), im ((size_t) size),
      twiddleRe ((size_t) halfSize), twiddleIm ((size_t) halfSize), bitReversed ((size_t) size)
{
    for (int k = 0; k < size; ++k)
        window[(size_t) k] = 0.5 - 0.5 * std::cos (2.0 * pi * k / size);

    for (int k = 0; k < halfSize; ++k)
    {
        twiddleRe[(size_t) k] = std::cos (-2.0 * pi * k / size);
        twiddleIm[(size_t) k] = std::sin (-2.0 * pi * k / size);
    }

    for (int i = 1, j = 0; i < size; ++i)
    {
        int bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        bitReversed[(size_t) i] = j;
    }

    design (48000.0);
}

void MeterSpectrum::design (double sampleRate)
{
    const double binHz = sampleRate / size;
    const double top = std::min (sampleRate / 2.0, 20000.0);
    const double ratio = top / 20.0;

    for (int b = 0; b < numBands; ++b)
    {
        const double lo = 20.0 * std::pow (ratio, (double) b / numBands);
        const double hi = 20.0 * std::pow (ratio, (double) (b + 1) / numBands);
        const double loBin = std::trunc (lo / binHz);

        // Written so that a band far above the transform (or a rate so odd
        // that the quotient is not a number) never reaches an integer cast.
        if (! (loBin <= (double) lastUsableBin))
        {
            firstBin[(size_t) b] = -1;
            lastBin[(size_t) b] = -1;
            continue;
        }

        const int i0 = std::max ((int) loBin, 1);
        const double hiBin = std::clamp (std::trunc (hi / binHz), (double) i0, (double) lastUsableBin);

        firstBin[(size_t) b] = i0;
        lastBin[(size_t) b] = (int) hiBin;
    }
}

void MeterSpectrum::measure (const float* left, const float* right, std::array<float, numBands>& levelsDb)
{
    for (int k = 0; k < size; ++k)
    {
        re[(size_t) k] = ((double) left[k] + (double) right[k]) / 2.0 * window[(size_t) k];
        im[(size_t) k] = 0.0;
    }

    transform();

    for (int b = 0; b < numBands; ++b)
    {
        double g = 0.0;

        if (firstBin[(size_t) b] >= 0)
            for (int m = firstBin[(size_t) b]; m <= lastBin[(size_t) b]; ++m)
                g = std::max (g, 2.0 * std::sqrt (re[(size_t) m] * re[(size_t) m] + im[(size_t) m] * im[(size_t) m]) / size);

        const double level = 20.0 * std::log10 (std::max (g, 0.000001));
        levelsDb[(size_t) b] = (float) std::clamp (level, (double) floorDb, 0.0);
    }
}

void MeterSpectrum::transform() noexcept
{
    double* xr = re.data();
    double* xi = im.data();

    for (int i = 1; i < size; ++i)
    {
        if (const int j = bitReversed[(size_t) i]; i < j)
        {
            std::swap (xr[i], xr[j]);
            std::swap (xi[i], xi[j]);
        }
    }

    for (int len = 2; len <= size; len <<= 1)
    {
        const int half = len / 2;
        const int stride = size / len;

        for (int blockStart = 0; blockStart < size; blockStart += len)
        {
            for (int k = 0; k < half; ++k)
            {
                const double tr = twiddleRe[(size_t) (k * stride)];
                const double ti = twiddleIm[(size_t) (k * stride)];
                const int p = blockStart + k;
                const int q = p + half;
                const double vr = xr[q] * tr - xi[q] * ti;
                const double vi = xr[q] * ti + xi[q] * tr;
                xr[q] = xr[p] - vr;
                xi[q] = xi[p] - vi;
                xr[p] += vr;
                xi[p] += vi;
            }
        }
    }
}
