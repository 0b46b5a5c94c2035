#include "processor/engine/grind/WavetableReader.h"

#include "processor/engine/blocks/EngineFormulas.h"

#include <algorithm>
#include <cmath>

namespace velkhorn::engine
{
namespace
{
constexpr int mask = WavetableBank::cycleMask;
} // namespace

namespace
{
/** Where a phase reads a cycle: the first of its six samples and their fifth-order Lagrange
    weights (nodes -2..3), the same for every level and frame read at that phase. */
struct LagrangeTaps
{
    int k = 0;
    double w[6] {};
};

/** The taps at `phase` (folded into 0..1 when outside); false where it is not finite. Inlined
    into both reads: the sub's triangle takes one every sample. */
[[gnu::always_inline]] inline bool tapsAt (double phase, LagrangeTaps& taps) noexcept
{
    if (! std::isfinite (phase))
        return false;
    if (phase < 0.0 || phase >= 1.0)
        phase -= std::floor (phase);

    const double p = phase * (double) WavetableBank::cycleLength;
    const int k = (int) p;
    const double u = p - (double) k;

    taps.k = k;
    formulas::lagrangeSixWeights<ScalarMaths> (u, taps.w);
    return true;
}

/** One level's read at the taps: frame A, moved toward frame B by frameMix above 0. */
double readLevel (const float* samples, int frameCount, int level, int frameA, int frameB, double frameMix,
                  const LagrangeTaps& taps) noexcept
{
    const int k = taps.k;
    const auto& w = taps.w;
    const auto readCycle = [&] (int frame)
    {
        const float* c = samples + (level * frameCount + frame) * WavetableBank::cycleLength;
        return w[0] * (double) c[(k - 2) & mask] + w[1] * (double) c[(k - 1) & mask] + w[2] * (double) c[k & mask]
             + w[3] * (double) c[(k + 1) & mask] + w[4] * (double) c[(k + 2) & mask] + w[5] * (double) c[(k + 3) & mask];
    };

    const double a = readCycle (frameA);
    if (frameMix > 0.0)
    {
        const double b = readCycle (frameB);
        return a + (b - a) * frameMix;
    }
    return a;
}
} // namespace

double lagrangeTableRead (const float* samples, int frameCount, int level,
                          int frameA, int frameB, double frameMix, double phase) noexcept
{
    LagrangeTaps taps;
    if (! tapsAt (phase, taps))
        return 0.0;
    return readLevel (samples, frameCount, level, frameA, frameB, frameMix, taps);
}

double mipLevelFor (double frequencyHz, double sampleRate) noexcept
{
    if (! (frequencyHz > 0.0))
        return 0.0;
    const double d = std::log2 (1023.0 * frequencyHz / (sampleRate * 0.5)) + 1.0;
    return std::clamp (d, 0.0, (double) (WavetableBank::levelCount - 1));
}

namespace
{
/** Whether a frequency reads at a rate; any other gives silence. */
bool reads (double frequencyHz, double sampleRate) noexcept
{
    return std::isfinite (frequencyHz) && frequencyHz > 0.0 && sampleRate > 0.0;
}

double readAtLevel (const float* samples, int frameCount, int frameA, int frameB, double frameMix, double phase,
                    double mipLevel) noexcept
{
    const int level = (int) mipLevel;
    const double t = mipLevel - (double) level;

    // Both levels read at the same phase: one set of taps.
    LagrangeTaps taps;
    if (! tapsAt (phase, taps))
        return 0.0;
    double y = readLevel (samples, frameCount, level, frameA, frameB, frameMix, taps);
    if (t > 0.0)
    {
        const double y2 = readLevel (samples, frameCount, std::min (level, 9) + 1, frameA, frameB, frameMix, taps);
        y = y + (y2 - y) * t;
    }
    return y;
}
} // namespace

double readBandLimited (const float* samples, int frameCount, int frameA, int frameB, double frameMix,
                        double phase, double frequencyHz, double sampleRate) noexcept
{
    if (! reads (frequencyHz, sampleRate))
        return 0.0;
    return readAtLevel (samples, frameCount, frameA, frameB, frameMix, phase, mipLevelFor (frequencyHz, sampleRate));
}

double KeptMipLevel::read (const float* samples, int frameCount, int frameA, int frameB, double frameMix, double phase,
                           double hz, double rate) noexcept
{
    if (! reads (hz, rate))
        return 0.0;
    if (hz != frequencyHz || rate != sampleRate)
    {
        frequencyHz = hz;
        sampleRate = rate;
        level = mipLevelFor (hz, rate);
    }
    return readAtLevel (samples, frameCount, frameA, frameB, frameMix, phase, level);
}

double WavetableReader::read (double phase, double frequencyHz) const noexcept
{
    if (bank == nullptr || bank->frameCount <= 0)
        return 0.0;

    const int frames = bank->frameCount;
    const double clampedPosition = std::isfinite (position) ? std::clamp (position, 0.0, 1.0) : 0.0;
    const double e = (double) (frames - 1) * clampedPosition;
    const int frameA = (int) e;
    const int frameB = std::min (frames - 1, frameA + 1);
    return readBandLimited (bank->samples.data(), frames, frameA, frameB, e - (double) frameA,
                            phase, frequencyHz, sampleRate);
}
} // namespace velkhorn::engine
