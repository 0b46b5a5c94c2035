#pragma once

// A processor's parameters by ID in their plain units (Hz, dB, ms, choice index),
// read and set as a host does: through the normalised value, with the host told.
#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>
#include <string>

namespace velkhorn::test
{
inline juce::RangedAudioParameter& parameterById (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    if (auto* parameter = tree.getParameter (id))
        return *parameter;
    throw std::invalid_argument (std::string ("no parameter with ID ") + id);
}

/** The parameter's current value in its plain units. */
inline float plain (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto& parameter = parameterById (tree, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

/** Sets the parameter to a plain value, told to the host as automation is. */
inline void setPlain (juce::AudioProcessorValueTreeState& tree, const char* id, float value)
{
    auto& parameter = parameterById (tree, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

/** The same on a processor that hands out its tree (PluginProcessor::getParameterTree). */
template <typename Processor>
auto plain (Processor& processor, const char* id) -> decltype (processor.getParameterTree(), 0.0f)
{
    return plain (processor.getParameterTree(), id);
}

template <typename Processor>
auto setPlain (Processor& processor, const char* id, float value) -> decltype (processor.getParameterTree(), void())
{
    setPlain (processor.getParameterTree(), id, value);
}
} // namespace velkhorn::test
