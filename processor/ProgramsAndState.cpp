// Host programs (the factory bank) and the state blob the host keeps.
#include "PluginProcessor.h"

#include "parameters/FactoryPresets.h"
#include "parameters/PresetFile.h"
#include "parameters/StateTree.h"
#include "parameters/UntrustedXml.h"

#include <cmath>

namespace
{
namespace params = velkhorn::parameters;

constexpr float minEditorScale = 0.5f;
constexpr float maxEditorScale = 1.5f;

int factoryCount()
{
    return (int) params::factoryPresets().size();
}
} // namespace

int PluginProcessor::programForPresetIndex (int presetIndex) noexcept
{
    return juce::jlimit (0, params::factoryPresetCount - 1, presetIndex);
}

int PluginProcessor::getNumPrograms()
{
    return factoryCount();
}

int PluginProcessor::getCurrentProgram()
{
    return currentProgram.load (std::memory_order_relaxed);
}

void PluginProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= factoryCount())
        return;

    const juce::ScopedLock lock (presetLock);
    currentProgram.store (index, std::memory_order_relaxed);
    presetStore.load (index);
}

const juce::String PluginProcessor::getProgramName (int index)
{
    if (index < 0 || index >= factoryCount())
        return {};
    return params::factoryPresets()[(size_t) index].name;
}

void PluginProcessor::changeProgramName (int, const juce::String&)
{
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (presetLock);

    auto xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return;

    params::canonicaliseParamValues (*xml, apvts);
    xml->setAttribute ("program", presetStore.currentIndex);
    xml->setAttribute ("presetPath", presetStore.currentDisplayName());
    xml->setAttribute ("editorScale", (double) editorScale.load());

    copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = params::xmlFromStateBlob (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    const int program = xml->getIntAttribute ("program", 0);
    const auto presetPath = xml->getStringAttribute ("presetPath");
    xml->removeAttribute ("program");
    xml->removeAttribute ("presetPath");

    auto scale = xml->getDoubleAttribute ("editorScale", 1.0);
    if (! std::isfinite (scale))
        scale = 1.0;
    editorScale.exchange (juce::jlimit (minEditorScale, maxEditorScale, (float) scale));
    xml->removeAttribute ("editorScale");

    // Values that are not numbers are dropped here, before the tree-state sees them.
    const auto newState = params::prepareStateForInstall (juce::ValueTree::fromXml (*xml), apvts);

    const juce::ScopedLock lock (presetLock);
    const auto& entries = presetStore.rescan();

    int index = -1;
    if (presetPath.isNotEmpty())
    {
        for (int i = 0; i < (int) entries.size(); ++i)
        {
            if (presetStore.displayNameOf (i) == presetPath)
            {
                index = i;
                break;
            }
        }
    }
    // A user preset is known by its path alone: its number may stand for another file by now.
    if (index < 0 && program < factoryCount())
        index = program;

    // The preset becomes current with its own values as the reference; the saved
    // values then go over it, so the preset shows as modified where they differ.
    const bool presetLoaded = index >= 0 && index < (int) entries.size() && presetStore.load (index);

    apvts.replaceState (newState);
    params::applyStateToParameters (apvts);

    // A preset that is gone or unreadable must not stay shown as current.
    if (! presetLoaded)
        presetStore.makeCurrentStateInit();

    currentProgram.store (programForPresetIndex (presetStore.currentIndex), std::memory_order_relaxed);
}
