/*
 * Builds single-cycle tables by shaping spectra and transforming them back to samples. The frame
 * bank analyses each drawn waveform once and cuts its harmonics level by level, while the sub
 * table writes its harmonics directly. Both finish in the same normalising store, which overwrites
 * the spectrum it is given, so every level starts from a fresh one.
 */
#include "processor/engine/grind/WavetableBank.h"

#include "processor/engine/blocks/FourierTransform.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace velkhorn::engine
{
namespace
{
constexpr int n = WavetableBank::cycleLength;
constexpr double sineRms = 0.7071067811865476;

using Spectrum = std::vector<std::complex<double>>;

double frameSource (int frame, int i)
{
    // Runs from -1 at i = 0 through 0 at i = 1024 to just under 1 at i = 2047.
    const double ramp = (double) i / 1024.0 - 1.0;
    switch (frame)
    {
        case 0: return ramp;                                                // saw
        case 1: return std::sin (2.5 * (std::numbers::pi / 2.0) * ramp);     // fold
        case 2: return i < 1024 ? 1.0 : -1.0;                               // square
        case 3: return 4.0 * std::abs ((double) i / 2048.0 - 0.5) - 1.0;    // tri
        default: return 0.0;
    }
}

/** Inverse-transforms `spectrum`, scales the cycle to the RMS of a full-scale
    sine (an empty cycle stays silent) and stores it as floats at `out`. */
void storeNormalisedCycle (Spectrum& spectrum, float* out)
{
    fourierTransform (spectrum, true);

    double sumOfSquares = 0.0;
    for (auto& bin : spectrum)
    {
        const double value = bin.real() / (double) n;
        bin = value;
        sumOfSquares += value * value;
    }

    const double rms = std::sqrt (sumOfSquares / (double) n);
    // The threshold keeps a level without harmonics from dividing by zero or magnifying rounding
    // residue.
    const double scale = rms > 1.0e-12 ? sineRms / rms : 0.0;
    for (int i = 0; i < n; ++i)
        out[i] = (float) (spectrum[(std::size_t) i].real() * scale);
}
} // namespace

void WavetableBank::build()
{
    samples.assign ((std::size_t) (levelCount * framesWhenBuilt * n), 0.0f);
    // Must be set before the loop, which uses it to place each cycle.
    frameCount = framesWhenBuilt;

    Spectrum source ((std::size_t) n);
    Spectrum level ((std::size_t) n);

    for (int frame = 0; frame < framesWhenBuilt; ++frame)
    {
        for (int i = 0; i < n; ++i)
            source[(std::size_t) i] = frameSource (frame, i);
        fourierTransform (source, false);

        for (int m = 0; m < levelCount; ++m)
        {
            level = source;
            // The fundamental and DC are removed from every frame.
            level[0] = level[1] = level[n - 1] = 0.0;
            // Bins k and n - k are cleared together so the cycle stays real. At m = 3 the limit is
            // 127, so 128 to 1024 and their mirrors go; at m = 9 it is 1, which empties the level.
            for (int k = harmonicLimit (m) + 1; k <= n / 2; ++k)
                level[(std::size_t) k] = level[(std::size_t) (n - k)] = 0.0;

            storeNormalisedCycle (level, samples.data() + (m * frameCount + frame) * n);
        }
    }
}

void buildSubTable (std::vector<float>& table)
{
    if (! table.empty())
        return;

    table.assign ((std::size_t) (WavetableBank::levelCount * n), 0.0f);
    Spectrum spectrum ((std::size_t) n);

    for (int m = 0; m < WavetableBank::levelCount; ++m)
    {
        std::fill (spectrum.begin(), spectrum.end(), std::complex<double> {});
        if (m <= 9)
        {
            int count = 0;
            for (int j = 1; j <= harmonicLimit (m); j += 2, ++count)
            {
                // Odd harmonics alternate in sign and fall with the square of j: 1, -1/9, 1/25.
                // Opposite imaginary values at j and n - j make a sine, and the factor 0.5 n
                // offsets the split over two bins and the later division by n.
                const double sign = (count % 2 == 0) ? 1.0 : -1.0;
                const double amplitude = sign / ((double) j * (double) j) * 0.5 * (double) n;
                spectrum[(std::size_t) j] = { 0.0, -amplitude };
                spectrum[(std::size_t) (n - j)] = { 0.0, amplitude };
            }
        }
        storeNormalisedCycle (spectrum, table.data() + m * n);
    }
}
} // namespace velkhorn::engine
