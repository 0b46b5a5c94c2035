#pragma once

// Shared set-up of the fuzz targets: JUCE's runtime for the whole run, and a
// check that every sample a processor wrote is finite.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>

namespace velkhorn::fuzz
{
// The runtime and the processors of a fuzz run live until the process ends:
// libFuzzer leaves through exit(), where static destructors would tear JUCE
// down in the wrong order.
inline void startJuce()
{
    static auto* runtime = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (runtime);
}

inline void requireFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                std::abort();
}
} // namespace velkhorn::fuzz
