/*
 * Turns the embedded preset files into the factory bank. Each file's bytes are parsed as XML, its
 * path gives the category and file name, and its PARAM elements give pairs of id and value. The
 * entries are sorted, "Init" is put in front, and the finished bank is kept for the life of the
 * process. A file that does not parse or has another root tag is left out, so the bank can be
 * shorter than the table.
 */
#include "FactoryPresets.h"

#include "PresetFile.h"
#include "PresetStore.h"

#include <algorithm>
#include <cmath>

namespace velkhorn::parameters
{
namespace
{
std::vector<FactoryPreset> buildFactoryPresets()
{
    std::vector<FactoryPreset> parsed;
    parsed.reserve (embeddedPresetCount);

    for (std::size_t row = 0; row < embeddedPresetCount; ++row)
    {
        const auto& embedded = embeddedPresets[row];
        const auto path = juce::String::fromUTF8 (embedded.fileName != nullptr ? embedded.fileName : "");
        const auto text = (embedded.xmlText != nullptr && embedded.byteCount > 0)
                              ? juce::String::fromUTF8 (reinterpret_cast<const char*> (embedded.xmlText), (int) embedded.byteCount)
                              : juce::String();

        const auto root = parseXmlDocument (text);
        if (root == nullptr || ! root->getTagName().equalsIgnoreCase (presetRootTag))
            continue;

        FactoryPreset preset;
        // "ZEPH/Punchy.velkhorn" splits into category "ZEPH" and file "Punchy.velkhorn"; a path
        // without a slash has an empty category.
        const int slash = path.lastIndexOfChar ('/');
        preset.fileName = slash >= 0 ? path.substring (slash + 1) : path;
        preset.category = slash >= 0 ? path.substring (0, slash) : juce::String();
        preset.name = root->getStringAttribute ("name");
        // Without a name attribute the file name serves, cut at its last dot only:
        // "Whamp.velkhorn" becomes "Whamp".
        if (preset.name.isEmpty())
            preset.name = preset.fileName.containsChar ('.') ? preset.fileName.upToLastOccurrenceOf (".", false, false)
                                                             : preset.fileName;

        if (auto* state = root->getFirstChildElement())
        {
            for (auto* element : state->getChildIterator())
            {
                if (! element->getTagName().equalsIgnoreCase ("PARAM"))
                    continue;
                // A missing value attribute reads as 0 and is kept.
                const double value = element->getDoubleAttribute ("value", 0.0);
                // A value that is not a number never reaches a parameter.
                if (! std::isfinite (value))
                    continue;
                preset.values.emplace_back (element->getStringAttribute ("id"), static_cast<float> (value));
            }
        }

        parsed.push_back (std::move (preset));
    }

    std::sort (parsed.begin(), parsed.end(), [] (const FactoryPreset& a, const FactoryPreset& b)
               { return presetOrder (a.category, a.name, b.category, b.name); });

    std::vector<FactoryPreset> bank;
    bank.reserve (parsed.size() + 1);
    // Added after the sort, so "Init" stays at index 0 whatever the other names are.
    bank.push_back ({ "Init", {}, {}, {} });
    for (auto& preset : parsed)
        bank.push_back (std::move (preset));
    return bank;
}
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> bank = buildFactoryPresets();
    return bank;
}

} // namespace velkhorn::parameters
