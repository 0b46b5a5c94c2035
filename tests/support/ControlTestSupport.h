// Helpers of the control tests: mouse gestures through JUCE's own mouse input, a
// recorder of what a host hears from the processor, and lookups in a component tree.
#pragma once

#include "ui/Palette.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velkhorn::test
{
/** Sends mouse gestures to a window through its peer, as the platform layer would: JUCE
    finds the component under the mouse (honouring which components take clicks), counts
    clicks into double-clicks and delivers down, drag, up and wheel events. Only the
    window manager is left out. The window is put on the desktop for the driver's life.

    Keyboard modifiers reach the events through JUCE's current modifier state, which the
    driver sets for each gesture and clears afterwards. Run no message loop during a
    press: the display server's own pointer events would mix in. */
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& windowToDrive) : window (windowToDrive)
    {
        if (! window.isOnDesktop())
        {
            window.addToDesktop (0);
            ownsPeer = true;
        }
        window.setVisible (true);
        // The server's pointer goes to a corner where no test window lies.
        juce::Desktop::setMousePosition ({ 2879, 1799 });
        pause();
    }

    ~MouseDriver()
    {
        juce::ModifierKeys::currentModifiers = {};
        if (ownsPeer)
            window.removeFromDesktop();
    }

    /** A point of a component in the window's coordinates (transforms included). */
    juce::Point<float> inWindow (juce::Component& target, juce::Point<float> local) const
    {
        return window.getLocalPoint (&target, local);
    }

    void press (juce::Component& target, juce::Point<float> local, juce::ModifierKeys keys = {})
    {
        heldKeys = keys;
        last = inWindow (target, local);
        send (keys.withFlags (juce::ModifierKeys::leftButtonModifier));
    }

    /** Moves the held mouse to a point of the component pressed, in small steps as a hand
        would move it. */
    void dragTo (juce::Component& target, juce::Point<float> local, int steps = 8)
    {
        const auto from = last;
        const auto to = inWindow (target, local);
        for (int i = 1; i <= steps; ++i)
        {
            last = from + (to - from) * ((float) i / (float) steps);
            send (heldKeys.withFlags (juce::ModifierKeys::leftButtonModifier));
        }
    }

    void release()
    {
        send (heldKeys);
        heldKeys = {};
        juce::ModifierKeys::currentModifiers = {};
    }

    /** One click, then a pause that ends any series of clicks. */
    void click (juce::Component& target, juce::Point<float> local, juce::ModifierKeys keys = {})
    {
        press (target, local, keys);
        release();
        pause();
    }

    /** Two presses within the double-click time; JUCE sends the double-click on the
        second release. */
    void doubleClick (juce::Component& target, juce::Point<float> local, juce::ModifierKeys keys = {})
    {
        press (target, local, keys);
        release();
        press (target, local, keys);
        release();
        pause();
    }

    void wheel (juce::Component& target, juce::Point<float> local, float deltaY)
    {
        last = inWindow (target, local);
        send ({});
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        clock += 20;
        peer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, last, clock, details);
        pause();
    }

    /** Longer than JUCE's double-click time, so the next press starts a new series. */
    void pause() { clock += 1000; }

private:
    juce::ComponentPeer* peer() const { return window.getPeer(); }

    void send (juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        clock += 20;
        peer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, last, mods,
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  clock);
    }

    juce::Component& window;
    bool ownsPeer = false;
    juce::ModifierKeys heldKeys;
    juce::Point<float> last;
    // One clock for every driver of the process: JUCE compares event times across them.
    inline static juce::int64 clock = juce::Time::currentTimeMillis();
};

/** What a host hears from a processor: gesture begins and ends and value changes, in
    order. */
class HostRecorder : public juce::AudioProcessorListener
{
public:
    explicit HostRecorder (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        events.push_back ({ 'C', index, newValue });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'B', index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'E', index, 0.0f });
    }

    /** One parameter's events as letters: B a gesture's begin, C a run of value changes,
        E a gesture's end. A drag reads "BCE", a click on the current value "". */
    std::string shapeOf (const juce::RangedAudioParameter& parameter) const
    {
        std::string shape;
        for (const auto& event : events)
            if (event.index == parameter.getParameterIndex() && ! (event.kind == 'C' && ! shape.empty() && shape.back() == 'C'))
                shape += event.kind;
        return shape;
    }

    /** The indices of every parameter the host heard of. */
    std::vector<int> touchedParameters() const
    {
        std::vector<int> touched;
        for (const auto& event : events)
            if (std::find (touched.begin(), touched.end(), event.index) == touched.end())
                touched.push_back (event.index);
        return touched;
    }

    void clear() { events.clear(); }

    struct Event
    {
        char kind;
        int index;
        float value;
    };
    std::vector<Event> events;

private:
    juce::AudioProcessor& processor;
};

/** The component of a tree with the given name (the editor names every control after its
    parameter), as the wanted type; null when there is none. */
template <typename Control = juce::Component>
Control* findControl (juce::Component& root, const juce::String& name)
{
    for (auto* child : root.getChildren())
    {
        if (child->getName() == name)
            if (auto* control = dynamic_cast<Control*> (child))
                return control;
        if (auto* found = findControl<Control> (*child, name))
            return found;
    }
    return nullptr;
}

/** A plain sheet in the sections' colour to lay widgets out on for a screenshot. */
struct SectionSheet : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (velkhorn::ui::Palette::sectionBackground); }
};

/** Every component of a tree with the given name. */
inline int countNamed (juce::Component& root, const juce::String& name)
{
    int count = 0;
    for (auto* child : root.getChildren())
        count += (child->getName() == name ? 1 : 0) + countNamed (*child, name);
    return count;
}
} // namespace velkhorn::test
