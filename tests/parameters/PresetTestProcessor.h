// A bare audio processor around the instrument's parameter tree, for testing
// the preset system without the sound engine.
#pragma once

#include "parameters/ParameterLayout.h"
#include "parameters/PresetPaths.h"
#include "parameters/PresetStore.h"
#include "support/BareProcessor.h"
#include "support/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

class PresetTestProcessor final : public velkhorn::test::BareProcessor
{
public:
    PresetTestProcessor()
        : apvts (*this, nullptr, "VELKHORN", velkhorn::parameters::createParameterLayout())
    {
    }

    const juce::String getName() const override { return "PresetTest"; }

    /** As PluginProcessor's, for the helpers of support/Parameters.h. */
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return apvts; }

    juce::AudioProcessorValueTreeState apvts;
};

/** Counts host notifications per parameter index. */
class NotificationCounter final : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; ++total; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::map<int, int> changes;
    int total = 0;
};
