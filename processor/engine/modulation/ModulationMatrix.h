#pragma once

#include "processor/engine/blocks/EngineFormulas.h"

#include <algorithm>

#include <cmath>
#include <limits>

namespace velkhorn::engine
{

/** The 3 x 4 modulation matrix. Sources: the LFO (-1..1), the modulation
    envelope (0..1) and the mod wheel (0..1); targets: wavetable position,
    cutoff, resonance and shaper drive. Depths add linearly and each target is
    clamped only after the sum:
      cutoff note = base + keytracked note + sum, within [t - 12, t + 60] of the
                    keytracked note t = k x pitch + (1 - k) x 36, then in Hz
                    within [min(10, 0.45 fs), 0.45 fs];
      position in 0..1, resonance in 0..1, drive in 0..36 dB (depths are
      fractions of 36 dB).
    The offsets say how far modulation moved each target (for the editor's
    rings): position and resonance in their own units, cutoff in semitones
    within the control's range -12..60, drive in fractions of 36 dB. */
struct ModulationSources
{
    double lfo = 0.0;
    double envelope = 0.0;
    double wheel = 0.0;
};

/** Index of a depth in the twelve: source x 4 + target. */
enum ModulationSource { lfoSource = 0, envelopeSource = 1, wheelSource = 2 };
enum ModulationTarget { positionTarget = 0, cutoffTarget = 1, resonanceTarget = 2, driveTarget = 3 };
constexpr int modulationDepthCount = 12;

struct ModulationBases
{
    double cutoffSemis = 24.0;    // smoothed cutoff control, semitones above the keytracked note
    double keytrack = 1.0;        // 0..2
    double resonance = 0.2;       // 0..1
    double position = 0.0;        // 0..1
    double driveDb = 12.0;        // 0..36
};

struct ModulationResult
{
    double cutoffNote = 0.0;
    double cutoffHz = 0.0;
    double position = 0.0;
    double resonance = 0.0;
    double driveDb = 0.0;
    double offsets[4] {}; // position, cutoff (semitones), resonance, drive (fraction of 36 dB)
};

/** noteToHz of the last note asked for, computed again only when the note moved: an unmodulated
    cutoff keeps its note from sample to sample. With `quick` the conversion is quickNoteToHz. */
struct NoteToHzCache
{
    double note = std::numeric_limits<double>::quiet_NaN();
    double hz = 0.0;
    bool quick = false;

    double operator() (double n) noexcept
    {
        if (! (n == note))
        {
            note = n;
            hz = quick ? quickNoteToHz (n) : noteToHz (n);
        }
        return hz;
    }
};

/** The matrix's inputs and targets over a sample type T: one sample in a double, or several
    samples side by side in a register (one a lane). */
template <class T>
struct ModulationInputs
{
    T depths[modulationDepthCount];
    T cutoffSemis, keytrack, resonance, position, driveDb; // the bases
    T lfo, envelope, wheel, pitch;
};

template <class T>
struct ModulationTargets
{
    T cutoffNote, cutoffHz, position, resonance, driveDb;
    T offsets[4];
};

namespace formulas
{
/** The matrix of the struct's comment above, over the maths policy M (blocks/EngineFormulas.h);
    hzOfNote turns the clamped cutoff note into Hz. */
template <class M, class HzOfNote>
[[gnu::always_inline]] inline ModulationTargets<typename M::T> modulationTargets (const ModulationInputs<typename M::T>& in,
                                                                                  double sampleRate, HzOfNote&& hzOfNote) noexcept
{
    using T = typename M::T;
    ModulationTargets<T> r;
    const T l = in.lfo, e = in.envelope, w = in.wheel;
    const auto depth = [&in] (int source, int target) { return in.depths[source * 4 + target]; };

    // Each sum is added left to right in one fixed order, so renders repeat bit for bit.
    const T tracked = in.keytrack * in.pitch + (T (1.0) - in.keytrack) * T (36.0);
    const T cutoffNote = in.cutoffSemis + tracked + depth (envelopeSource, cutoffTarget) * e
                       + depth (lfoSource, cutoffTarget) * l + depth (wheelSource, cutoffTarget) * w;
    r.cutoffNote = clampToLow<M> (cutoffNote, tracked - T (12.0), tracked + T (60.0));

    const FrequencyRange range = frequencyRangeAt (sampleRate);
    r.cutoffHz = clampToLow<M> (hzOfNote (r.cutoffNote), T (range.lower), T (range.upper));

    const T position = in.position + depth (wheelSource, positionTarget) * w
                     + depth (envelopeSource, positionTarget) * e + depth (lfoSource, positionTarget) * l;
    r.position = clampToLow<M> (position, T (0.0), T (1.0));
    r.offsets[positionTarget] = r.position - in.position;

    // The offset shown on the cutoff knob stays within the control's own range.
    const T cutoffControl = in.cutoffSemis + depth (lfoSource, cutoffTarget) * l
                          + depth (envelopeSource, cutoffTarget) * e + depth (wheelSource, cutoffTarget) * w;
    r.offsets[cutoffTarget] = clampToLow<M> (cutoffControl, T (-12.0), T (60.0)) - in.cutoffSemis;

    const T resonance = in.resonance + depth (lfoSource, resonanceTarget) * l
                      + depth (envelopeSource, resonanceTarget) * e + depth (wheelSource, resonanceTarget) * w;
    r.resonance = clampToLow<M> (resonance, T (0.0), T (1.0));
    r.offsets[resonanceTarget] = r.resonance - in.resonance;

    const T drive = in.driveDb + T (36.0) * (depth (lfoSource, driveTarget) * l
                                             + depth (envelopeSource, driveTarget) * e
                                             + depth (wheelSource, driveTarget) * w);
    r.driveDb = clampToLow<M> (drive, T (0.0), T (36.0));
    r.offsets[driveTarget] = (r.driveDb - in.driveDb) / T (36.0);
    return r;
}
} // namespace formulas

/** One sample of the matrix; depths holds the twelve smoothed depths. */
ModulationResult applyModulation (const double* depths, const ModulationBases& bases,
                                  const ModulationSources& sources, double pitch, double sampleRate) noexcept;
/** The same, with the cutoff's note-to-Hz conversion kept in `cutoffHzOfNote` between samples. */
ModulationResult applyModulation (const double* depths, const ModulationBases& bases, const ModulationSources& sources,
                                  double pitch, double sampleRate, NoteToHzCache& cutoffHzOfNote) noexcept;

/** Per-sample glide factor that covers 90 % of a step in timeMs; 1 (no glide)
    for a time of 0 or below or a rate that is not above 0. */
double glideCoefficientFor (double timeMs, double sampleRate) noexcept;

/** One glide step toward the target; lands exactly within 1e-5 semitones. */
inline double glideStep (double current, double target, double coefficient) noexcept
{
    const double distance = target - current;
    if (std::abs (distance) > 1e-5)
        return current + coefficient * distance;
    return target;
}

/** Damping of the resonant filter section for a resonance 0..1:
    2 (1 - q)^2 - 0.06 q^8 (self-oscillation near the top). */
double resonanceDamping (double resonance) noexcept;

} // namespace velkhorn::engine
