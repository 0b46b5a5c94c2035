// The meter thread's analysis: one hop of 512 frames of the main output
// turned into one snapshot. Everything here runs on the meter thread (or on a
// caller while the thread is stopped) and touches only its own state, apart
// from the FIFOs' consumer side and the few single values the audio thread
// leaves.
#include "MeterFeed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace
{
constexpr double loudnessOffset = 0.691; // BS.1770: L = -0.691 + 10 log10(mean power)
constexpr float silentLufs = -100.0f;
constexpr double sqrt2 = 1.4142135623730951;
constexpr int maxDerivedHops = 1 << 14;

/** Four second-order stages whose cascade is an 8th-order Butterworth response:
    Q_k = 1 / (2 cos((2k + 1) pi / 16)). */
constexpr double crossoverQ[4] { 0.5097955791041592, 0.6013448869350453, 0.8999762231364156, 2.5629154477415055 };

/** value rounded to the nearest integer (halves to even), limited to lowest..highest
    before the conversion so that no rate can make the cast overflow. */
int roundedCount (double value, int lowest, int highest) noexcept
{
    if (std::isnan (value))
        return lowest;

    return (int) std::nearbyint (std::clamp (value, (double) lowest, (double) highest));
}

// The four-lane kernels are inlined into their callers only, so no value of 256 bits ever
// crosses a call between code of the two widths (the compiler's note on that ABI, which it
// gives at the end of the file, is turned off for the whole file).
#pragma GCC diagnostic ignored "-Wpsabi"

/** Four doubles side by side, in two forms: Quad, the compiler's vector of four, for code
    compiled for AVX (one 256-bit register), and PairQuad, two SSE2 registers, for the rest. The
    kernels below are written once over either. */
using Quad = double __attribute__ ((vector_size (32)));

struct PairQuad
{
    __m128d low, high;

    [[gnu::always_inline]] friend PairQuad operator+ (PairQuad a, PairQuad b) noexcept { return { _mm_add_pd (a.low, b.low), _mm_add_pd (a.high, b.high) }; }
    [[gnu::always_inline]] friend PairQuad operator- (PairQuad a, PairQuad b) noexcept { return { _mm_sub_pd (a.low, b.low), _mm_sub_pd (a.high, b.high) }; }
    [[gnu::always_inline]] friend PairQuad operator* (PairQuad a, PairQuad b) noexcept { return { _mm_mul_pd (a.low, b.low), _mm_mul_pd (a.high, b.high) }; }
    [[gnu::always_inline]] PairQuad& operator+= (PairQuad b) noexcept { return *this = *this + b; }
};

template <typename Q>
Q quadOf (double w, double x, double y, double z) noexcept;

template <>
[[gnu::always_inline]] inline Quad quadOf<Quad> (double w, double x, double y, double z) noexcept { return Quad { w, x, y, z }; }

template <>
[[gnu::always_inline]] inline PairQuad quadOf<PairQuad> (double w, double x, double y, double z) noexcept { return { _mm_set_pd (x, w), _mm_set_pd (z, y) }; }

/** (x1, x0, x3, x2): each lane's neighbour in its pair. */
[[gnu::always_inline]] inline Quad swapPairs (Quad x) noexcept { return __builtin_shufflevector (x, x, 1, 0, 3, 2); }
[[gnu::always_inline]] inline PairQuad swapPairs (PairQuad x) noexcept { return { _mm_shuffle_pd (x.low, x.low, 1), _mm_shuffle_pd (x.high, x.high, 1) }; }

[[gnu::always_inline]] inline double lane (Quad x, int i) noexcept { return x[i]; }
[[gnu::always_inline]] inline double lane (PairQuad x, int i) noexcept
{
    alignas (16) double lanes[4];
    _mm_store_pd (lanes, x.low);
    _mm_store_pd (lanes + 2, x.high);
    return lanes[i];
}

/** Four MeterBiquads stepped side by side: the same operations in the same order as
    MeterBiquad::process, so the same numbers in either form. */
template <typename Q>
struct BiquadQuad
{
    [[gnu::always_inline]] BiquadQuad (const MeterBiquad& w, const MeterBiquad& x, const MeterBiquad& y, const MeterBiquad& z) noexcept
        : b0 (quadOf<Q> (w.b0, x.b0, y.b0, z.b0)), b1 (quadOf<Q> (w.b1, x.b1, y.b1, z.b1)), b2 (quadOf<Q> (w.b2, x.b2, y.b2, z.b2)),
          a1 (quadOf<Q> (w.a1, x.a1, y.a1, z.a1)), a2 (quadOf<Q> (w.a2, x.a2, y.a2, z.a2)),
          s1 (quadOf<Q> (w.s1, x.s1, y.s1, z.s1)), s2 (quadOf<Q> (w.s2, x.s2, y.s2, z.s2))
    {
    }

    [[gnu::always_inline]] Q process (Q x) noexcept
    {
        const Q y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** The states back into the sections of the lanes that are kept. */
    [[gnu::always_inline]] void store (MeterBiquad* w, MeterBiquad* x, MeterBiquad* y, MeterBiquad* z) const noexcept
    {
        MeterBiquad* const sections[4] { w, x, y, z };
        for (int i = 0; i < 4; ++i)
        {
            if (sections[i] != nullptr)
            {
                sections[i]->s1 = lane (s1, i);
                sections[i]->s2 = lane (s2, i);
            }
        }
    }

    Q b0, b1, b2, a1, a2, s1, s2;
};

/** What the K-weighting of a hop adds up: the momentary energy (sum of yL^2 + yR^2), that of the
    hop's last frames alone, and the sounding note's energy. */
struct WeightedEnergies
{
    double momentary = 0.0;
    double momentaryTail = 0.0;
    double note = 0.0;
};

/** The filtering of a hop's `count` frames, in one pass over them:
    - the correlation's crossover: each channel through the four low-pass and, from the same
      input, the four high-pass sections, one stage of all four cascades (low L, low R, high L,
      high R) at a time, and the six running means of the band products;
    - the K-weighting (shelf, then high-pass, per channel) through the momentary sections and,
      on the other two lanes, the note's (nullptr: no note sounds, and its lanes are left
      unused); frames from tailFrom on also count into the momentary tail energy. */
template <typename Q>
[[gnu::always_inline]] inline WeightedEnergies filterHop (std::array<MeterBiquad, 16>& crossover, std::array<double, 6>& bandMeans, double keepShare,
                                                          std::array<MeterBiquad, 4>& momentary, std::array<MeterBiquad, 4>* note, double noteEnergy,
                                                          const float* left, const float* right, int count, int tailFrom) noexcept
{
    BiquadQuad<Q> stage[4] { { crossover[0], crossover[1], crossover[2], crossover[3] },
                             { crossover[4], crossover[5], crossover[6], crossover[7] },
                             { crossover[8], crossover[9], crossover[10], crossover[11] },
                             { crossover[12], crossover[13], crossover[14], crossover[15] } };
    const Q keep = quadOf<Q> (keepShare, keepShare, keepShare, keepShare);
    const double takeShare = 1.0 - keepShare;
    const Q take = quadOf<Q> (takeShare, takeShare, takeShare, takeShare);
    // Means of (lowL^2, lowR^2, highL^2, highR^2) and of (lowL lowR, lowR lowL, highL highR, highR highL).
    Q squares = quadOf<Q> (bandMeans[1], bandMeans[2], bandMeans[4], bandMeans[5]);
    Q products = quadOf<Q> (bandMeans[0], bandMeans[0], bandMeans[3], bandMeans[3]);

    const auto& n = note != nullptr ? *note : momentary;
    BiquadQuad<Q> shelf { momentary[0], momentary[2], n[0], n[2] };
    BiquadQuad<Q> highPass { momentary[1], momentary[3], n[1], n[3] };
    Q energy = quadOf<Q> (0.0, 0.0, noteEnergy, noteEnergy);
    Q tail = quadOf<Q> (0.0, 0.0, 0.0, 0.0);

    for (int i = 0; i < count; ++i)
    {
        const double l = (double) left[i];
        const double r = (double) right[i];
        const Q frame = quadOf<Q> (l, r, l, r);

        Q y = frame;
        for (auto& section : stage)
            y = section.process (y);
        squares = keep * squares + take * (y * y);
        products = keep * products + take * (y * swapPairs (y));

        const Q weighted = highPass.process (shelf.process (frame));
        const Q weightedSquares = weighted * weighted;
        const Q e = weightedSquares + swapPairs (weightedSquares); // yL^2 + yR^2 of each weighting
        energy += e;
        if (i >= tailFrom)
            tail += e;
    }

    for (int k = 0; k < 4; ++k)
        stage[k].store (&crossover[(size_t) (4 * k)], &crossover[(size_t) (4 * k + 1)], &crossover[(size_t) (4 * k + 2)], &crossover[(size_t) (4 * k + 3)]);
    bandMeans = { lane (products, 0), lane (squares, 0), lane (squares, 1), lane (products, 2), lane (squares, 2), lane (squares, 3) };

    const bool held = note != nullptr;
    shelf.store (&momentary[0], &momentary[2], held ? &(*note)[0] : nullptr, held ? &(*note)[2] : nullptr);
    highPass.store (&momentary[1], &momentary[3], held ? &(*note)[1] : nullptr, held ? &(*note)[3] : nullptr);
    return { lane (energy, 0), lane (tail, 0), lane (energy, 2) };
}

// The kernel in both forms; MeterFeed picks one by the processor it runs on.
[[gnu::target ("avx")]] WeightedEnergies filterHopAvx (std::array<MeterBiquad, 16>& crossover, std::array<double, 6>& bandMeans, double keepShare,
                                                     std::array<MeterBiquad, 4>& momentary, std::array<MeterBiquad, 4>* note, double noteEnergy,
                                                     const float* left, const float* right, int count, int tailFrom) noexcept
{
    return filterHop<Quad> (crossover, bandMeans, keepShare, momentary, note, noteEnergy, left, right, count, tailFrom);
}

WeightedEnergies filterHopSse2 (std::array<MeterBiquad, 16>& crossover, std::array<double, 6>& bandMeans, double keepShare,
                                std::array<MeterBiquad, 4>& momentary, std::array<MeterBiquad, 4>* note, double noteEnergy,
                                const float* left, const float* right, int count, int tailFrom) noexcept
{
    return filterHop<PairQuad> (crossover, bandMeans, keepShare, momentary, note, noteEnergy, left, right, count, tailFrom);
}

/** The largest absolute value of `count` samples from x on, four at a time; a sample that is not a
    number is passed over, as std::max (peak, |x|) passes it. */
float peakOf (const float* x, int count) noexcept
{
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 peaks = _mm_setzero_ps();
    float peak = 0.0f;
    int i = 0;
    for (; i + 4 <= count; i += 4)
        peaks = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (x + i), magnitude), peaks);
    for (; i < count; ++i)
        peak = std::max (peak, std::abs (x[i]));
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peaks);
    for (const float lane : lanes)
        peak = std::max (peak, lane);
    return peak;
}

