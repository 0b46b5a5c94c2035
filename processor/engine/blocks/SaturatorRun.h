#pragma once

#include "processor/engine/blocks/LogCoshSaturator.h"

#include <algorithm>

namespace velkhorn::engine
{

/** The steps of one LogCoshSaturator over a run of samples whose inputs are all known before any
    output is needed (the sub's, whose outputs wait 72 samples in their latency ring): each step
    is queued with the settings it saw, and one kernel call (EngineKernels::stepSaturatorRun)
    then takes them all, several a register, to the outputs that many process() calls give.

    While steps are queued, the saturator keeps its gain and its previous input as process()
    leaves them; its previous antiderivative is that of the last queued step, still to be taken,
    unless a setGain() or a clear() since wrote it (then the next step takes it as written).
    A step may also be queued with the phase of a sine as its input (queueSine): the sine is read
    with the run's others, and until then the saturator's previous input waits for it too
    (inputPending), so a setGain() must have the waiting sines read first. */
struct SaturatorRun
{
    static constexpr int capacity = 64;
    // Room past the last step for a register's padding (up to eight lanes).
    static constexpr int padded = capacity + 8;

    int count = 0;
    /** The saturator's previous antiderivative is the last queued step's F, not yet taken. */
    bool pending = false;

    alignas (64) double input[padded] {};
    alignas (64) double before[padded] {};
    alignas (64) double gain[padded] {};
    alignas (64) double normalisation[padded] {};
    alignas (64) double scale[padded] {};
    /** The F of `before` where the step does not follow the previous queued one (chained 0). */
    alignas (64) double integralBefore[padded] {};
    /** The steps come in segments, each from a step that starts anew (the run's first, or the
        first after settled()) up to the next: only a segment's first step keeps its before,
        chained and integralBefore as queued and the saturator's settings in the segment's
        entries; every later step of it starts where the step before ended (before = its
        input, chained), at the same settings, which the kernel fills in (rebuildSegments). */
    int segments = 0;
    bool startsSegment = true;
    int segmentStart[capacity] {};
    double segmentGain[capacity] {};
    double segmentNormalisation[capacity] {};
    double segmentScale[capacity] {};
    /** The outputs of the steps, written by the kernel. */
    alignas (64) double output[padded] {};
    bool chained[capacity] {};
    /** Where each step's output goes once taken (the caller's own numbering). */
    int slot[capacity] {};

    /** Steps from here to `count` take the sine of the cycle at their `phase` as their input,
        still to be read (EngineKernels::stepSaturatorRun reads them several a register first). */
    int sinesFrom = 0;
    /** The saturator's previous input is the sine of the last queued step, still to be read. */
    bool inputPending = false;
    alignas (64) double phase[padded] {};
    /** The step starts from the sine of the step before it, still to be read. */
    bool followsSine[capacity] {};
    /** Where the waiting steps read a band-limited table instead (queueTableRead): its levels of
        one 2048-sample cycle (one frame, mip-major), each step at its own fractional mip level;
        null while the waiting steps read sines. */
    const float* table = nullptr;
    alignas (64) double mipLevel[padded] {};

    /** Queues the saturator's step to u, to be written to `target`; the saturator moves on as
        process() would move it, but for its previous antiderivative. No sine may be waiting
        (the saturator's previous input is this step's start). */
    void queue (LogCoshSaturator& saturator, double u, int target) noexcept
    {
        queueStep (saturator, u, target);
        sinesFrom = count;
        table = nullptr;
    }

    /** Queues a step whose input is sin (2 pi phaseOfCycle), the sine read later with the run's
        others; the saturator's previous input waits for it as well (inputPending). */
    void queueSine (LogCoshSaturator& saturator, double phaseOfCycle, int target) noexcept
    {
        phase[count] = phaseOfCycle;
        followsSine[count] = inputPending;
        queueStep (saturator, 0.0, target);
        inputPending = true;
    }

    /** Queues a step whose input is the table's read at phaseOfCycle (0 <= phase < 1) and the
        fractional mip level `level` (0..10), read later with the run's others, as queueSine
        does with a sine. No sine may be waiting. */
    void queueTableRead (LogCoshSaturator& saturator, const float* levels, double phaseOfCycle, double level,
                         int target) noexcept
    {
        table = levels;
        mipLevel[count] = level;
        queueSine (saturator, phaseOfCycle, target);
    }

