// The preset bar: its paint, the arrows and the poll. The menu and its actions are in
// PresetMenuActions.cpp.
#include "ui/PresetNavigator.h"

#include "parameters/FactoryPresets.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"

namespace velkhorn::ui
{
namespace
{
constexpr float arrowWidth = 34.0f;
constexpr float nextArrowLeft = 334.0f;
} // namespace

PresetNavigator::PresetNavigator (juce::AudioProcessor& processorToNotify, parameters::PresetStore& presetStore,
                                  juce::CriticalSection& presetStoreLock, PresetLoader loader)
    : processor (processorToNotify),
      store (presetStore),
      storeLock (presetStoreLock),
      presetLoader (std::move (loader))
{
    setSize (width, height);
    cachedName = currentName();
    // The modified mark comes with the first poll.
    startTimer (pollIntervalMs);
}

PresetNavigator::~PresetNavigator()
{
    stopTimer();
    // Closes a chooser that is still open; its answer then never comes.
    fileChooser.reset();
}

juce::String PresetNavigator::currentName() const
{
    const juce::ScopedLock lock (storeLock);
    const int index = store.currentIndex;
    if (index < 0 || index >= (int) store.entries.size())
        return {};
    return store.entries[(size_t) index].name;
}

bool PresetNavigator::loadPreset (int index)
{
    // The one place where the bar loads a preset.
    if (presetLoader != nullptr)
        return presetLoader (index);
    const juce::ScopedLock lock (storeLock);
    return store.load (index);
}

bool PresetNavigator::loadPresetFile (const juce::File& file)
{
    // One hold of the lock from the rescan to the load, so that no rescan from another
    // thread can move another file to the index in between (the lock is re-entrant).
    const juce::ScopedLock lock (storeLock);
    store.rescan();
    const int index = store.indexOfFile (file);
    return index >= 0 && loadPreset (index);
}

void PresetNavigator::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.position;
    if (position.y < 0.0f || position.y >= (float) height || position.x < 0.0f || position.x >= (float) width)
        return;

    if (position.x < arrowWidth)
        step (-1);
    else if (position.x >= nextArrowLeft)
        step (+1);
    else
        openMenu();
}

void PresetNavigator::step (int direction)
{
    {
        // The target is loaded under the same hold of the lock as the rescan that found it.
        const juce::ScopedLock lock (storeLock);
        const int count = (int) store.rescan().size();
        if (count > 0)
        {
            const int from = juce::jmax (store.currentIndex, 0);
            loadPreset (((from + direction) % count + count) % count);
        }
    }
    refreshAfterLoad();
}

void PresetNavigator::refreshAfterLoad()
{
    refresh (presetLoader == nullptr);
}

void PresetNavigator::refresh()
{
    refresh (true);
}

void PresetNavigator::refresh (bool tellHost)
{
    int index = -1;
    bool modified = false;
    {
        const juce::ScopedLock lock (storeLock);
        index = store.currentIndex;
        modified = store.isModified();
    }

    // Outside the lock: the host's listeners may call back into the processor.
    if (tellHost && index >= 0 && index < parameters::factoryPresetCount)
        processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));

    cachedName = currentName();
    cachedModified = modified;
    repaint();
}

void PresetNavigator::timerCallback()
{
    const auto name = currentName();
    bool modified = false;
    {
        const juce::ScopedLock lock (storeLock);
        modified = store.isModified();
    }

    if (name != cachedName || modified != cachedModified)
    {
        cachedName = name;
        cachedModified = modified;
        repaint();
    }
}

juce::String PresetNavigator::getShownText() const
{
    if (cachedName.isEmpty())
        return "(unsaved)";
    return cachedModified ? cachedName + " *" : cachedName;
}

void PresetNavigator::paint (juce::Graphics& g)
{
    g.setColour (Palette::controlBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);
    g.setColour (Palette::navigatorLine);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 3.0f, 1.0f);

    g.setFont (themeFontOfHeight (14.0f));
    g.setColour (Palette::arrow);
    g.drawText (juce::String::charToString (0x2039), juce::Rectangle<float> (0.0f, 0.0f, arrowWidth, (float) height),
                juce::Justification::centred, false);
    g.drawText (juce::String::charToString (0x203a),
                juce::Rectangle<float> (nextArrowLeft, 0.0f, arrowWidth, (float) height), juce::Justification::centred,
                false);

    g.setColour (Palette::navigatorLine);
    g.fillRect (34, 1, 1, 32);
    g.fillRect (334, 1, 1, 32);

    g.setFont (themeFontOfHeight (12.0f));
    g.setColour (Palette::textPrimary);
    g.drawText (getShownText(), juce::Rectangle<float> (48.0f, 0.0f, 258.0f, (float) height), juce::Justification::centredLeft,
                true);

    juce::Path triangle;
    triangle.addTriangle (313.0f, 16.0f, 321.0f, 16.0f, 317.0f, 21.0f);
    g.setColour (Palette::arrow);
    g.fillPath (triangle);
}

} // namespace velkhorn::ui
