#pragma once

#include "MeterBiquad.h"
#include "MeterSnapshot.h"
#include "MeterSpectrum.h"
#include "StereoFifo.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** The hand-over between the audio thread and the editor's analysis displays,
    and the thread "Velkhorn meters" that does the analysis.

    The audio thread pushes the main output (analysis FIFO) and the sub path
    with the grind path's mid (scope FIFO), raises the output peak and leaves
    the played note, its fundamental and the filter cutoff. The meter thread
    works in hops of 512 frames: each hop yields a complete MeterSnapshot (a
    128-band spectrum, the stereo correlation below and above a split that
    follows the played note, the per-note loudness list and two triggered scope
    traces) and the BS.1770 momentary loudness over the last 400 ms. Readers
    copy the whole snapshot under the feed's lock, take the peak by an atomic
    exchange and read the loudness.

    The thread starts at low priority in the constructor and is stopped by the
    destructor; it lives as long as the feed, editor or not. */
class MeterFeed final : public juce::Thread
{
public:
    static constexpr int hopSize = 512;
    static constexpr int windowSize = MeterSpectrum::size;
    static constexpr int analysisFifoFrames = 16384;
    static constexpr int scopeFifoFrames = 65536;
    static constexpr int scopeRingSize = 32768;
    /** The scope rings keep the peak of each block of this many positions. */
    static constexpr int scopePeakBlock = 64;

    MeterFeed();
    ~MeterFeed() override;

    // Audio thread: lock-free and allocation-free.

    /** Queues the block's output (left and right; the same channel twice for
        a mono output) for analysis. Frames that do not fit are dropped;
        returns the number queued. */
    int pushOutput (const float* leftSamples, const float* rightSamples, int numFrames) noexcept;

    /** Queues scope frames: sub-path samples and the grind path's mid. A call
        that does not fit entirely counts one overflow and writes what fits;
        returns the number written. */
    int pushScope (const float* subSamples, const float* grindSamples, int numFrames) noexcept;

    /** The sounding note (-1 for none), its fundamental with pitch bend and the filter cutoff. */
    void publishPlayedNote (int note, float noteFundamentalHz, float filterCutoffHz) noexcept;

    /** Raises the output peak to blockPeak; never lowers it. */
    void raisePeak (float blockPeak) noexcept;

    // The processor's preparation.

    /** Stores the rate for the analysis and wakes the thread. A rate that is
        not finite and positive is ignored: the analysis keeps the last one. */
    void setSampleRate (double newSampleRate) noexcept;

    // Readers (the editor).

    /** Copies the last published snapshot whole; returns its publication
        number (0 for the snapshot the feed holds before its first hop). */
    std::uint64_t copySnapshot (MeterSnapshot& destination) const;

    /** How many snapshots have been published so far. A display that remembers
        this when it is made can tell analysis made since from older analysis. */
    std::uint64_t publicationCount() const noexcept { return publications.load (std::memory_order_acquire); }

    /** The largest absolute output sample since the last take; resets it to 0. */
    float takePeak() noexcept;

    /** The latest momentary loudness in LUFS (-100 for silence). */
    float getMomentaryLufs() const noexcept { return momentaryLufs.load (std::memory_order_relaxed); }

    /** Scope pushes that did not fit since the analysis last looked. */
    int pendingScopeOverflows() const noexcept { return scopeOverflows.load (std::memory_order_relaxed); }

    // The analysis itself.

    /** Computes one hop on the calling thread from the given 512 frames of
        the main output (the queued scope frames, the played note and the rate
        are taken from the feed as the thread takes them) and publishes its
        snapshot. Every hop of the meter thread runs through here; anyone else
        may call it only while the thread is stopped. */
    void analyseHop (const float* leftSamples, const float* rightSamples);

    /** Replaces the published snapshot with a complete one, as one copy under
        the lock, and counts the publication. Every hop publishes through here;
        while the thread has nothing to analyse, a caller on another thread may
        publish a snapshot of its own (a test, a benchmark). */
    void publish (const MeterSnapshot& complete);

    /** Analyses the next 512 queued frames of the output, if there are that
        many, then hands them back to the audio thread; false when fewer are
        queued. The meter thread's step; the same rule applies. */
    bool analyseNextHop();

    /** Whether the analysis filters run on AVX registers, four lanes at a time (the default
        where the processor has AVX), or on SSE2 pairs; both give the same numbers. Set only
        while the thread is stopped. */
    void useWideLanes (bool wide) noexcept;

private:
    void run() override;