    bool sinesWaiting() const noexcept { return sinesFrom < count; }
    /** Waiting steps read a table (queueTableRead), not sines. */
    bool tableReadsWaiting() const noexcept { return sinesWaiting() && table != nullptr; }

    /** After the waiting sines were read into their steps' inputs (from sinesFrom to count):
        each step that follows one starts from it, and a pending previous input of the saturator
        is the last. Only a segment's first step keeps its before (rebuildSegments gives every
        later one the input before it), so only those among the waiting take theirs here. */
    void sinesRead (LogCoshSaturator& saturator) noexcept
    {
        for (int s = segments - 1; s >= 0 && segmentStart[s] >= sinesFrom; --s)
            if (const int j = segmentStart[s]; followsSine[j])
                before[j] = input[j - 1];
        if (inputPending)
            saturator.previousInput = input[count - 1];
        inputPending = false;
        sinesFrom = count;
        table = nullptr;
    }

    /** A setGain() or clear() of the saturator wrote its previous antiderivative (and a clear its
        previous input: the next step starts from there). */
    void settled() noexcept
    {
        pending = false;
        inputPending = false;
        startsSegment = true;
    }

    /** Every step's before, chained, gain, normalisation and scale from its segment, once the
        inputs are all read. */
    void rebuildSegments() noexcept
    {
        for (int s = 0; s < segments; ++s)
        {
            const int from = segmentStart[s], to = s + 1 < segments ? segmentStart[s + 1] : count;
            const double g = segmentGain[s], n = segmentNormalisation[s], c = segmentScale[s];
            for (int j = from; j < to; ++j)
            {
                gain[j] = g;
                normalisation[j] = n;
                scale[j] = c;
            }
            for (int j = from + 1; j < to; ++j)
            {
                before[j] = input[j - 1];
                chained[j] = true;
            }
        }
    }

    /** The steps of `queued` from `first` on, as they would have been queued after a clear() of
        the saturator just before the first of them: that one starts anew from rest (an input and
        an antiderivative of 0, at its segment's settings), the later ones as they were queued.
        The saturator itself goes on from where it stood after `queued`'s last step. */
    void takeStepsFrom (const SaturatorRun& queued, int first) noexcept
    {
        restart();
        if (first >= queued.count)
            return;
        count = queued.count - first;
        for (int j = 0; j < count; ++j)
        {
            const int from = first + j;
            input[j] = queued.input[from];
            before[j] = queued.before[from];
            integralBefore[j] = queued.integralBefore[from];
            chained[j] = queued.chained[from];
            slot[j] = queued.slot[from];
            phase[j] = queued.phase[from];
            followsSine[j] = queued.followsSine[from];
            mipLevel[j] = queued.mipLevel[from];
        }
        before[0] = integralBefore[0] = 0.0;
        chained[0] = followsSine[0] = false;
        // The segment the first step was in starts again at it; the later ones move down.
        int s = 0;
        while (s + 1 < queued.segments && queued.segmentStart[s + 1] <= first)
            ++s;
        for (segments = 0; s < queued.segments; ++s, ++segments)
        {
            segmentStart[segments] = std::max (queued.segmentStart[s] - first, 0);
            segmentGain[segments] = queued.segmentGain[s];
            segmentNormalisation[segments] = queued.segmentNormalisation[s];
            segmentScale[segments] = queued.segmentScale[s];
        }
        sinesFrom = std::max (queued.sinesFrom - first, 0);
        table = queued.table;
        pending = queued.pending;
        inputPending = queued.inputPending;
        startsSegment = queued.startsSegment;
    }

    /** The run's steps were taken: the next run starts empty. */
    void restart() noexcept
    {
        count = 0;
        sinesFrom = 0;
        pending = false;
        inputPending = false;
        table = nullptr;
        segments = 0;
        startsSegment = true;
    }

private:
    void queueStep (LogCoshSaturator& saturator, double u, int target) noexcept
    {
        const int j = count++;
        input[j] = u;
        slot[j] = target;
        if (startsSegment || j == 0)
        {
            if (j == 0)
                segments = 0;
            const int s = segments++;
            segmentStart[s] = j;
            segmentGain[s] = saturator.gain;
            segmentNormalisation[s] = saturator.normalisation;
            segmentScale[s] = saturator.scale;
            before[j] = saturator.previousInput;
            chained[j] = pending;
            integralBefore[j] = saturator.previousAntiderivative;
            startsSegment = false;
        }
        saturator.previousInput = u;
        pending = true;
    }
};

} // namespace velkhorn::engine
