#pragma once

#include <array>
#include <memory>

/** The meters' spectrum: 128 log-spaced bands from one 2048-point transform.

    The mid (L + R) / 2 of the newest 2048 frames is windowed by a periodic
    Hann window and transformed (forward, unscaled, in double, by FFTW's
    real-input transform, planned once at construction). A bin's level
    is 2 |X[m]| / 2048, so a full-scale sine on a bin centre reads 0.5
    (-6.02 dB); a band takes the largest bin from floor(lo / binHz) to
    floor(hi / binHz), at least bin 1 and at most bin 1023, and a band that
    starts above bin 1023 reads silence. Levels are in dB, limited to -100..0.
    Construction and destruction plan and free the transform (any thread, one
    at a time by the planner's own guard); measure() runs on one thread and
    allocates nothing. */
class MeterSpectrum
{
public:
    static constexpr int size = 2048;
    static constexpr int numBands = 128;
    static constexpr float floorDb = -100.0f;

    MeterSpectrum();
    ~MeterSpectrum();
    MeterSpectrum (const MeterSpectrum&) = delete;
    MeterSpectrum& operator= (const MeterSpectrum&) = delete;

    /** Lays the bands from 20 Hz to min(rate / 2, 20 kHz) out over the bins. */
    void design (double sampleRate);

    /** The band levels of the newest 2048 frames of both channels. */
    void measure (const float* left, const float* right, std::array<float, numBands>& levelsDb);

private:
    struct Transform;
    std::unique_ptr<Transform> transform;
    // Bin range of each band; a band with firstBin < 0 lies above the transform's range.
    std::array<int, numBands> firstBin {};
    std::array<int, numBands> lastBin {};
};