    /** Redesigns the analysis when the processor's rate differs from the analysed one. */
    void followSampleRate();
    /** Resets every rate-dependent part of the analysis for analysisRate. */
    void designAnalysis();

    void analyseSpectrum();
    /** The split-band correlation and the momentary and per-note loudness: the crossover and
        both K-weightings filter the hop's frames side by side, in one pass. */
    void analyseFiltered();
    /** Places the split by the played note; redesigns the crossover when it has moved. */
    void followSplit();
    /** Finishes the tracked note's row when the held note has changed; returns the held note. */
    int followNote();
    void publishCorrelation();
    void publishLoudness (int note, double momentaryEnergy, double momentaryTailEnergy, double noteEnergy);
    void analyseScope();
    void publishSnapshot();

    StereoFifo analysisFifo { analysisFifoFrames };
    StereoFifo scopeFifo { scopeFifoFrames };
    std::atomic<int> scopeOverflows { 0 };
    // The scope rings, each position stored twice (see analyseScope).
    std::vector<float> subScopeRing;
    std::vector<float> grindScopeRing;
    // The largest absolute sample of each scopePeakBlock positions of the rings.
    std::vector<float> subBlockPeaks;
    std::vector<float> grindBlockPeaks;
    int scopeWritePos = 0;
    int scopeFreeze = 0;
    std::atomic<float> fundamentalHz { 0.0f };
    std::atomic<float> cutoffHz { 0.0f };
    std::atomic<int> heldNote { -1 };
    std::atomic<float> peak { 0.0f };
    juce::CriticalSection lock;
    MeterSnapshot snapshot;
    // Written under the lock together with the snapshot; read without it.
    std::atomic<std::uint64_t> publications { 0 };

    // From here on: the meter thread's own analysis state, except for
    // sampleRate (written by the processor) and momentaryLufs (read by the
    // title readout).
    std::atomic<double> sampleRate { 48000.0 };
    double analysisRate = 48000.0;
    bool wideLanes = false;
    int trackedNote = -1;
    double trackedEnergy = 0.0;
    std::int64_t trackedSamples = 0;
    // Shelf L, high-pass L, shelf R, high-pass R.
    std::array<MeterBiquad, 4> noteWeighting {};
    std::array<MeterBiquad, 4> momentaryWeighting {};
    // The momentary window is the newest windowSamples frames (400 ms): the
    // last windowHops - 1 whole hops and the last tailSamples frames of the
    // hop before them. Each slot keeps a hop's weighted energy and that of its
    // last tailSamples frames.
    std::vector<double> loudnessWindow;
    std::vector<double> loudnessTails;
    int windowHops = 38;
    int windowSamples = 19200;
    int tailSamples = 256;
    int windowIndex = 0;
    int windowCount = 0;
    std::atomic<float> momentaryLufs { -100.0f };
    double crossoverRate = 48000.0;
    double correlationCoeff = 0.0;
    double splitDesignedHz = 0.0;
    // Four stages, each low-pass L, low-pass R, high-pass L, high-pass R.
    std::array<MeterBiquad, 16> crossover {};
    // Running means of lowL lowR, lowL^2, lowR^2, highL highR, highL^2, highR^2.
    std::array<double, 6> bandMeans {};
    std::array<float, MeterSnapshot::historySize> lowHistoryRing {};
    std::array<float, MeterSnapshot::historySize> highHistoryRing {};
    int historyWrite = 0;
    int historyCount = 0;
    int historyStride = 2;
    int historyCounter = 0;
    float historyMinLow = 1.0f;
    float historyMinHigh = 1.0f;
    std::array<NoteLoudnessEntry, MeterSnapshot::maxNotes> finishedNotes {};
    int finishedCount = 0;
    std::array<float, MeterSpectrum::numBands> bandLevels {};

    // Working storage of the hops: the newest 2048 frames of the output, the
    // frames of the hop being read from the FIFO, the transform and the
    // snapshot under construction.
    std::vector<float> leftWindow;
    std::vector<float> rightWindow;
    std::vector<float> hopLeft;
    std::vector<float> hopRight;
    MeterSpectrum spectrum;
    std::array<float, MeterSpectrum::numBands> spectrumLevels {};
    MeterSnapshot building;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterFeed)
};