/** The largest absolute value of `count` samples of a doubled scope ring from `start` on (taken
    modulo the ring size): the partial blocks at either end sample by sample, the whole blocks
    between them by their kept peaks. The same value as peakOf over the whole span. */
float ringPeak (const std::vector<float>& ring, const std::vector<float>& blockPeaks, int start, int count) noexcept
{
    constexpr int block = MeterFeed::scopePeakBlock;
    const int from = start & (MeterFeed::scopeRingSize - 1);
    const int to = from + count;
    const int firstWhole = std::min ((from + block - 1) / block * block, to);
    const int lastWhole = std::max (to / block * block, firstWhole);

    float peak = std::max (peakOf (ring.data() + from, firstWhole - from), peakOf (ring.data() + lastWhole, to - lastWhole));
    for (int p = firstWhole; p < lastWhole; p += block)
        peak = std::max (peak, blockPeaks[(size_t) ((p / block) % (MeterFeed::scopeRingSize / block))]);
    return peak;
}

double meanPowerToLufs (double meanPower) noexcept
{
    return 10.0 * std::log10 (std::max (meanPower, 1.0e-20)) - loudnessOffset;
}

void designKWeighting (std::array<MeterBiquad, 4>& sections, double sampleRate) noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        auto& shelf = sections[(size_t) (2 * channel)];
        auto& highPass = sections[(size_t) (2 * channel + 1)];
        shelf.setKWeightingShelf (sampleRate);
        highPass.setKWeightingHighPass (sampleRate);
        shelf.reset();
        highPass.reset();
    }
}

