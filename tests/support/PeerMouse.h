// Mouse presses and releases delivered through a component's window, as the window
// system delivers them: JUCE finds the component under the position and sends it the
// usual mouse events. The real pointer stays where it is.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velkhorn::testsupport
{
/** Sends one mouse event at a position in the component's coordinates, with the left
    button held (pressed) or not (released or moved). Needs the component on screen. */
inline bool sendMouseAt (juce::Component& component, juce::Point<float> position, bool leftButtonDown)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return false;

    const auto inPeer = peer->getComponent().getLocalPoint (&component, position);
    const auto mods = leftButtonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
    return true;
}

inline bool pressMouseAt (juce::Component& component, juce::Point<float> position)
{
    return sendMouseAt (component, position, false) && sendMouseAt (component, position, true);
}

inline bool releaseMouseAt (juce::Component& component, juce::Point<float> position)
{
    return sendMouseAt (component, position, false);
}

/** A synthetic event for calling a component's mouse handlers directly, at a position in
    its coordinates. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1,
                             false);
}
} // namespace velkhorn::testsupport
