#pragma once

namespace velkhorn::engine
{

enum class EnvelopeStage : int
{
    idle = 0,
    attack = 1,
    decay = 2,
    sustain = 3,
    release = 4
};

/** Exponential ADSR whose segments aim past their end points so that each ends exactly on time.

    Per sample: level = (level - aim) * c + aim, with c = exp(ln((end - aim) / (start - aim)) / n)
    and n = time * fs samples, so the level lands on the end point after n samples from any start.
    Aims: attack 1.2 (ends at 1), decay sustain - 0.2 (ends at sustain), release -0.2 (ends at 0).
    A segment shorter than one sample is instant. Times set while a segment runs apply from the
    next segment start; the sustain level from the next decay. Audio thread only. */
struct Envelope
{
    double sampleRate = 48000.0;
    double attackMs = 1.0;
    double decayMs = 120.0;
    double sustain = 0.0;
    double releaseMs = 80.0;
    EnvelopeStage stage = EnvelopeStage::idle;
    double level = 0.0;
    double coefficient = 0.0;
    double target = 0.0;
    double threshold = 0.0;

    /** One sample; returns the new level. Defined below, so that the engine inlines it. */
    double advance() noexcept;
    /** `count` samples of advance(), their levels into `levels`: a decay or release stepped in
        one tight loop, a sustain or an idle envelope copied through. */
    void advanceInto (double* levels, int count) noexcept;

    /** Attack from the current level. */
    void startAttack() noexcept;
    /** Attack from level 0. */
    void restartAttack() noexcept;
    /** Release from the current level; an idle or already releasing envelope is left as it is. */
    void startRelease() noexcept;

    /** Idle at level 0 (preparation and engine reset). */
    void clear() noexcept;

    bool isIdle() const noexcept { return stage == EnvelopeStage::idle; }

    /** Per-sample factor of the distance to the aim that takes `from` to `to` in `milliseconds`. */
    double segmentCoefficient (double from, double aim, double to, double milliseconds) const noexcept;

    /** Where the attack and the release end. */
    static constexpr double attackEnd = 1.0;
    static constexpr double releaseEnd = 0.0;

private:
    void startDecay() noexcept;
};

inline double Envelope::advance() noexcept
{
    switch (stage)
    {
        case EnvelopeStage::idle:
            return 0.0;

        case EnvelopeStage::attack:
            level = (level - target) * coefficient + target;
            if (level >= threshold)
            {
                level = attackEnd;
                startDecay();
                return attackEnd;
            }
            return level;

        case EnvelopeStage::decay:
            level = (level - target) * coefficient + target;
            if (level <= threshold)
            {
                level = sustain;
                stage = EnvelopeStage::sustain;
            }
            return level;

        case EnvelopeStage::sustain:
            return level;

        case EnvelopeStage::release:
            level = (level - target) * coefficient + target;
            if (level <= releaseEnd)
            {
                level = 0.0;
                stage = EnvelopeStage::idle;
                return 0.0;
            }
            return level;
    }
    return 0.0;
}

inline void Envelope::advanceInto (double* levels, int count) noexcept
{
    int j = 0;
    while (j < count)
    {
        if (stage == EnvelopeStage::sustain || stage == EnvelopeStage::idle)
        {
            // Neither moves: each sample gives the same level (0 while idle).
            const double held = stage == EnvelopeStage::sustain ? level : 0.0;
            for (; j < count; ++j)
                levels[j] = held;
            return;
        }
        if (stage == EnvelopeStage::decay || stage == EnvelopeStage::release)
        {
            const bool decaying = stage == EnvelopeStage::decay;
            const double aim = target, c = coefficient, end = decaying ? threshold : releaseEnd;
            double l = level;
            for (; j < count; ++j)
            {
                l = (l - aim) * c + aim;
                if (l <= end)
                    break;
                levels[j] = l;
            }
            level = l;
            if (j == count)
                return;
            // The segment ends at this sample: advance() lands it.
            level = decaying ? sustain : 0.0;
            stage = decaying ? EnvelopeStage::sustain : EnvelopeStage::idle;
            levels[j++] = level;
            continue;
        }
        levels[j++] = advance();
    }
}

} // namespace velkhorn::engine
