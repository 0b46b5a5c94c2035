#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace velkhorn::parameters
{

/** One preset file compiled into the program. */
struct EmbeddedPreset
{
    const char* fileName = nullptr;      // "Whamp.velkhorn" or "ZEPH/Punchy.velkhorn"
    const unsigned char* xmlText = nullptr;
    std::size_t byteCount = 0;           // without a terminator
};

/** The compiled preset files, in the order of their paths below resources/presets:
    embeddedPresets[0 .. embeddedPresetCount). */
extern const EmbeddedPreset* const embeddedPresets;
extern const std::size_t embeddedPresetCount;

/** One entry of the factory bank. */
struct FactoryPreset
{
    juce::String name;
    juce::String category;   // "ZEPH", or empty at the top level
    juce::String fileName;   // "Whamp.velkhorn"; empty for "Init"
    std::vector<std::pair<juce::String, float>> values;   // in the order of the text; empty for "Init"
};

/** Number of entries of the factory bank: "Init" and 33 presets. */
inline constexpr int factoryPresetCount = 34;

/** The factory bank: "Init" first, then the compiled presets in preset-list
    order. Built on first use, from whichever thread asks first, and shared
    read-only by every processor of the process. */
const std::vector<FactoryPreset>& factoryPresets();

} // namespace velkhorn::parameters
