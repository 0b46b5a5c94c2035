// A bare audio processor around the instrument's parameter tree, for testing
// the preset system without the sound engine.
#pragma once

#include "parameters/ParameterLayout.h"
#include "parameters/PresetPaths.h"
#include "parameters/PresetStore.h"
#include "support/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

class PresetTestProcessor final : public juce::AudioProcessor
{
public:
    PresetTestProcessor()
        : apvts (*this, nullptr, "VELKHORN", velkhorn::parameters::createParameterLayout())
    {
    }

    const juce::String getName() const override { return "PresetTest"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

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
