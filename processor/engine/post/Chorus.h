#pragma once

#include "processor/engine/post/DelayLine.h"

#include <vector>

namespace velkhorn::engine
{
struct EngineKernels;

/** The chorus's sweep worked out ahead: the phases the next samples reach, each from the one
    before as advanceChorusPhase moves it at rateHz and sampleRate, with their sines and cosines
    (several a register). A sample whose phase is entry `next`'s takes that entry's; any other
    starts the entries afresh from its own phase. */
struct ChorusSweepAhead
{
    static constexpr int capacity = 32;
    double phases[capacity] {};
    double sines[capacity] {};
    double cosines[capacity] {};
    double rateHz = 0.0, sampleRate = 0.0;
    int next = 0;
    int count = 0;
};

/** The chorus's wet pair worked out ahead for the next samples of a chunk, from the sweep's
    entries and the quick reads four samples a kernel call (the read points of neighbouring samples
    lie side by side). Entry k holds for the sample that finds the phase before[k] and its lines
    written next at positionsLeft[k] and positionsRight[k], at the depth, rate, sample rate and
    mode the entries were worked out for. With every delay at least capacity + 4 and at most
    length - 8 the writes of those samples never reach what their reads take; whatever else
    writes or clears the lines forgets the entries (count 0). */
struct ChorusReadsAhead
{
    static constexpr int capacity = 16;
    static_assert (capacity % 8 == 0);
    double before[capacity] {};
    double phases[capacity] {};
    double wetLeft[capacity] {};
    double wetRight[capacity] {};
    int positionsLeft[capacity] {};
    int positionsRight[capacity] {};
    const double* left = nullptr;
    const double* right = nullptr;
    int lengthLeft = 0, lengthRight = 0;
    double depth = 0.0, rateHz = 0.0, sampleRate = 0.0;
    bool stereo = false;
    int next = 0;
    int count = 0;

    /** The next entry, where it is the one for a sample that finds this phase, these lines
        written next at these positions and these settings (and the entry taken), else -1 (and
        none left). */
    int take (const double* lineLeft, int lengthLeftNow, int indexLeft, const double* lineRight, int lengthRightNow,
              int indexRight, double phase, double depthNow, double rateNow, double sampleRateNow,
              bool stereoNow) noexcept
    {
        const int k = next;
        if (k < count && phase == before[k] && indexLeft == positionsLeft[k] && indexRight == positionsRight[k]
            && depthNow == depth && rateNow == rateHz && sampleRateNow == sampleRate && stereoNow == stereo
            && lineLeft == left && lineRight == right && lengthLeftNow == lengthLeft && lengthRightNow == lengthRight)
        {
            next = k + 1;
            return k;
        }
        count = 0;
        return -1;
    }