/** Correlation from the running means of L R, L^2 and R^2; 1 (no verdict)
    when the band is silent or carries less than 1 % of the other band's energy. */
float bandCorrelation (double meanLR, double meanLL, double meanRR, double otherEnergy) noexcept
{
    const double energy = (meanLL + meanRR) / 2.0;
    const double root = std::sqrt (meanLL * meanRR);

    if (! (root > 1.0e-30) || energy < 1.0e-7 || energy < 0.01 * otherEnergy)
        return 1.0f;

    return (float) std::clamp (meanLR / root, -1.0, 1.0);
}
} // namespace

//==============================================================================
void MeterFeed::followSampleRate()
{
    const double rate = sampleRate.load (std::memory_order_relaxed);

    // Only finite, positive rates are ever stored, so the analysis never
    // sees a rate of 0 or one that is not a number.
    if (rate != analysisRate && std::isfinite (rate) && rate > 0.0)
    {
        analysisRate = rate;
        designAnalysis();
    }
}

void MeterFeed::designAnalysis()
{
    const double rate = analysisRate;

    designKWeighting (noteWeighting, rate);

    crossoverRate = rate;
    correlationCoeff = std::exp (-1000.0 / (250.0 * rate));
    splitDesignedHz = 0.0;
    for (auto& section : crossover)
        section.reset();
    bandMeans.fill (0.0);

    historyStride = roundedCount (0.025 * rate / hopSize, 1, maxDerivedHops);
    historyCounter = 0;
    historyMinLow = 1.0f;
    historyMinHigh = 1.0f;
    historyWrite = 0;
    historyCount = 0;

    designKWeighting (momentaryWeighting, rate);

    windowSamples = roundedCount (0.4 * rate, 1, maxDerivedHops * hopSize);
    tailSamples = windowSamples % hopSize;
    windowHops = windowSamples / hopSize + 1;
    loudnessWindow.assign ((size_t) windowHops, 0.0);
    loudnessTails.assign ((size_t) windowHops, 0.0);
    windowIndex = 0;
    windowCount = 0;
    momentaryLufs.store (silentLufs, std::memory_order_relaxed);

    trackedNote = -1;
    trackedEnergy = 0.0;
    trackedSamples = 0;
    finishedCount = 0;

    spectrum.design (rate);
}

