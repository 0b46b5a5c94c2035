/*
 * Sets up the segments that advance() and advanceInto() step through. Each start stores a stage,
 * aim, threshold and per-sample factor, so the exponential is computed once a segment. The attack
 * leads into the decay by itself.
 */
#include "processor/engine/modulation/Envelope.h"

#include <cmath>

namespace velkhorn::engine
{

namespace
{
constexpr double attackAim = 1.2;
constexpr double decayUndershoot = 0.2;
constexpr double releaseAim = -0.2;
} // namespace

double Envelope::segmentCoefficient (double from, double aim, double to, double milliseconds) const noexcept
{
    const double samples = milliseconds * 0.001 * sampleRate;
    // Negated so that a NaN length is caught too. A factor of 0 puts the next sample on the aim,
    // past the threshold, which ends the segment.
    if (! (samples >= 1.0) || std::abs (from - aim) < 1.0e-12)
        return 0.0;
    // An attack from 0 over 48 samples: (1 - 1.2) / (0 - 1.2) = 1/6, whose 48th root is about
    // 0.963.
    return std::exp (std::log ((to - aim) / (from - aim)) / samples);
}

void Envelope::startAttack() noexcept
{
    stage = EnvelopeStage::attack;
    target = attackAim;
    threshold = attackEnd;
    coefficient = segmentCoefficient (level, attackAim, attackEnd, attackMs);
}

void Envelope::restartAttack() noexcept
{
    level = 0.0;
    startAttack();
}

void Envelope::startDecay() noexcept
{
    stage = EnvelopeStage::decay;
    target = sustain - decayUndershoot;
    threshold = sustain;
    // Measured from attackEnd because advance() sets the level there just before this call.
    coefficient = segmentCoefficient (attackEnd, target, sustain, decayMs);
}

void Envelope::startRelease() noexcept
{
    // A release already under way keeps its course: a second note-off, an all-notes-off or a
    // pedal release must not stretch it.
    if (stage == EnvelopeStage::idle || stage == EnvelopeStage::release)
        return;
    stage = EnvelopeStage::release;
    target = releaseAim;
    threshold = releaseEnd;
    coefficient = segmentCoefficient (level, releaseAim, releaseEnd, releaseMs);
}

void Envelope::clear() noexcept
{
    stage = EnvelopeStage::idle;
    level = 0.0;
}

} // namespace velkhorn::engine
