// A small processor whose parameter tree holds one parameter of each shape the editor's
// widgets are bound to, for testing the widgets on their own.
#pragma once

#include "support/BareProcessor.h"
#include "support/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace velkhorn::test
{
class WidgetRig : public BareProcessor
{
public:
    WidgetRig() : tree (*this, nullptr, "RIG", makeLayout()) {}

    const juce::String getName() const override { return "rig"; }

    juce::RangedAudioParameter& parameter (const char* id) { return parameterById (tree, id); }
    /** As PluginProcessor's, for the helpers of support/Parameters.h. */
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return tree; }

    juce::AudioProcessorValueTreeState tree;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        using Attributes = juce::AudioParameterFloatAttributes;
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // Unipolar with a unit, like a level.
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "level", 1 }, "Level", juce::NormalisableRange<float> (-60.0f, 12.0f, 0.1f), -6.0f,
            Attributes().withLabel ("dB")));
        // Bipolar, with a default away from 0.
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "bias", 1 }, "Bias", juce::NormalisableRange<float> (-100.0f, 100.0f, 0.1f), 10.0f,
            Attributes().withLabel ("%")));
        // A text that already carries its unit, in another case.
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "rate", 1 }, "Rate", juce::NormalisableRange<float> (0.0f, 20.0f, 0.01f), 2.0f,
            Attributes().withLabel ("Hz").withStringFromValueFunction (
                [] (float value, int) { return juce::String (value, 2) + " hz"; })));
        // No unit at all.
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "plain", 1 }, "Plain", juce::NormalisableRange<float> (-1.0f, 1.0f, 0.01f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID { "shape", 1 }, "Shape", juce::StringArray { "Clip", "Tanh", "Sine" }, 0));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "switch", 1 }, "Switch", false));
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "count", 1 }, "Count", 3, 9, 5));
        return layout;
    }
};
} // namespace velkhorn::test
