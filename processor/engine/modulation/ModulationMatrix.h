#pragma once

#include "processor/engine/blocks/EngineFormulas.h"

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

/** 440 x 2^((note - 69) / 12). */
double noteToHz (double note) noexcept;

/** noteToHz through quickExp2 (the same frequency up to rounding). */
inline double quickNoteToHz (double note) noexcept
{
    return 440.0 * quickExp2 ((note - 69.0) / 12.0);
}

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
