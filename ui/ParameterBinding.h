#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace velkhorn::ui
{

/** Binds a control to a parameter of a tree: points `parameter` at it and returns an
    attachment (no undo manager) that has already delivered the parameter's current plain
    value to the callback, and that delivers every later change on the message thread.
    For an ID that names no parameter, `parameter` becomes null and nothing is returned. */
inline std::unique_ptr<juce::ParameterAttachment> bindToParameter (juce::AudioProcessorValueTreeState& state,
                                                                   const juce::String& parameterId,
                                                                   juce::RangedAudioParameter*& parameter,
                                                                   std::function<void (float)> onValue)
{
    parameter = state.getParameter (parameterId);
    if (parameter == nullptr)
        return nullptr;

    auto attachment = std::make_unique<juce::ParameterAttachment> (*parameter, std::move (onValue), nullptr);
    attachment->sendInitialUpdate();
    return attachment;
}

} // namespace velkhorn::ui
