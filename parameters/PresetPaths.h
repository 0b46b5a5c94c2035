#pragma once

#include <juce_core/juce_core.h>

namespace velkhorn::parameters
{

/** The extension of every preset file, with its dot. */
inline constexpr const char* presetFileExtension = ".velkhorn";

/** Longest preset name, in characters. */
inline constexpr int maxPresetNameLength = 64;

/** Free text to a preset name: trimmed, without "/", "\" and control
    characters, at most 64 characters; "." and ".." become empty text. */
juce::String sanitisePresetName (const juce::String& text);

/** A name to a file or folder stem: the sanitised name made a legal file name.
    A leading "~" is dropped (the file system would read it as the home
    folder) and a stem of dots alone is no stem; "Preset" when nothing is left. */
juce::String presetFileStem (const juce::String& text);

/** "Bass/Deep/Sub One" to the folder stems and the preset name
    { "Bass", "Deep", "Sub One" }; empty when nothing usable remains. */
juce::StringArray splitPresetPath (const juce::String& text);

/** The folder named by every element but the last, below the root. Not created. */
juce::File categoryFolder (const juce::File& root, const juce::StringArray& components);

/** The file a save of that name in that folder goes to: the file already
    carrying the name, else newPresetFileFor. Never an existing folder. */
juce::File presetFileFor (const juce::File& folder, const juce::String& name);

/** A file for that name in that folder that replaces nothing: the first of
    "stem.velkhorn", "stem 2.velkhorn", "stem 3.velkhorn", ... that does not exist. */
juce::File newPresetFileFor (const juce::File& folder, const juce::String& name);

/** The file with the preset extension: itself when it has it, else the file with
    its extension replaced by ".velkhorn". */
juce::File withPresetExtension (const juce::File& file);

/** True when the file lies below the folder (the folder itself does not count). */
bool isInsideFolder (const juce::File& file, const juce::File& folder);

/** The per-user data folder: the user's application-data folder, then
    "Quorvantix" and "Velkhorn". Not created. */
juce::File dataDirectory();

} // namespace velkhorn::parameters
