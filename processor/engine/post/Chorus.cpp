#include "processor/engine/post/Chorus.h"

#include "processor/engine/blocks/EngineFormulas.h"
#include "processor/engine/kernels/EngineKernels.h"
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

/** The same four taps through the quick reads, side by side in the kernels' registers: left at
    dSin and dCos, then right's two taps (each channel's from its own line in stereo). */
void readTapsQuick (const EngineKernels& kernels, const std::vector<double>& lineLeft, int indexLeft,
                    const std::vector<double>& lineRight, int indexRight, bool stereo, double base, double dSin,
                    double dCos, double& wetLeft, double& wetRight) noexcept
{
    const std::vector<double>* const lines[delayTapCount] { &lineLeft, stereo ? &lineLeft : &lineRight,
                                                            stereo ? &lineRight : &lineLeft, &lineRight };
    const int positions[delayTapCount] { indexLeft, stereo ? indexLeft : indexRight, stereo ? indexRight : indexLeft,
                                         indexRight };
    const double delays[delayTapCount] { dSin, dCos, stereo ? 2.0 * base - dSin : dCos, stereo ? 2.0 * base - dCos : dSin };

    double wrapped[delayTapCount][6], fractions[delayTapCount] {}, reads[delayTapCount];
    const double* samples[delayTapCount];
    bool quick = true;
    for (int j = 0; j < delayTapCount; ++j)
    {
        samples[j] = quickTapSamples (*lines[j], positions[j], delays[j], wrapped[j], fractions[j]);
        quick = quick && samples[j] != nullptr;
    }
    if (quick)
        kernels.readDelayTaps (samples, fractions, reads);
    else
        for (int j = 0; j < delayTapCount; ++j)
            reads[j] = readDelayLineQuick (*lines[j], positions[j], delays[j]);
    wetLeft = (reads[0] + reads[1]) * 0.5;
    wetRight = (reads[2] + reads[3]) * 0.5;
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
        readTapsQuick (settings.kernels != nullptr ? *settings.kernels : shippedEngineKernels(), lineLeft, indexLeft,
                       lineRight, indexRight, settings.stereo, base, dSin, dCos, wetLeft, wetRight);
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
