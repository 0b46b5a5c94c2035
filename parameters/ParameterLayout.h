#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace velkhorn::parameters
{

/** Number of parameters the instrument exposes. */
inline constexpr int parameterCount = 65;

/** The parameter IDs in host order: the stable keys of state, presets,
    automation, the engine's reads and the editor's controls. */
extern const std::array<const char*, parameterCount> parameterIds;

/** Host-order index of an ID, or -1 when the instrument has no such parameter. */
int parameterIndex (juce::StringRef id);

/** The texts of `lfoDiv`, longest note first. */
extern const std::array<const char*, 20> lfoDivisionTexts;

/** Builds the 65 parameters in host order: 51 float, 8 choice, 5 switch, 1 integer. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace velkhorn::parameters
