// Hand-over from the audio thread to the meter thread: the sample rate and a wake-up at
// preparation; every 64 samples the sub and grind scope values; at each block end the played
// note, its fundamental, the cutoff, the peak (raised, never lowered) and the main output for
// the analysis FIFO. All lock-free: relaxed atomics and single-producer FIFOs.
// Until the meter feed exists, nothing is handed over.
#include "PluginProcessor.h"

void PluginProcessor::prepareMeters (double)
{
}

void PluginProcessor::pushScopeToMeters (const float*, const float*, int) noexcept
{
}

void PluginProcessor::publishToMeters (const juce::AudioBuffer<float>&, int, int, const BlockReadout&) noexcept
{
}
