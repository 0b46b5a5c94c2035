// Hand-over from the audio thread to the meter thread: the sample rate and a wake-up at
// preparation; every 64 samples the sub and grind scope values; at each block end the played
// note, its fundamental, the cutoff, the peak (raised, never lowered) and the main output for
// the analysis FIFO. All lock-free: relaxed atomics and single-producer FIFOs.
#include "PluginProcessor.h"

void PluginProcessor::prepareMeters (double sampleRate)
{
    meterFeed.setSampleRate (sampleRate);
}

void PluginProcessor::pushScopeToMeters (const float* sub, const float* grind, int count) noexcept
{
    meterFeed.pushScope (sub, grind, count);
}

void PluginProcessor::publishToMeters (const juce::AudioBuffer<float>& buffer, int numSamples, int channelB,
                                       const BlockReadout& readout) noexcept
{
    meterFeed.publishPlayedNote (readout.heldNote, readout.fundamentalHz, readout.cutoffHz);
    meterFeed.raisePeak (readout.peak);
    // A full analysis queue drops the rest of the block: the meters see a
    // shortened stream, the audio is untouched.
    meterFeed.pushOutput (buffer.getReadPointer (0), buffer.getReadPointer (channelB), numSamples);
}
