#pragma once

#include "processor/engine/grind/UnisonVoice.h"
#include "processor/engine/grind/WavetableReader.h"

#include <cmath>
#include <cstdint>

namespace velkhorn::engine
{
/** The grind path's per-sample voice work on the seven unison voices, apart
    from the engine record so the voices can be rendered and measured alone.

    Every voice reads the shared bank at its own phase (voice 0 at the main
    phase, locked to the sub) plus its share of the drop, runs its filter and
    shaper at 4x and adds its panned output to the pair. The settings functions
    reach all seven voices, the silent ones included, so voices that join later
    start with current values. Audio thread; no allocation. */
struct GrindPair
{
    double left = 0.0;
    double right = 0.0;
};

/** Where one voice reads the table this sample. Voice 0 reads at the main phase and f0
    (locked to the sub); a detuned voice first advances its own phase by f0 x its detune
    ratio. Each then adds its own drop phase. */
struct VoiceRead
{
    double phase = 0.0;
    double frequencyHz = 0.0;
};
/** x - floor (x). Phases are positive: there the whole part is x truncated (two conversions),
    without the library floor's handling of negative and huge values, which SSE2 inlines. */
inline double fractionalPart (double x) noexcept
{
    if (x > 0.0 && x < 4503599627370496.0) // 2^52
        return x - (double) (std::int64_t) x;
    return x - std::floor (x);
}

/** A detuned voice's step: its frequency and increment at f0, and its phase advanced by it
    (before any wrap), for a double or a register of voices side by side. */
template <class T>
struct DetunedStep
{
    T frequencyHz;
    T increment;
    T phase;
};

template <class T>
inline DetunedStep<T> stepDetunedVoice (T fundamentalHz, T detuneRatio, T sampleRate, T phase) noexcept
{
    const T frequencyHz = fundamentalHz * detuneRatio;
    const T increment = voiceIncrement (frequencyHz, sampleRate);
    return { frequencyHz, increment, phase + increment };
}

/** Inline: both renderers call it for every voice and sample. */
inline VoiceRead advanceVoiceRead (UnisonVoice& v, int index, double mainPhase, double fundamentalHz) noexcept
{
    VoiceRead read { mainPhase, fundamentalHz };
    if (index > 0)
    {
        const auto step = stepDetunedVoice (fundamentalHz, v.detuneRatio, v.sampleRate, v.phase);
        v.frequencyHz = step.frequencyHz;
        v.increment = step.increment;
        v.phase = step.phase;
        if (v.phase >= 1.0 || v.phase < 0.0)
        {
            const double whole = std::floor (v.phase);
            v.phase -= whole;
            v.cycles += (std::int64_t) whole;
        }
        read = { v.phase, v.frequencyHz };
    }
    if (v.dropPhase > 0.0)
        read.phase = fractionalPart (read.phase + v.dropPhase);
    return read;
}

/** One sample of the grind drop. While depth and envelope are above 0 the
    pitch ratio is 2^(depth x envelope / 12); the excess (ratio - 1) f0 / rate
    advances the common drop phase and, scaled by each voice's detune ratio,
    each voice's own drop phase (kept per voice so a wrap never moves a
    detuned voice); the envelope then decays, reaching 0 below 0.0001.
    Returns the ratio (1 when no drop is running). */
double stepGrindDrop (UnisonVoices& voices, double& dropEnvelope, double& dropPhase,
                      double dropSemitones, double dropCoefficient,
                      double fundamentalHz, double sampleRate) noexcept;

/** stepGrindDrop where a drop is running, checked inline: most samples have none. */
inline double advanceGrindDrop (UnisonVoices& voices, double& dropEnvelope, double& dropPhase,
                                double dropSemitones, double dropCoefficient,
                                double fundamentalHz, double sampleRate) noexcept
{
    if (! (dropSemitones > 0.0 && dropEnvelope > 0.0))
        return 1.0;
    return stepGrindDrop (voices, dropEnvelope, dropPhase, dropSemitones, dropCoefficient, fundamentalHz, sampleRate);
}

/** Restarts every voice's drop phase at 0 (a note from silence). */
void resetDropPhases (UnisonVoices& voices) noexcept;

/** Every voice's processing state back to freshly reset (a silent path). */
void clearVoiceProcessing (UnisonVoices& voices) noexcept;
} // namespace velkhorn::engine
