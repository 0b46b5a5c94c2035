#pragma once

#include "processor/engine/blocks/SvfSection.h"

namespace velkhorn::engine
{
/** The cleanup filter's and the tilt's coefficients of each sample of a one-voice run, worked
    out before the run's grind voices are rendered: they follow each sample's pitch, envelopes
    and settings, never its grind output. The post chain steps the cleanup frequency and the
    tilt's note over the run first (a recurrence, one sample after the other), then the
    kernels' computePostRunCoefficients turns every sample's frequencies and note into the
    sections' g and h and the two tilt gains, several samples a register. */
struct PostRunCoefficients
{
    static constexpr int capacity = 64;

    // Each sample's inputs: the high-pass and notch frequencies, the tilt's note and slopes.
    alignas (64) double highPassHz[capacity] {};
    alignas (64) double notchHz[capacity] {};
    alignas (64) double tiltNote[capacity] {};
    alignas (64) double tiltGrindDb[capacity] {};
    alignas (64) double tiltSubDb[capacity] {};

    // What follows from them: g = tan (pi hz / rate) and h = 1 / (g^2 + R g + 1) of each pair,
    // and the grind and sub tilt gains.
    alignas (64) double highPassG[capacity] {};
    alignas (64) double highPassH[capacity] {};
    alignas (64) double notchG[capacity] {};
    alignas (64) double notchH[capacity] {};
    alignas (64) double grindTilt[capacity] {};
    alignas (64) double subTilt[capacity] {};

    double sampleRate = 48000.0;
    double highPassDamping = 1.4142135623730951;
    double notchDamping = 0.5;
    double tiltPivot = 45.0;
    // Which of the outputs the kernel computes (those whose inputs stayed are filled in directly).
    bool cleanup = false;
    bool notch = false;
    bool tilt = false;

    /** Sample i's high-pass or notch coefficients into the stereo pair left, right. */
    void highPassInto (SvfSection& left, SvfSection& right, int i) const noexcept
    {
        take (left, right, highPassG[i], highPassDamping, highPassH[i]);
    }
    void notchInto (SvfSection& left, SvfSection& right, int i) const noexcept
    {
        take (left, right, notchG[i], notchDamping, notchH[i]);
    }

private:
    static void take (SvfSection& left, SvfSection& right, double g, double damping, double h) noexcept
    {
        left.coefficient = right.coefficient = g;
        left.damping = right.damping = damping;
        left.normaliser = right.normaliser = h;
    }
};

/** A several-voice chunk's cleanup and tilt coefficients worked out ahead for a glide of the
    cleanup frequencies and the tilt's note toward targets that held (renderChunkPostChain):
    entry `next` serves the sample whose frequencies, note and slopes are that entry's. */
struct ChunkPostAhead
{
    PostRunCoefficients entries {};
    int next = 0;
    int count = 0;
    /** What the entries glide toward, or with `resting` (and no entries) what the cleanup and
        the tilt rest at: the frequency the cleanup follows (the fundamental, or the fixed one),
        its smoother's target from it, and the pitch the tilt follows. */
    double sourceHz = 0.0, cleanupTarget = 0.0, pitch = 0.0;
    /** The entry whose cleanup coefficients the sections and the engine's cached ones are still
        to take (-1: none), and whether its tilt's are still to be taken from the last entry taken
        (next - 1): within a chunk nothing reads them until a sample without an entry, or the
        chunk's end. */
    int cleanupWaiting = -1;
    bool tiltWaiting = false;
    /** Whether the chunk's sample before found its cleanup and tilt at rest, with nothing to
        work out (their coefficients as the sections and the cache hold them). Forgotten at the
        chunk's end. */
    bool resting = false;

    /** No entries, nothing waiting, nothing at rest. */
    void reset() noexcept
    {
        next = 0;
        count = 0;
        cleanupWaiting = -1;
        tiltWaiting = false;
        resting = false;
    }
};
} // namespace velkhorn::engine
