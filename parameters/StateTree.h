#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velkhorn::parameters
{

/** Type of the parameter state tree and of its XML element. */
inline constexpr const char* stateType = "VELKHORN";
/** Type of one parameter's child in the state tree. */
inline constexpr const char* paramType = "PARAM";

/** Pushes every "PARAM" value of the tree-state's freshly installed tree to
    its parameter, notifying the host where the value changes. Children
    without "id" or "value", with an unknown id, or with a value that is not
    a finite number are passed over. */
void applyStateToParameters (juce::AudioProcessorValueTreeState& valueTreeState);

/** The one text a parameter value is written as: snapped to the parameter's
    range, fixed notation with the interval's decimals (at least one),
    trailing zeros dropped down to one decimal, never "-0.0". */
juce::String canonicalValueText (const juce::RangedAudioParameter& parameter, float plainValue);

/** Rewrites the "value" of every "PARAM" element of a state element in its
    canonical text. Elements naming no parameter, without a value or with a
    value that is not a finite number keep their text. */
void canonicaliseParamValues (juce::XmlElement& state, juce::AudioProcessorValueTreeState& valueTreeState);

/** Sorts the "PARAM" children of a state element by "id", in code-point order. */
void sortParamElementsById (juce::XmlElement& state);

/** Makes a state tree read from a file or a host safe to install: type
    "VELKHORN"; one "PARAM" per parameter in id order, carrying the value of
    the last child with that id, snapped to the range; a missing value, or one
    that is not a finite number, is the parameter's default.
    Children with ids this program does not know are kept after them,
    without non-finite values; children of other types are dropped. */
juce::ValueTree prepareStateForInstall (const juce::ValueTree& incoming,
                                        juce::AudioProcessorValueTreeState& valueTreeState);

/** Reads a property as a finite double; false for a missing, non-numeric
    text that parses to infinity or NaN, or a non-finite number. */
bool readFiniteValue (const juce::var& value, double& result);

} // namespace velkhorn::parameters