    /** The next entry (taken), where its sample is about to write these lines at the positions
        the entry before left them at (so that the writes take them to the entry's), and finds
        its phase and settings; else -1, and nothing changed. Lines that are the same ones have
        the lengths the entries were worked out for: what resizes them forgets the entries. */
    int takeBeforeWrites (const double* lineLeft, int indexLeft, const double* lineRight, int indexRight, double phase,
                          double depthNow, double rateNow, double sampleRateNow, bool stereoNow) noexcept
    {
        const int k = next;
        if (! (k > 0 && k < count && indexLeft == positionsLeft[k - 1] && indexRight == positionsRight[k - 1]
               && stereoNow == stereo && lineLeft == left && lineRight == right && phase == before[k]
               && depthNow == depth && rateNow == rateHz && sampleRateNow == sampleRate))
            return -1;
        next = k + 1;
        return k;
    }
};

/** Two-tap chorus on a stereo pair. Each channel is written into its own line;
    the wet signal is the mean of two taps at 12 ms +- 6 ms x depth, one swept by
    sin(2 pi phase), the other by cos(2 pi phase), with phase advancing at the
    chorus rate. Stereo: each channel chorused from its own line, the right one
    swung the opposite way (delay 24 ms - d), so a mono source gains a side
    signal. Mono: each channel takes one tap from each line, so both channels
    carry the same blend of left and right. Output = dry + (wet - dry) x mix.
    With the chorus off or the mix at 0 the lines are still written and the
    pair passes unchanged. */
struct ChorusSettings
{
    double sampleRate = 48000.0;
    double rateHz = 0.4;
    double depth = 0.5;
    double mix = 0.0;
    bool on = false;
    bool stereo = false;
    // The taps through readDelayLineQuick and the sweep through the quick sine (the same
    // sound up to rounding).
    bool quickReads = false;
    // The kernels that take the quick reads side by side (null: the shipped ones).
    const EngineKernels* kernels = nullptr;
    // With the quick reads, the sweep from the sines worked out ahead (null: one phase at a time).
    ChorusSweepAhead* sweepAhead = nullptr;
    // With the sweep ahead, the wet pairs of the next samples worked out with it (null: one
    // sample at a time). Only where nothing but these samples writes the lines between them.
    ChorusReadsAhead* readsAhead = nullptr;
};

/** The dry pair moved toward the chorus's wet pair by the mix. */
inline void blendChorusWet (double& left, double& right, double wetLeft, double wetRight, double mix) noexcept
{
    left += (wetLeft - left) * mix;
    right += (wetRight - right) * mix;
}

/** True when the chorus changes the signal (and its phase runs). */
inline bool chorusActive (const ChorusSettings& settings) noexcept
{
    return settings.on && settings.mix > 0.0;
}

/** Advances the phase by rate / sample rate, folded below 1. */
void advanceChorusPhase (double& phase, const ChorusSettings& settings) noexcept;

/** The chorus's wet part of one sample, its lines already written with it: the phase on, and
    left and right blended with their taps. */
void mixChorus (const std::vector<double>& lineLeft, int indexLeft,
                const std::vector<double>& lineRight, int indexRight,
                double& phase, const ChorusSettings& settings,
                double& left, double& right) noexcept;

/** One sample of an active chorus from entry k of the pairs worked out ahead, taken where its
    writes follow the entry before's (ChorusReadsAhead::takeBeforeWrites): they land where that
    entry left the lines, and move them on to this entry's positions. */
inline void chorusFromEntry (const ChorusReadsAhead& reads, int k, std::vector<double>& lineLeft, int& indexLeft,
                             std::vector<double>& lineRight, int& indexRight, double& phase, double mix, double& left,
                             double& right) noexcept
{
    lineLeft[(std::size_t) indexLeft] = left;
    lineRight[(std::size_t) indexRight] = right;
    indexLeft = reads.positionsLeft[k];
    indexRight = reads.positionsRight[k];
    phase = reads.phases[k];
    blendChorusWet (left, right, reads.wetLeft[k], reads.wetRight[k], mix);
}

/** One sample through the chorus; left and right are replaced by the output. */
inline void processChorus (std::vector<double>& lineLeft, int& indexLeft,
                           std::vector<double>& lineRight, int& indexRight,
                           double& phase, const ChorusSettings& settings,
                           double& left, double& right) noexcept
{
    auto* const reads = settings.quickReads && settings.sweepAhead != nullptr ? settings.readsAhead : nullptr;
    if (reads != nullptr && chorusActive (settings))
        if (const int k = reads->takeBeforeWrites (lineLeft.data(), indexLeft, lineRight.data(), indexRight, phase,
                                                   settings.depth, settings.rateHz, settings.sampleRate, settings.stereo);
            k >= 0)
        {
            chorusFromEntry (*reads, k, lineLeft, indexLeft, lineRight, indexRight, phase, settings.mix, left, right);
            return;
        }
    // The lines keep the signal while the chorus rests, for when it starts again.
    writeDelayLine (lineLeft, indexLeft, left);
    writeDelayLine (lineRight, indexRight, right);
    if (! chorusActive (settings))
        return;
    if (reads != nullptr)
    {
        // The pair worked out ahead for this sample, where it holds.
        const int k = reads->take (lineLeft.data(), (int) lineLeft.size(), indexLeft, lineRight.data(),
                                   (int) lineRight.size(), indexRight, phase, settings.depth, settings.rateHz,
                                   settings.sampleRate, settings.stereo);
        if (k >= 0)
        {
            phase = reads->phases[k];
            blendChorusWet (left, right, reads->wetLeft[k], reads->wetRight[k], settings.mix);
            return;
        }
    }
    mixChorus (lineLeft, indexLeft, lineRight, indexRight, phase, settings, left, right);
}

/** The widener's quick reads worked out ahead, one kernel call (readDelayRun) for the next
    samples: the reads `delay` samples behind the newest sample of the line at `samples` once its
    write position has reached positions[k]. With the delay within capacity + 4 .. length - 8 the
    writes of those samples never reach what their reads take (the newest read lies at least
    three samples behind the earliest write, k + 3 < capacity + 4), so an entry holds for the
    sample that meets its position and delay; whatever else changes the line forgets them
    (count 0). */
struct DelayReadsAhead
{
    static constexpr int capacity = 16;
    const double* samples = nullptr;
    int length = 0;
    double delay = 0.0;
    int positions[capacity] {};
    double reads[capacity] {};
    int next = 0;
    int count = 0;

