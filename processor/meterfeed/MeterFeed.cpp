#include "MeterFeed.h"

#include <algorithm>
#include <cmath>

MeterFeed::MeterFeed()
    : juce::Thread ("Velkhorn meters"),
      subScopeRing ((size_t) (2 * scopeRingSize), 0.0f),
      grindScopeRing ((size_t) (2 * scopeRingSize), 0.0f),
      subBlockPeaks ((size_t) (scopeRingSize / scopePeakBlock), 0.0f),
      grindBlockPeaks ((size_t) (scopeRingSize / scopePeakBlock), 0.0f),
      leftWindow ((size_t) windowSize, 0.0f),
      rightWindow ((size_t) windowSize, 0.0f),
      hopLeft ((size_t) hopSize, 0.0f),
      hopRight ((size_t) hopSize, 0.0f)
{
    bandLevels.fill (MeterSpectrum::floorDb);
    useWideLanes (true);
    designAnalysis();
    startThread (juce::Thread::Priority::low);
}

MeterFeed::~MeterFeed()
{
    // The loop checks for the exit request before every hop and after every
    // wait of at most 4 ms, so this returns long before the time-out.
    stopThread (2000);
}

//==============================================================================
// Audio thread.

int MeterFeed::pushOutput (const float* leftSamples, const float* rightSamples, int numFrames) noexcept
{
    return analysisFifo.write (leftSamples, rightSamples, numFrames);
}

int MeterFeed::pushScope (const float* subSamples, const float* grindSamples, int numFrames) noexcept
{
    const int n = std::max (numFrames, 0);
    const int space = scopeFifo.freeSpace();

    if (space < n)
    {
        scopeOverflows.fetch_add (1, std::memory_order_relaxed);
        if (space <= 0)
            return 0;
    }

    return scopeFifo.write (subSamples, grindSamples, std::min (n, space));
}

void MeterFeed::publishPlayedNote (int note, float noteFundamentalHz, float filterCutoffHz) noexcept
{
    fundamentalHz.store (noteFundamentalHz, std::memory_order_relaxed);
    cutoffHz.store (filterCutoffHz, std::memory_order_relaxed);
    heldNote.store (note, std::memory_order_relaxed);
}

void MeterFeed::raisePeak (float blockPeak) noexcept
{
    auto stored = peak.load (std::memory_order_relaxed);

    // A failed exchange reloads the stored value, so the loop ends as soon as
    // another raise has stored at least as much.
    while (stored < blockPeak && ! peak.compare_exchange_weak (stored, blockPeak, std::memory_order_relaxed))
    {
    }
}

//==============================================================================
// The processor's preparation and the readers.

void MeterFeed::setSampleRate (double newSampleRate) noexcept
{
    if (! std::isfinite (newSampleRate) || newSampleRate <= 0.0)
        return;

    sampleRate.store (newSampleRate, std::memory_order_relaxed);
    notify();
}

std::uint64_t MeterFeed::copySnapshot (MeterSnapshot& destination) const
{
    const juce::ScopedLock copying (lock);
    destination = snapshot;
    return publications.load (std::memory_order_relaxed);
}

float MeterFeed::takePeak() noexcept
{
    return peak.exchange (0.0f, std::memory_order_relaxed);
}

//==============================================================================
// The meter thread.

void MeterFeed::run()
{
    // A backlog is worked off hop by hop with an exit check between hops.
    while (! threadShouldExit())
    {
        followSampleRate();

        if (! analyseNextHop())
            wait (4);
    }
}

bool MeterFeed::analyseNextHop()
{
    if (analysisFifo.numReady() < hopSize)
        return false;

    // The frames stay in the FIFO until the hop is published, then go back
    // to the audio thread.
    analysisFifo.copyReady (hopLeft.data(), hopRight.data(), hopSize);
    analyseHop (hopLeft.data(), hopRight.data());
    analysisFifo.consume (hopSize);
    return true;
}

void MeterFeed::useWideLanes (bool wide) noexcept
{
    wideLanes = wide && __builtin_cpu_supports ("avx");
}

void MeterFeed::publishSnapshot()
{
    publish (building);
}

void MeterFeed::publish (const MeterSnapshot& complete)
{
    const juce::ScopedLock publishing (lock);
    snapshot = complete;
    publications.fetch_add (1, std::memory_order_release);
}
