/*
 * Writes each sample into circular lines and mixes delayed copies back into the signal. In the
 * chorus, a single phase, advanced once per active sample, gives a sine and a cosine that sweep
 * the read points, and the wet signal is then blended with the dry. The widener delays just the
 * right channel by a steady time. Lines, write indices and phase belong to the caller and must
 * persist between calls.
 */
#include "Chorus.h"

#include "DelayLine.h"

#include <cmath>

namespace velkhorn::engine
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

// A sample rate of zero or below leaves the phase where it was.
void advanceChorusPhase (double& phase, const ChorusSettings& settings) noexcept
{
    if (settings.sampleRate > 0.0)
        phase += settings.rateHz / settings.sampleRate;
    if (phase >= 1.0)
        phase -= std::floor (phase);
    // The negated test also catches NaN, which would fail both comparisons and otherwise stay in
    // the phase for good.
    if (! (phase >= 0.0 && phase < 1.0))
        phase = 0.0;
}

void processChorus (std::vector<double>& lineLeft, int& indexLeft,
                    std::vector<double>& lineRight, int& indexRight,
                    double& phase, const ChorusSettings& settings,
                    double& left, double& right) noexcept
{
    // Written even while the chorus is off, so the lines hold recent audio when it comes on.
    writeDelayLine (lineLeft, indexLeft, left);
    writeDelayLine (lineRight, indexRight, right);

    if (! chorusActive (settings))
        return;

    advanceChorusPhase (phase, settings);
    const double sinP = std::sin (twoPi * phase);
    const double cosP = std::cos (twoPi * phase);

    // A 12 ms centre swept by up to 6 ms at depth 1: at 48000 Hz, 576 samples plus or minus 288.
    const double base = 0.012 * settings.sampleRate;
    const double swing = 0.006 * settings.sampleRate * settings.depth;
    const double dSin = base + swing * sinP;
    const double dCos = base + swing * cosP;

    const auto read = settings.quickReads ? readDelayLineQuick : readDelayLine;
    double wetLeft, wetRight;
    if (settings.stereo)
    {
        // 2 * base - dSin equals base - swing * sinP, so the right channel sweeps opposite to the
        // left.
        wetLeft = (read (lineLeft, indexLeft, dSin) + read (lineLeft, indexLeft, dCos)) * 0.5;
        wetRight = (read (lineRight, indexRight, 2.0 * base - dSin) + read (lineRight, indexRight, 2.0 * base - dCos)) * 0.5;
    }
    else
    {
        // Both channels read both lines with the two sweeps exchanged, so each wet side carries
        // left and right input.
        wetLeft = (read (lineLeft, indexLeft, dSin) + read (lineRight, indexRight, dCos)) * 0.5;
        wetRight = (read (lineLeft, indexLeft, dCos) + read (lineRight, indexRight, dSin)) * 0.5;
    }

    left += (wetLeft - left) * settings.mix;
    right += (wetRight - right) * settings.mix;
}

double processWidener (std::vector<double>& line, int& index, double sampleRate,
                       double delayMs, double blend, double right, bool quickRead) noexcept
{
    writeDelayLine (line, index, right);
    if (! (delayMs > 0.0))
        return right;

    const double delaySamples = delayMs * 0.001 * sampleRate;
    const double delayed = quickRead ? readDelayLineQuick (line, index, delaySamples) : readDelayLine (line, index, delaySamples);
    return right + (delayed - right) * blend;
}

} // namespace velkhorn::engine