    /** The next entry (taken), where its sample is about to write this line at the position the
        entry before left it at (the write takes it to the entry's) and reads it at the entry's
        delay; else -1, and nothing changed. The same line has the length the entries were
        worked out for: what resizes it forgets the entries. */
    int takeBeforeWrite (const double* line, int index, double delaySamples) noexcept
    {
        const int k = next;
        if (k > 0 && k < count && index == positions[k - 1] && delaySamples == delay && line == samples)
        {
            next = k + 1;
            return k;
        }
        return -1;
    }

    /** The next entry's read, where it is the one for the line at this write position and delay
        (and the entry taken), else null. */
    const double* take (const std::vector<double>& line, int index, double delaySamples) noexcept
    {
        if (! (next < count && positions[next] == index && delay == delaySamples && samples == line.data()
               && length == (int) line.size()))
            return nullptr;
        return &reads[next++];
    }
};

/** The widener's delay in samples. */
inline double widenerDelaySamples (double delayMs, double sampleRate) noexcept
{
    return delayMs * 0.001 * sampleRate;
}

/** The widener's blend of `right` with the line (already written with it) delayMs behind. With
    the quick read and `ahead`, the read is taken from the reads worked out ahead (through
    `kernels`, null: the shipped ones). */
double mixWidener (const std::vector<double>& line, int index, double sampleRate,
                   double delayMs, double blend, double right, bool quickRead,
                   const EngineKernels* kernels = nullptr, DelayReadsAhead* ahead = nullptr) noexcept;

/** Haas widener: the right channel delayed by delayMs and blended in; the left
    is never delayed. With the delay at 0 the right channel passes unchanged
    (but is still written into the line). */
inline double processWidener (std::vector<double>& line, int& index, double sampleRate,
                              double delayMs, double blend, double right, bool quickRead = false,
                              const EngineKernels* kernels = nullptr, DelayReadsAhead* ahead = nullptr) noexcept
{
    if (quickRead && ahead != nullptr && delayMs > 0.0)
    {
        // The read worked out ahead for this sample, where its write follows the entry before's.
        const int k = ahead->takeBeforeWrite (line.data(), index, widenerDelaySamples (delayMs, sampleRate));
        if (k >= 0)
        {
            line[(std::size_t) index] = right;
            index = ahead->positions[k];
            return right + (ahead->reads[k] - right) * blend;
        }
    }
    writeDelayLine (line, index, right);
    if (! (delayMs > 0.0))
        return right;
    if (quickRead && ahead != nullptr)
        if (const double* delayed = ahead->take (line, index, widenerDelaySamples (delayMs, sampleRate)))
            return right + (*delayed - right) * blend;
    return mixWidener (line, index, sampleRate, delayMs, blend, right, quickRead, kernels, ahead);
}

} // namespace velkhorn::engine
