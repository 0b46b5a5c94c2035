/*
 * Turns names typed by a user or read from a file into preset names, folder stems and file paths.
 * A typed path is split first, its leading elements become folder stems and its last stays a name,
 * which is made into a stem only when a file is chosen for it. The name shown and the file name
 * can therefore differ, and an existing preset is found by the name stored in it.
 */
#include "PresetPaths.h"

#include "PresetFile.h"

namespace velkhorn::parameters
{
namespace
{
bool isControlCharacter (juce::juce_wchar c)
{
    return c < 32 || c == 127;
}

bool onlyDots (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly (".");
}
} // namespace

juce::String sanitisePresetName (const juce::String& text)
{
    // A String made from malformed UTF-8 already carries U+FFFD in place of the bad bytes.
    auto name = text.trim().removeCharacters ("/\\");

    juce::String kept;
    kept.preallocateBytes (name.getNumBytesAsUTF8());
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (! isControlCharacter (c))
            kept += juce::String::charToString (c);
    }

    // Trimmed a second time because dropping characters can uncover new outer spaces: "/ Lead" has
    // become " Lead" by now.
    kept = kept.trim().substring (0, maxPresetNameLength);

    // Tested last, since the removals above can produce these names: "./." turns into "..".
    if (kept == "." || kept == "..")
        return {};
    return kept;
}

juce::String presetFileStem (const juce::String& text)
{
    auto stem = juce::File::createLegalFileName (sanitisePresetName (text)).trim();

    // A path element beginning with "~" names a home folder to the file system.
    while (stem.startsWithChar ('~'))
        stem = stem.substring (1).trimStart();

    if (stem.isEmpty() || onlyDots (stem))
        return "Preset";
    return stem;
}

juce::StringArray splitPresetPath (const juce::String& text)
{
    juce::StringArray tokens;
    // Backslashes must become separators before the elements are sanitised, which would delete
    // them and join the neighbours into one name.
    tokens.addTokens (text.replaceCharacter ('\\', '/'), "/", {});

    juce::StringArray parts;
    for (const auto& token : tokens)
    {
        const auto part = sanitisePresetName (token);
        if (part.trim().isNotEmpty())
            parts.add (part);
    }

    // The last element is left out, so the preset name keeps characters that a file name may not
    // have.
    for (int i = 0; i < parts.size() - 1; ++i)
        parts.set (i, presetFileStem (parts[i]));

    return parts;
}

juce::File categoryFolder (const juce::File& root, const juce::StringArray& components)
{
    auto folder = root;
    for (int i = 0; i < components.size() - 1; ++i)
    {
        // Every element goes through the stem rules again, so that no element
        // can climb out of the root or jump to an absolute path.
        folder = folder.getChildFile (presetFileStem (components[i]));
    }
    return folder;
}

juce::File presetFileFor (const juce::File& folder, const juce::String& name)
{
    const auto pattern = juce::String ("*") + presetFileExtension;
    // Opens each preset file directly in the folder and compares the stored name exactly,
    // including case.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, pattern))
        if (readPresetName (file) == name)
            return file;

    return newPresetFileFor (folder, name);
}

juce::File newPresetFileFor (const juce::File& folder, const juce::String& name)
{
    const auto stem = presetFileStem (name);
    // The first try has no number, and a folder of the same name also counts as taken. If
    // "Lead.velkhorn" exists, the next candidate is "Lead 2.velkhorn".
    for (int number = 1;; ++number)
    {
        const auto fileName = (number == 1 ? stem : stem + " " + juce::String (number)) + presetFileExtension;
        const auto candidate = folder.getChildFile (fileName);
        if (! candidate.exists())
            return candidate;
    }
}

juce::File withPresetExtension (const juce::File& file)
{
    if (file == juce::File() || file.hasFileExtension (presetFileExtension))
        return file;
    return file.withFileExtension (presetFileExtension);
}

bool isInsideFolder (const juce::File& file, const juce::File& folder)
{
    return folder.getFullPathName().isNotEmpty() && file.isAChildOf (folder);
}

juce::File dataDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quorvantix")
        .getChildFile ("Velkhorn");
}

} // namespace velkhorn::parameters
