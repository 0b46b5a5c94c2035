// A mouse event made up by a test, for calling a component's mouse handlers directly
// where the position on the screen is all that matters (a drag measured on the screen).
// Gestures through the window go through MouseDriver (support/ControlTestSupport.h).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velkhorn::test
{
/** An event at a position in the component's coordinates, with these buttons held. */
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
} // namespace velkhorn::test
