#include "processor/engine/post/Chorus.h"

#include "processor/engine/blocks/EngineFormulas.h"
#include "processor/engine/post/DelayLine.h"

#include <cmath>
#include <numbers>

namespace velkhorn::engine
{
namespace
{

/** The two wet signals from the four taps at dSin and dCos (mirrored about 2 base on the right
    line in stereo). */
void readTaps (const std::vector<double>& lineLeft, int indexLeft,
               const std::vector<double>& lineRight, int indexRight, bool stereo,
               double base, double dSin, double dCos, double& wetLeft, double& wetRight) noexcept
{
    if (stereo)
    {
        wetLeft = (readDelayLine (lineLeft, indexLeft, dSin) + readDelayLine (lineLeft, indexLeft, dCos)) * 0.5;
        wetRight = (readDelayLine (lineRight, indexRight, 2.0 * base - dSin) + readDelayLine (lineRight, indexRight, 2.0 * base - dCos)) * 0.5;
    }
    else
    {
        wetLeft = (readDelayLine (lineLeft, indexLeft, dSin) + readDelayLine (lineRight, indexRight, dCos)) * 0.5;
        wetRight = (readDelayLine (lineLeft, indexLeft, dCos) + readDelayLine (lineRight, indexRight, dSin)) * 0.5;
    }
}

/** The same four taps through the quick reads, two at a time. */
void readTapsQuick (const std::vector<double>& lineLeft, int indexLeft,
                    const std::vector<double>& lineRight, int indexRight, bool stereo,
                    double base, double dSin, double dCos, double& wetLeft, double& wetRight) noexcept
{
    double a, b, c, d;
    if (stereo)
    {
        readDelayLineQuickPair (lineLeft, indexLeft, dSin, lineLeft, indexLeft, dCos, a, b);
        readDelayLineQuickPair (lineRight, indexRight, 2.0 * base - dSin, lineRight, indexRight, 2.0 * base - dCos, c, d);
    }
    else
    {
        readDelayLineQuickPair (lineLeft, indexLeft, dSin, lineRight, indexRight, dCos, a, b);
        readDelayLineQuickPair (lineLeft, indexLeft, dCos, lineRight, indexRight, dSin, c, d);
    }
    wetLeft = (a + b) * 0.5;
    wetRight = (c + d) * 0.5;
}
} // namespace

void advanceChorusPhase (double& phase, const ChorusSettings& settings) noexcept
{
    if (settings.sampleRate > 0.0)
        phase += settings.rateHz / settings.sampleRate;
    if (phase >= 1.0)
        phase -= std::floor (phase);
    if (! (phase >= 0.0 && phase < 1.0))
        phase = 0.0;
}

void mixChorus (const std::vector<double>& lineLeft, int indexLeft,
                const std::vector<double>& lineRight, int indexRight,
                double& phase, const ChorusSettings& settings,
                double& left, double& right) noexcept
{
    advanceChorusPhase (phase, settings);
    // The quick forms' sine (the same sweep up to rounding) with the quick reads.
    const double sinP = settings.quickReads ? formulas::sineOfCycle<ScalarMaths> (phase) : std::sin (2.0 * std::numbers::pi * phase);
    const double cosP = settings.quickReads ? formulas::sineOfCycle<ScalarMaths> (phase + 0.25)
                                            : std::cos (2.0 * std::numbers::pi * phase);

    const double base = 0.012 * settings.sampleRate;
    const double swing = 0.006 * settings.sampleRate * settings.depth;
    const double dSin = base + swing * sinP;
    const double dCos = base + swing * cosP;

    double wetLeft, wetRight;
    if (settings.quickReads)
        readTapsQuick (lineLeft, indexLeft, lineRight, indexRight, settings.stereo, base, dSin, dCos, wetLeft, wetRight);
    else
        readTaps (lineLeft, indexLeft, lineRight, indexRight, settings.stereo, base, dSin, dCos, wetLeft, wetRight);

    left += (wetLeft - left) * settings.mix;
    right += (wetRight - right) * settings.mix;
}

double mixWidener (const std::vector<double>& line, int index, double sampleRate,
                   double delayMs, double blend, double right, bool quickRead) noexcept
{
    const double delaySamples = delayMs * 0.001 * sampleRate;
    const double delayed = quickRead ? readDelayLineQuick (line, index, delaySamples) : readDelayLine (line, index, delaySamples);
    return right + (delayed - right) * blend;
}

} // namespace velkhorn::engine
