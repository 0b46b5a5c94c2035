#pragma once

#include "processor/engine/modulation/ModulationMatrix.h"

namespace velkhorn::engine
{
/** The modulation of a run of samples (a one-voice run, or a chunk of several voices' samples),
    all at once: nothing the matrix gives feeds back into the sources (the LFO, the modulation
    envelope, the wheel) or the pitch, so the engine fills each sample's inputs at the run's
    first sample, the kernel (EngineKernels::modulateRun) turns them into every sample's targets
    several samples a register, and each sample then takes its own. While the smoothed values
    are held, the bases and depths are those of the first sample, in column 0 of their rows.
    Fixed capacity, no allocation. */
struct alignas (64) ModulationRun
{
    static constexpr int capacity = 64;
    /** Room for the lanes of a whole register past the last sample. */
    static constexpr int padded = capacity + 8;

    /** The input rows: the twelve depths (source x 4 + target), the five bases, the sources and
        the pitch. */
    enum Row
    {
        cutoffSemisRow = modulationDepthCount,
        keytrackRow,
        resonanceRow,
        positionRow,
        driveRow,
        lfoRow,
        envelopeRow,
        wheelRow,
        pitchRow,
        rowCount
    };

    alignas (64) double in[rowCount][padded];
    // Each sample's targets.
    alignas (64) double cutoffHz[padded];
    alignas (64) double position[padded];
    alignas (64) double resonance[padded];
    alignas (64) double driveDb[padded];
    // The voice filter's terms of each sample's targets (for updateLaneCutoff in the lanes, which
    // takes them where the lanes' resonant damping is the one they were found with): the cutoff
    // limited for the base rate, the damping of the resonance, g and the two sections'
    // normalisers.
    double cutoffBaseRate = 48000.0;
    double prewarpScale = 0.0;
    alignas (64) double limitedHz[padded];
    alignas (64) double damping[padded];
    alignas (64) double g[padded];
    alignas (64) double resonantNormaliser[padded];
    alignas (64) double butterworthNormaliser[padded];
    // The last sample's clamped cutoff note and offsets.
    double lastCutoffNote = 0.0;
    double lastOffsets[4] {};

    int count = 0;   // samples in the run
    int next = 0;    // the next sample to take its targets
    bool held = true;
};
} // namespace velkhorn::engine
