// The meter thread's analysis: one hop of 512 frames of the main output
// turned into one snapshot. Everything here runs on the meter thread (or on a
// caller while the thread is stopped) and touches only its own state, apart
// from the FIFOs' consumer side and the few single values the audio thread
// leaves.
#include "MeterFeed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    analyseCorrelation();
    analyseMomentaryLoudness();
    analyseNoteLoudness();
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

void MeterFeed::analyseCorrelation()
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

    const double a = correlationCoeff;
    const double b = 1.0 - a;
    constexpr int first = windowSize - hopSize;

    for (int i = first; i < windowSize; ++i)
    {
        double lowL = leftWindow[(size_t) i];
        double lowR = rightWindow[(size_t) i];
        double highL = lowL;
        double highR = lowR;

        for (size_t k = 0; k < 4; ++k)
        {
            lowL = crossover[4 * k + 0].process (lowL);
            lowR = crossover[4 * k + 1].process (lowR);
            highL = crossover[4 * k + 2].process (highL);
            highR = crossover[4 * k + 3].process (highR);
        }

        bandMeans[0] = a * bandMeans[0] + b * (lowL * lowR);
        bandMeans[1] = a * bandMeans[1] + b * (lowL * lowL);
        bandMeans[2] = a * bandMeans[2] + b * (lowR * lowR);
        bandMeans[3] = a * bandMeans[3] + b * (highL * highR);
        bandMeans[4] = a * bandMeans[4] + b * (highL * highL);
        bandMeans[5] = a * bandMeans[5] + b * (highR * highR);
    }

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

void MeterFeed::analyseMomentaryLoudness()
{
    double energy = 0.0;
    double tailEnergy = 0.0;

    for (int i = 0; i < hopSize; ++i)
    {
        const auto frame = (size_t) (windowSize - hopSize + i);
        const double yL = momentaryWeighting[1].process (momentaryWeighting[0].process (leftWindow[frame]));
        const double yR = momentaryWeighting[3].process (momentaryWeighting[2].process (rightWindow[frame]));
        energy += yL * yL + yR * yR;
        if (i >= hopSize - tailSamples)
            tailEnergy += yL * yL + yR * yR;
    }

    loudnessWindow[(size_t) windowIndex] = energy;
    loudnessTails[(size_t) windowIndex] = tailEnergy;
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
}

void MeterFeed::analyseNoteLoudness()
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

    building.noteLoudness = finishedNotes;
    building.noteCount = finishedCount;

    if (note < 0)
        return;

    for (int i = windowSize - hopSize; i < windowSize; ++i)
    {
        const double yL = noteWeighting[1].process (noteWeighting[0].process (leftWindow[(size_t) i]));
        const double yR = noteWeighting[3].process (noteWeighting[2].process (rightWindow[(size_t) i]));
        trackedEnergy += yL * yL + yR * yR;
    }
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
    const auto drain = [this] (const float* sub, const float* grind, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            subScopeRing[(size_t) scopeWritePos] = sub[i];
            grindScopeRing[(size_t) scopeWritePos] = grind[i];
            scopeWritePos = (scopeWritePos + 1) & (scopeRingSize - 1);
        }
    };
    drain (region.left1, region.right1, region.size1);
    drain (region.left2, region.right2, region.size2);
    const int drained = region.size1 + region.size2;
    scopeFifo.consume (drained);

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

    float subPeak = 0.0f;
    float grindPeak = 0.0f;
    for (int p = centre - searchSpan - half; p < end; ++p)
    {
        subPeak = std::max (subPeak, std::abs (at (subScopeRing, p)));
        grindPeak = std::max (grindPeak, std::abs (at (grindScopeRing, p)));
    }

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

    const int start = trigger - half;
    for (int j = 0; j < MeterSnapshot::scopePoints; ++j)
    {
        const int lo = traceSpan * j / MeterSnapshot::scopePoints;
        const int hi = traceSpan * (j + 1) / MeterSnapshot::scopePoints;
        double subSum = 0.0;
        double grindSum = 0.0;

        for (int p = start + lo; p < start + hi; ++p)
        {
            subSum += at (subScopeRing, p);
            grindSum += at (grindScopeRing, p);
        }

        building.scopeSub[(size_t) j] = (float) (subSum / (hi - lo));
        building.scopeGrind[(size_t) j] = (float) (grindSum / (hi - lo));
    }
}
