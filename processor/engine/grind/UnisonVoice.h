#pragma once

#include "processor/engine/grind/Oversampler.h"

#include <array>
#include <cstdint>

namespace velkhorn::engine
{
/** A voice's phase increment a sample at its frequency and rate, for a double or a register of
    voices side by side: what its step at each sample finds, and its preparation for a new rate. */
template <class T>
inline T voiceIncrement (T frequencyHz, T sampleRate) noexcept
{
    return frequencyHz / sampleRate;
}

/** One grind unison voice: its own detuned oscillator phase (voice 0 follows
    the main phase instead), its 4x oversampled filter and shaper, and its
    equal-power pan gains. `dropPhase` is this voice's share of the grind drop,
    accumulated at its own detuned rate, so the transient stays continuous
    however often it wraps. */
struct UnisonVoice
{
    double sampleRate = 48000.0;
    double frequencyHz = 0.0;
    double increment = 0.0;
    double phase = 0.0;
    std::int64_t cycles = 0;
    Oversampler oversampler;
    double filterBaseRate = 48000.0;
    double cutoffHz = 1000.0;
    double detuneRatio = 1.0;
    double gainLeft = 1.0;
    double gainRight = 1.0;
    double dropPhase = 0.0;

    /** Preparation for base rate fs: rates, increment, both half-band designs,
        the filter's 4x rate and limited cutoff; clears every processing state. The increment
        is that of the frequency held, to the bit as a step at fs would find it, so that the
        grind lanes' kept steps (which take it from here) need not be told of the new rate. */
    void prepare (double baseRate) noexcept
    {
        sampleRate = baseRate;
        increment = voiceIncrement (frequencyHz, baseRate);
        filterBaseRate = baseRate;
        cutoffHz = limitVoiceCutoff (cutoffHz, baseRate);
        oversampler.filter.cutoffHz = cutoffHz;
        oversampler.prepare (baseRate);
    }

    /** Oversampler rings, filter integrators and drive memory, shaper memory to 0. */
    void clearProcessing() noexcept { oversampler.clear(); }
};

constexpr int maxUnisonVoices = 7;
using UnisonVoices = std::array<UnisonVoice, maxUnisonVoices>;

/** The note-start phases of voices 1..6 when more than one voice sounds:
    frac(0.618 k), spread so that the voices do not start in step. */
inline constexpr std::array<double, maxUnisonVoices - 1> unisonStartPhases { 0.618, 0.236, 0.854, 0.472, 0.09, 0.708 };

/** Detune ratios and pan gains of all seven voices for `count` sounding voices
    (clamped 1..7), detune in cents and spread 0..1: voice k sits at the slot
    s = 0, -1, +1, -2, +2, -3, +3 scaled to o = s / (count div 2) within -1..1,
    ratio 2^(detune o / 1200), pan p = o spread, gains sqrt((1 -+ p) / 2).
    Returns the common level 1 / sqrt(count), which keeps the summed power of
    uncorrelated voices steady as the count changes. */
double layoutUnison (UnisonVoices& voices, int count, double detuneCents, double spread) noexcept;
} // namespace velkhorn::engine
