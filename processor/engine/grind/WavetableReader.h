#pragma once

#include "processor/engine/grind/WavetableBank.h"

namespace velkhorn::engine
{
/** Six-point (fifth-order Lagrange, nodes -2..3) read of one 2048-sample cycle
    of a mip-major table at `phase` (0..1; folded into that range when outside).
    With `frameMix` above 0 the same weights read frame B and the result moves
    from frame A toward it. Indices wrap with & 2047: a read never leaves its
    cycle. A phase that is not finite reads 0. Audio thread; no allocation. */
double lagrangeTableRead (const float* samples, int frameCount, int level,
                          int frameA, int frameB, double frameMix, double phase) noexcept;

/** The fractional mip level for a frequency: log2(1023 f / (rate / 2)) + 1,
    clamped to 0..10, so that level floor(d) has its top harmonic between a
    quarter and half of the rate and level floor(d) + 1 takes over as it nears
    half the rate. 0 for a frequency of 0 or below. */
double mipLevelFor (double frequencyHz, double sampleRate) noexcept;

/** Reads the mip level for `frequencyHz` at `phase` and crossfades toward the
    next level by the fractional part: the band-limited read shared by the
    grind frames and the sub triangle. A frequency that is not finite or not
    above 0 gives silence. */
double readBandLimited (const float* samples, int frameCount, int frameA, int frameB, double frameMix,
                        double phase, double frequencyHz, double sampleRate) noexcept;

/** readBandLimited for a caller whose frequency seldom moves (the sub triangle): the mip level
    is kept while the frequency and the rate stay, so the log2 follows only a change. */
struct KeptMipLevel
{
    double frequencyHz = 0.0;
    double sampleRate = 0.0;
    double level = 0.0;

    double read (const float* samples, int frameCount, int frameA, int frameB, double frameMix, double phase,
                 double frequencyHz, double sampleRate) noexcept;
};

/** Reads the shared bank at a voice's phase and frequency, morphing between
    neighbouring frames by `position` (0 "saw" .. 1 "tri", clamped) and picking
    the band-limited level by the frequency (see readBandLimited). Reads 0 while
    no bank is attached. */
struct WavetableReader
{
    const WavetableBank* bank = nullptr;
    double sampleRate = 48000.0;
    double position = 0.0;

    double read (double phase, double frequencyHz) const noexcept;
};
} // namespace velkhorn::engine
