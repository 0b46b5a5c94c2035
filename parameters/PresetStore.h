#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace velkhorn::parameters
{

/** One row of the preset list. */
struct PresetEntry
{
    juce::String name;       // for a user file its "name" attribute, not its file name
    juce::File file;         // empty for a factory preset
    juce::String category;   // folders below the user preset folder, "/" between them
};

/** Order of preset list rows: by category (split at "/", empty parts dropped,
    a folder before its sub-folders, the top level first), then by name; both
    compared without regard to case. */
bool presetOrder (const juce::String& categoryA, const juce::String& nameA,
                  const juce::String& categoryB, const juce::String& nameB);

/** The processor's preset list, its current preset and the reference state
    behind the modified mark.

    Factory presets are identified by index (the bank never changes); a user
    preset is identified by its file: every operation that acts on a user
    preset resolves its file again after rescanning and fails when the file
    is gone, so a change in the folder made by another instance never makes it
    act on another preset. Every file it writes lies inside the user folder
    and replaces the previous file only once the new one is complete.

    It takes no lock: its owner guards every use with one lock. */
class PresetStore
{
public:
    PresetStore (juce::AudioProcessorValueTreeState& valueTreeState, juce::File userFolder);
    ~PresetStore();

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::File userFolder;
    /** Index into entries of the current preset; 0 ("Init") at first, -1 for none.
        Change it through setCurrentIndex, so that the owner hears of it. */
    int currentIndex = 0;
    juce::ValueTree savedState;
    std::vector<PresetEntry> entries;

    /** Told of every change of currentIndex made through the store. */
    std::function<void (int)> onCurrentIndexChanged;

    /** Rebuilds the list: the factory bank, then every readable preset file
        below the user folder in presetOrder. A current user preset stays
        current at its new index; when its file is gone there is none (-1). */
    const std::vector<PresetEntry>& rescan();

    /** Puts a preset's whole state (one "PARAM" per parameter, values snapped to
        their ranges) into the parameters. */
    using StateInstaller = std::function<void (const juce::ValueTree& state)>;

    /** Makes the entry at that index of the list as it stands current and
        applies it. A user entry is loaded by its file. False, with nothing
        changed, on failure.

        Without an installer the host is told of every value as it is set: a
        factory preset sets every parameter to its default and then its own
        values; a user preset replaces the tree under its lock and pushes every
        changed value to its parameter. An installer is given the whole state
        the preset stands for instead. */
    bool load (int index, const StateInstaller& install = {});

    /** Loads the user preset file (listed below the user folder) and makes it current. */
    bool loadFile (const juce::File& file, const StateInstaller& install = {});

    bool isModified();
    juce::String currentDisplayName() const;
    /** "category/name", or the name alone at the top level; empty out of range. */
    juce::String displayNameOf (int index) const;

    /** The preset document of the current state under that name, canonical. */
    std::unique_ptr<juce::XmlElement> createPresetXml (const juce::String& name);

    void setCurrentIndex (int index);
    /** The restored values count as "Init" without modifications. */
    void makeCurrentStateInit();

    /** Index of the entry of that file, or -1. */
    int indexOfFile (const juce::File& file) const;
    bool isUserIndex (int index) const;
    juce::File currentFile() const;

    // The preset bar's file operations; each reports failure and never
    // touches a file outside the user folder.

    /** Rewrites the current user preset's own file. False when there is none, or
        when a file is given and the current preset is no longer that file. */
    bool saveCurrent (const juce::File& expectedFile = {});
    /** The existing preset a save of the typed "Folder/Name" would replace, if any. */
    juce::File existingPresetFor (const juce::String& typedName) const;
    /** Saves under "Folder/Name" (folders created) and makes that file current. An
        existing preset is replaced only when it is `replacing` (the file the user
        agreed to replace) and still carries the name; otherwise the save goes to a
        new file beside it. */
    bool saveAs (const juce::String& typedName, const juce::File& replacing);
    /** Saves under "Folder/Name", replacing the preset that carries the name. */
    bool saveAs (const juce::String& typedName);
    /** Deletes that listed user preset file and rescans; when it was current there is none. */
    bool deletePreset (const juce::File& file);
    /** The file an import of the chosen file writes: the preset at the top of the
        user folder carrying the chosen preset's sanitised name, else a new file.
        Empty when the chosen file is no preset. */
    juce::File importTargetFor (const juce::File& chosen) const;
    /** Copies a chosen preset file to the top of the user folder under its sanitised
        name, whole or not at all. An existing preset is replaced only when it is
        `replacing` and still carries the name; otherwise the copy goes to a new file.
        Returns the file written (the chosen file itself when it is that file), or an
        empty file on failure. */
    juce::File copyToUserFolder (const juce::File& chosen, const juce::File& replacing);
    /** copyToUserFolder, then loads the copy. */
    bool importPreset (const juce::File& chosen, const juce::File& replacing);
    /** Imports, replacing the preset that carries the chosen preset's name. */
    bool importPreset (const juce::File& chosen);
    /** Writes the current state as a preset named after the file, anywhere; the
        extension becomes ".velkhorn". False for a file name that leaves no name. */
    bool exportPreset (const juce::File& destination);

private:
    bool loadFactory (int index, const StateInstaller& install);
    /** The state a factory preset stands for: every parameter at its default but for the preset's values. */
    juce::ValueTree factoryState (int index);
    /** `replacing` when it is a preset file directly in the folder that carries the
        name, else a new file there. */
    static juce::File targetIn (const juce::File& folder, const juce::String& name, const juce::File& replacing);
    bool writeInsideUserFolder (const juce::String& name, const juce::File& target);

    JUCE_DECLARE_NON_COPYABLE (PresetStore)
};

} // namespace velkhorn::parameters
