#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace velkhorn::editor
{

/** One row of the help table: a parameter ID and the tip its control shows. */
struct ParameterHelpText
{
    const char* parameterId;
    const char* text;
};

/** One plain-ASCII help text per parameter, each ID exactly once. */
extern const std::array<ParameterHelpText, 65> parameterHelpTexts;

/** The help text of a parameter ID (exact, case-sensitive match); empty when the table
    has no row for it. */
juce::String helpTextFor (const juce::String& parameterId);

} // namespace velkhorn::editor
