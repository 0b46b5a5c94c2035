// An audio processor that does nothing but hold what a test gives it: the shell around a
// parameter tree for tests that need no sound engine.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velkhorn::test
{
class BareProcessor : public juce::AudioProcessor
{
public:
    using Buses = BusesProperties;

    /** No buses unless given. */
    explicit BareProcessor (const Buses& buses = Buses()) : juce::AudioProcessor (buses) {}

    const juce::String getName() const override { return "bare"; }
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
};
} // namespace velkhorn::test