//==============================================================================
void MeterFeed::analyseHop (const float* leftSamples, const float* rightSamples)
{
    followSampleRate();

    constexpr int kept = windowSize - hopSize;
    std::memmove (leftWindow.data(), leftWindow.data() + hopSize, (size_t) kept * sizeof (float));
    std::memmove (rightWindow.data(), rightWindow.data() + hopSize, (size_t) kept * sizeof (float));
    std::memcpy (leftWindow.data() + kept, leftSamples, (size_t) hopSize * sizeof (float));
    std::memcpy (rightWindow.data() + kept, rightSamples, (size_t) hopSize * sizeof (float));

    building.fundamentalHz = fundamentalHz.load (std::memory_order_relaxed);
    building.cutoffHz = cutoffHz.load (std::memory_order_relaxed);
    building.heldNote = heldNote.load (std::memory_order_relaxed);

    analyseSpectrum();
    analyseFiltered();
    analyseScope();
    publishSnapshot();
}

void MeterFeed::analyseSpectrum()
{
    spectrum.measure (leftWindow.data(), rightWindow.data(), spectrumLevels);

    // Peaks show at once and fall back by 1.5 dB per hop (140 dB/s at 48 kHz).
    for (size_t b = 0; b < bandLevels.size(); ++b)
    {
        const float level = spectrumLevels[b];
        const float previous = bandLevels[b];
        bandLevels[b] = level >= previous ? level : std::max (previous - 1.5f, level);
        building.spectrumDb[b] = bandLevels[b];
    }
}

