#include "MeterSpectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace
{
using std::numbers::pi;
constexpr int halfSize = MeterSpectrum::size / 2;
constexpr int lastUsableBin = halfSize - 1;

/** A band's level is 20 log10 (2 sqrt (largest) / size) = 10 log10 (largest) + dbOfScale for the
    largest squared magnitude of its bins, taken as a base-2 logarithm; the floor and the ceiling
    are compared as squared magnitudes first. */
constexpr double dbPerOctaveOfPower = 3.010299956639812; // 10 log10 (2)
const double dbOfScale = 20.0 * std::log10 (2.0 / MeterSpectrum::size);
const double floorPower = std::pow (10.0, ((double) MeterSpectrum::floorDb - dbOfScale) / 10.0);
const double ceilingPower = std::pow (10.0, -dbOfScale / 10.0);

/** FFTW's planner is not reentrant: plans are made and destroyed under one guard for the
    whole process (several instances may be built on different threads). */
std::mutex& plannerGuard()
{
    static std::mutex guard;
    return guard;
}
} // namespace

/** The windowed input, the half spectrum (bins 0..N/2) and the plan between them. */
struct MeterSpectrum::Transform
{
    Transform()
        : input (fftw_alloc_real ((size_t) size)), output (fftw_alloc_complex ((size_t) halfSize + 1))
    {
        // The mid's halving is folded into the window (a power of two: the same products).
        for (int k = 0; k < size; ++k)
            halfWindow[(size_t) k] = (0.5 - 0.5 * std::cos (2.0 * pi * k / size)) / 2.0;
        std::fill (input, input + size, 0.0);
        const std::lock_guard<std::mutex> lock (plannerGuard());
        // FFTW_ESTIMATE plans without timing trial runs: the same plan on every run and machine
        // load, and quick to make.
        plan = fftw_plan_dft_r2c_1d (size, input, output, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }

    ~Transform()
    {
        {
            const std::lock_guard<std::mutex> lock (plannerGuard());
            fftw_destroy_plan (plan);
        }
        fftw_free (output);
        fftw_free (input);
    }

    std::array<double, size> halfWindow {};
    double* input;
    fftw_complex* output;
    fftw_plan plan = nullptr;
};

MeterSpectrum::MeterSpectrum()
    : transform (std::make_unique<Transform>())
{
    design (48000.0);
}

MeterSpectrum::~MeterSpectrum() = default;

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
    auto& t = *transform;
    for (int k = 0; k < size; ++k)
        t.input[k] = ((double) left[k] + (double) right[k]) * t.halfWindow[(size_t) k];

    fftw_execute (t.plan);

    // Narrow low bands share their single bin with their neighbours and reuse its level.
    const fftw_complex* bins = t.output;
    int previousFirst = -2, previousLast = -2;
    float previousLevel = floorDb;
    for (int b = 0; b < numBands; ++b)
    {
        const int first = firstBin[(size_t) b];
        const int last = lastBin[(size_t) b];
        if (first == previousFirst && last == previousLast)
        {
            levelsDb[(size_t) b] = previousLevel;
            continue;
        }

        // The largest squared magnitude first: the root of the largest is the largest root.
        double largest = 0.0;
        if (first >= 0)
            for (int m = first; m <= last; ++m)
                largest = std::max (largest, bins[m][0] * bins[m][0] + bins[m][1] * bins[m][1]);

        float level = floorDb;
        if (largest >= ceilingPower)
            level = 0.0f;
        else if (largest > floorPower)
            level = (float) std::clamp (dbPerOctaveOfPower * std::log2 (largest) + dbOfScale, (double) floorDb, 0.0);

        levelsDb[(size_t) b] = level;
        previousFirst = first;
        previousLast = last;
        previousLevel = level;
    }
}
