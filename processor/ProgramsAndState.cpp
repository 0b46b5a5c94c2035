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

const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

int factoryCount()
{
    return (int) params::factoryPresets().size();
}

bool onMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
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
    loadPresetForHost (index);
}

bool PluginProcessor::loadPreset (int index)
{
    bool loaded = false;
    {
        const juce::ScopedLock lock (presetLock);
        loaded = loadPresetForHost (index);
    }
    // Off the message thread the host hears of the program together with the values.
    if (loaded && onMessageThread())
        tellHostOfProgramChange();
    return loaded;
}

bool PluginProcessor::loadPresetForHost (int index)
{
    // On the message thread every value reaches the host at once, as an edit, so a change the
    // host makes afterwards comes later and wins. On any other thread (the host's own, in a
    // host whose thread is not the one the plug-in's messages run on, as on Linux while the
    // editor is closed) the VST3 wrapper would keep each change and report it with the next
    // audio block, as if made after whatever the host set in between; the host then writes it
    // back into the parameter over its own. There the preset goes into the parameters without
    // a word to the host, and the host is told on the message thread once its own calls after
    // the program change have come in.
    if (onMessageThread())
        return presetStore.load (index);

    const bool loaded = presetStore.load (index, [this] (const juce::ValueTree& state) { installWithoutTellingHost (state); });
    if (loaded)
        tellHostLater();
    return loaded;
}

void PluginProcessor::installWithoutTellingHost (const juce::ValueTree& state)
{
    auto installed = state.createCopy();
    for (auto child : installed)
    {
        const auto id = child.getProperty (idProperty).toString();
        auto* parameter = apvts.getParameter (id);
        auto* raw = apvts.getRawParameterValue (id);
        double plain = 0.0;
        if (parameter == nullptr || raw == nullptr || ! params::readFiniteValue (child.getProperty (valueProperty), plain))
            continue;

        const float normalised = parameter->convertTo0to1 (static_cast<float> (plain));
        if (normalised != parameter->getValue())
        {
            // The plain setter changes the value and tells no listener; the tree-state's own
            // copy of it, which the audio thread reads, is set alongside.
            static_cast<juce::AudioProcessorParameter&> (*parameter).setValue (normalised);
            raw->store (parameter->convertFrom0to1 (parameter->getValue()));
            const auto hostIndex = (size_t) parameter->getParameterIndex();
            if (hostIndex < untoldChanges.size())
                untoldChanges[hostIndex].store (true);
        }
        // The tree gets exactly the values the tree-state holds, so replacing it changes no
        // parameter and tells no one.
        child.setProperty (valueProperty, static_cast<double> (raw->load()), nullptr);
    }
    apvts.replaceState (installed);
}

void PluginProcessor::tellHostLater()
{
    const int request = ++hostTelling->latestRequest;
    const double due = juce::Time::getMillisecondCounterHiRes() + hostSettleMilliseconds;
    juce::MessageManager::callAsync ([telling = hostTelling, request, due] { tellHostWhenDue (telling, request, due); });
}

void PluginProcessor::tellHostWhenDue (std::shared_ptr<HostTelling> telling, int request, double dueMilliseconds)
{
    // Only the latest of several program changes in a row is told.
    if (telling->latestRequest.load() != request)
        return;

    // A timer started while the timer thread sleeps counts from its last wake-up, and may come
    // much too early: the wait is measured here, and taken up again for what is left of it.
    const double wait = dueMilliseconds - juce::Time::getMillisecondCounterHiRes();
    if (wait > 0.0)
    {
        juce::Timer::callAfterDelay ((int) std::ceil (wait), [telling, request, dueMilliseconds]
        {
            tellHostWhenDue (telling, request, dueMilliseconds);
        });
        return;
    }

    const juce::ScopedLock lock (telling->lock);
    if (telling->processor != nullptr)
        telling->processor->tellHostOfQuietChanges (request);
}

void PluginProcessor::ToldChanges::parameterValueChanged (int parameterIndex, float)
{
    // Any thread, the audio thread too: a flag, nothing more.
    if (parameterIndex >= 0 && parameterIndex < (int) processor.untoldChanges.size())
        processor.untoldChanges[(size_t) parameterIndex].store (false);
}

void PluginProcessor::tellHostOfQuietChanges (int request)
{
    // A later program change or a restored state (on the host's thread, maybe while this
    // runs) makes this telling stale: it stops there, before another old value goes out.
    const auto superseded = [this, request] { return hostTelling->latestRequest.load() != request; };

    // Each value the host has not heard of since, as it stands now.
    const auto& parameters = getParameters();
    for (int i = 0; i < parameters.size() && i < (int) untoldChanges.size(); ++i)
    {
        if (superseded())
            return;
        if (untoldChanges[(size_t) i].exchange (false))
            parameters[i]->sendValueChangedMessageToListeners (parameters[i]->getValue());
    }
    if (! superseded())
        tellHostOfProgramChange();
}

void PluginProcessor::tellHostOfProgramChange()
{
    // Where the host's program differs from ours, the VST3 wrapper sets it and has the host read
    // every parameter's value back.
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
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

    // The restored state supersedes a program change the host has not yet been told of.
    ++hostTelling->latestRequest;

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

    // A host that restores a state reads every value back itself; nothing is left to tell it
    // (a telling of an earlier program change that is under way stops at the next value).
    for (auto& untold : untoldChanges)
        untold.store (false);

    currentProgram.store (programForPresetIndex (presetStore.currentIndex), std::memory_order_relaxed);
}
