#include "processor/engine/grind/WavetableReader.h"

#include <algorithm>
#include <cmath>

namespace velkhorn::engine
{
namespace
{
constexpr int mask = WavetableBank::cycleMask;
} // namespace

double lagrangeTableRead (const float* samples, int frameCount, int level,
                          int frameA, int frameB, double frameMix, double phase) noexcept
{
    if (! std::isfinite (phase))
        return 0.0;
    if (phase < 0.0 || phase >= 1.0)
        phase -= std::floor (phase);

    const double p = phase * (double) WavetableBank::cycleLength;
    const int k = (int) p;
    const double u = p - (double) k;

    const double um1 = u - 1.0, um2 = u - 2.0, um3 = u - 3.0, up1 = u + 1.0, up2 = u + 2.0;
    const double w0 = -(up1 * u * um1 * um2 * um3) / 120.0;
    const double w1 = (up2 * u * um1 * um2 * um3) / 24.0;
    const double w2 = -(up2 * up1 * um1 * um2 * um3) / 12.0;
    const double w3 = (up2 * up1 * u * um2 * um3) / 12.0;
    const double w4 = -(up2 * up1 * u * um1 * um3) / 24.0;
    const double w5 = (up2 * up1 * u * um1 * um2) / 120.0;

    const auto readCycle = [&] (int frame)
    {
        const float* c = samples + (level * frameCount + frame) * WavetableBank::cycleLength;
        return w0 * (double) c[(k - 2) & mask] + w1 * (double) c[(k - 1) & mask] + w2 * (double) c[k & mask]
             + w3 * (double) c[(k + 1) & mask] + w4 * (double) c[(k + 2) & mask] + w5 * (double) c[(k + 3) & mask];
    };

    const double a = readCycle (frameA);
    if (frameMix > 0.0)
    {
        const double b = readCycle (frameB);
        return a + (b - a) * frameMix;
    }
    return a;
}

double mipLevelFor (double frequencyHz, double sampleRate) noexcept
{
    if (! (frequencyHz > 0.0))
        return 0.0;
    const double d = std::log2 (1023.0 * frequencyHz / (sampleRate * 0.5)) + 1.0;
    return std::clamp (d, 0.0, (double) (WavetableBank::levelCount - 1));
}

double readBandLimited (const float* samples, int frameCount, int frameA, int frameB, double frameMix,
                        double phase, double frequencyHz, double sampleRate) noexcept
{
    if (! std::isfinite (frequencyHz) || frequencyHz <= 0.0 || ! (sampleRate > 0.0))
        return 0.0;

    const double d = mipLevelFor (frequencyHz, sampleRate);
    const int level = (int) d;
    const double t = d - (double) level;

    double y = lagrangeTableRead (samples, frameCount, level, frameA, frameB, frameMix, phase);
    if (t > 0.0)
    {
        const double y2 = lagrangeTableRead (samples, frameCount, std::min (level, 9) + 1,
                                             frameA, frameB, frameMix, phase);
        y = y + (y2 - y) * t;
    }
    return y;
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