void MeterFeed::analyseFiltered()
{
    followSplit();
    const int note = followNote();

    constexpr int first = windowSize - hopSize;
    const auto weighted = (wideLanes ? filterHopAvx : filterHopSse2) (
        crossover, bandMeans, correlationCoeff, momentaryWeighting, note >= 0 ? &noteWeighting : nullptr, trackedEnergy,
        leftWindow.data() + first, rightWindow.data() + first, hopSize, hopSize - tailSamples);

    publishCorrelation();
    publishLoudness (note, weighted.momentary, weighted.momentaryTail, weighted.note);
}

void MeterFeed::followSplit()
{
    // The split follows the played note half an octave above its
    // fundamental; it is kept below the Nyquist frequency so that the
    // crossover stays stable for any note at any rate.
    const double fundamental = (double) building.fundamentalHz;
    const double wanted = fundamental >= 20.0 ? fundamental * sqrt2 : 120.0;
    const double split = std::min (wanted, 0.45 * crossoverRate);
    building.splitHz = (float) split;

    if (! (std::abs (split - splitDesignedHz) < 1.0e-9))
    {
        splitDesignedHz = split;

        for (size_t k = 0; k < 4; ++k)
        {
            crossover[4 * k + 0].setLowPass (split, crossoverQ[k], crossoverRate);
            crossover[4 * k + 1].setLowPass (split, crossoverQ[k], crossoverRate);
            crossover[4 * k + 2].setHighPass (split, crossoverQ[k], crossoverRate);
            crossover[4 * k + 3].setHighPass (split, crossoverQ[k], crossoverRate);
        }
    }

}

void MeterFeed::publishCorrelation()
{
    const double lowEnergy = (bandMeans[1] + bandMeans[2]) / 2.0;
    const double highEnergy = (bandMeans[4] + bandMeans[5]) / 2.0;
    building.lowCorrelation = bandCorrelation (bandMeans[0], bandMeans[1], bandMeans[2], highEnergy);
    building.highCorrelation = bandCorrelation (bandMeans[3], bandMeans[4], bandMeans[5], lowEnergy);

    // Each history value is the lowest correlation over about 25 ms.
    historyMinLow = std::min (historyMinLow, building.lowCorrelation);
    historyMinHigh = std::min (historyMinHigh, building.highCorrelation);

    if (++historyCounter >= historyStride)
    {
        lowHistoryRing[(size_t) historyWrite] = historyMinLow;
        highHistoryRing[(size_t) historyWrite] = historyMinHigh;
        historyWrite = (historyWrite + 1) % MeterSnapshot::historySize;
        historyCount = std::min (historyCount + 1, MeterSnapshot::historySize);
        historyCounter = 0;
        historyMinLow = 1.0f;
        historyMinHigh = 1.0f;
    }

    building.historyLength = historyCount;
    building.lowHistory.fill (0.0f);
    building.highHistory.fill (0.0f);

    for (int j = 0; j < historyCount; ++j)
    {
        const auto slot = (size_t) ((historyWrite - historyCount + MeterSnapshot::historySize + j) % MeterSnapshot::historySize);
        building.lowHistory[(size_t) j] = lowHistoryRing[slot];
        building.highHistory[(size_t) j] = highHistoryRing[slot];
    }
}

int MeterFeed::followNote()
{
    // A note is known by its number only: releasing and pressing the same key
    // between two hops continues its row.
    const int note = heldNote.load (std::memory_order_relaxed);

    if (note != trackedNote)
    {
        if (trackedNote >= 0 && trackedSamples > 0)
        {
            const NoteLoudnessEntry finished { (float) meanPowerToLufs (trackedEnergy / (double) trackedSamples), trackedNote };

            if (finishedCount >= MeterSnapshot::maxNotes)
            {
                std::move (finishedNotes.begin() + 1, finishedNotes.end(), finishedNotes.begin());
                finishedNotes.back() = finished;
            }
            else
            {
                finishedNotes[(size_t) finishedCount++] = finished;
            }
        }

        trackedNote = note;
        trackedEnergy = 0.0;
        trackedSamples = 0;
        for (auto& section : noteWeighting)
            section.reset();
    }

    return note;
}

void MeterFeed::publishLoudness (int note, double momentaryEnergy, double momentaryTailEnergy, double noteEnergy)
{
    // Momentary: the newest 400 ms.
    loudnessWindow[(size_t) windowIndex] = momentaryEnergy;
    loudnessTails[(size_t) windowIndex] = momentaryTailEnergy;
    windowIndex = (windowIndex + 1) % windowHops;
    windowCount = std::min (windowCount + 1, windowHops);

    // Until 400 ms have arrived, the mean is taken over what there is.
    double sum = 0.0;
    double frames = 0.0;

    if (windowCount < windowHops)
    {
        for (int i = 0; i < windowCount; ++i)
            sum += loudnessWindow[(size_t) i];
        frames = (double) windowCount * hopSize;
    }
    else
    {
        // The oldest slot, next to be overwritten, adds only its tail.
        for (int i = 0; i < windowHops; ++i)
            sum += i == windowIndex ? loudnessTails[(size_t) i] : loudnessWindow[(size_t) i];
        frames = (double) windowSamples;
    }

    // Left and right each count with weight 1, as BS.1770 sums them.
    const double lufs = meanPowerToLufs (sum / frames);
    momentaryLufs.store ((float) std::max (lufs, (double) silentLufs), std::memory_order_relaxed);

    // Per note: the finished rows, then the sounding note's loudness so far.
    building.noteLoudness = finishedNotes;
    building.noteCount = finishedCount;

    if (note < 0)
        return;

    trackedEnergy = noteEnergy;
    trackedSamples += hopSize;

    if (building.noteCount < MeterSnapshot::maxNotes)
        building.noteLoudness[(size_t) building.noteCount++] = { (float) meanPowerToLufs (trackedEnergy / (double) trackedSamples), note };
}

void MeterFeed::analyseScope()
{
    // The traces show W samples (120 ms) with the trigger in the middle; the
    // trigger is searched up to E samples (40 ms) before the middle of the
    // newest W samples.
    const int traceSpan = roundedCount (0.12 * analysisRate, MeterSnapshot::scopePoints, 16384);
    const int searchSpan = roundedCount (0.04 * analysisRate, 0, scopeRingSize - 1 - traceSpan);

    if (scopeOverflows.exchange (0, std::memory_order_relaxed) > 0)
        scopeFreeze = traceSpan + searchSpan;

    const auto region = scopeFifo.readRegion (scopeFifo.numReady());
    // Each ring holds its samples twice, at p and p + scopeRingSize, so that any span of up to
    // scopeRingSize positions can be read in one piece from its start modulo the ring size.
    const auto drain = [this] (const float* sub, const float* grind, int count)
    {
        while (count > 0)
        {
            const int run = std::min (count, scopeRingSize - scopeWritePos);
            for (auto* half : { subScopeRing.data() + scopeWritePos, subScopeRing.data() + scopeWritePos + scopeRingSize })
                std::memcpy (half, sub, (size_t) run * sizeof (float));
            for (auto* half : { grindScopeRing.data() + scopeWritePos, grindScopeRing.data() + scopeWritePos + scopeRingSize })
                std::memcpy (half, grind, (size_t) run * sizeof (float));
            sub += run;
            grind += run;
            count -= run;
            scopeWritePos = (scopeWritePos + run) & (scopeRingSize - 1);
        }
    };
    const int firstWritten = scopeWritePos;
    drain (region.left1, region.right1, region.size1);
    drain (region.left2, region.right2, region.size2);
    const int drained = region.size1 + region.size2;
    scopeFifo.consume (drained);

    // The peaks of the blocks the drain wrote to, taken again over their whole length.
    const int touchedBlocks = std::min ((firstWritten % scopePeakBlock + drained + scopePeakBlock - 1) / scopePeakBlock,
                                        scopeRingSize / scopePeakBlock);
    for (int k = 0; k < touchedBlocks; ++k)
    {
        const int block = (firstWritten / scopePeakBlock + k) % (scopeRingSize / scopePeakBlock);
        subBlockPeaks[(size_t) block] = peakOf (subScopeRing.data() + block * scopePeakBlock, scopePeakBlock);
        grindBlockPeaks[(size_t) block] = peakOf (grindScopeRing.data() + block * scopePeakBlock, scopePeakBlock);
    }

    // After an overflow the stream has a gap: the traces stand still (the
    // snapshot under construction still holds the last published ones) until
    // a whole window of new samples has arrived.
    if (scopeFreeze > 0)
    {
        scopeFreeze = std::max (scopeFreeze - drained, 0);
        return;
    }

    const auto at = [] (const std::vector<float>& ring, int position)
    { return ring[(size_t) (position & (scopeRingSize - 1))]; };

    const int end = scopeWritePos;
    const int half = traceSpan / 2;
    const int centre = end - half;

    const int searchStart = centre - searchSpan - half;
    const float subPeak = ringPeak (subScopeRing, subBlockPeaks, searchStart, end - searchStart);
    const float grindPeak = ringPeak (grindScopeRing, grindBlockPeaks, searchStart, end - searchStart);

    // The sub's rising zero crossing nearest the centre steadies the trace;
    // without one, the last rising edge of the grind through +-10 % of its
    // peak; without either, the plain centre.
    int trigger = centre;
    bool triggered = false;

    if (subPeak > 0.0001f)
    {
        for (int candidate = centre; candidate >= centre - searchSpan; --candidate)
        {
            if (at (subScopeRing, candidate - 1) < 0.0f && at (subScopeRing, candidate) >= 0.0f)
            {
                trigger = candidate;
                triggered = true;
                break;
            }
        }
    }

    const float threshold = 0.1f * grindPeak;
    if (! triggered && threshold > 0.0001f)
    {
        bool armed = false;
        for (int p = centre - searchSpan; p <= centre; ++p)
        {
            const float value = at (grindScopeRing, p);
            if (value < -threshold)
            {
                armed = true;
            }
            else if (armed && value >= threshold)
            {
                trigger = p;
                armed = false;
            }
        }
    }

    // Each point is the mean of its bucket, four samples of the sub and of the grind at a time
    // (a last, partial four masked; reading past a bucket stays inside the doubled ring). Buckets
    // hold either traceSpan / scopePoints samples or one more, so the two quotients are taken once.
    const auto from = (size_t) ((trigger - half) & (scopeRingSize - 1));
    const float* sub = subScopeRing.data() + from;
    const float* grind = grindScopeRing.data() + from;
    const int shorter = traceSpan / MeterSnapshot::scopePoints;
    const __m128d perShorter = _mm_set1_pd (1.0 / (double) shorter);
    const __m128d perLonger = _mm_set1_pd (1.0 / (double) (shorter + 1));
    alignas (16) static constexpr std::uint32_t firstLanes[4][4] {
        { 0, 0, 0, 0 }, { ~0u, 0, 0, 0 }, { ~0u, ~0u, 0, 0 }, { ~0u, ~0u, ~0u, 0 }
    };
    const auto addFour = [] (__m128d& sums, __m128 four)
    { sums = _mm_add_pd (sums, _mm_add_pd (_mm_cvtps_pd (four), _mm_cvtps_pd (_mm_movehl_ps (four, four)))); };

    int lo = 0;
    for (int j = 0; j < MeterSnapshot::scopePoints; ++j)
    {
        const int hi = traceSpan * (j + 1) / MeterSnapshot::scopePoints;
        __m128d subSums = _mm_setzero_pd();
        __m128d grindSums = _mm_setzero_pd();
        int p = lo;
        for (; p + 4 <= hi; p += 4)
        {
            addFour (subSums, _mm_loadu_ps (sub + p));
            addFour (grindSums, _mm_loadu_ps (grind + p));
        }
        if (p < hi)
        {
            const __m128 mask = _mm_load_ps (reinterpret_cast<const float*> (firstLanes[hi - p]));
            addFour (subSums, _mm_and_ps (_mm_loadu_ps (sub + p), mask));
            addFour (grindSums, _mm_and_ps (_mm_loadu_ps (grind + p), mask));
        }
        // (sub, grind) sums, then means.
        const __m128d sums = _mm_add_pd (_mm_unpacklo_pd (subSums, grindSums), _mm_unpackhi_pd (subSums, grindSums));
        alignas (16) float means[4];
        _mm_store_ps (means, _mm_cvtpd_ps (_mm_mul_pd (sums, hi - lo == shorter ? perShorter : perLonger)));
        building.scopeSub[(size_t) j] = means[0];
        building.scopeGrind[(size_t) j] = means[1];
        lo = hi;
    }
}
