/*
 * On Linux and BSD, hands events to JUCE by running the event loop's own callback for the X
 * connection's descriptor, the path the loop itself takes when that descriptor has bytes to read.
 * A direct call runs it whenever a display exists; the 10 ms timer runs it only when Xlib's queue
 * already holds something. Elsewhere all of this is empty stubs.
 */
#include "standalone/WindowSystemEvents.h"

#if JUCE_LINUX || JUCE_BSD

// The window system's connection and Xlib's queue of what it has delivered.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace velkhorn::standalone
{
namespace
{
::Display* displayConnection()
{
    // Asks for the existing instance, so a look outside JUCE's X11 lifetime opens no connection.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

void handOnConnectionEvents (::Display* display)
{
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
}
} // namespace

void takeInWindowSystemEvents()
{
    if (auto* display = displayConnection())
        handOnConnectionEvents (display);
}

WindowSystemEventsWatcher::WindowSystemEventsWatcher()
{
    startTimer (intervalMs);
}

WindowSystemEventsWatcher::~WindowSystemEventsWatcher()
{
    stopTimer();
}

void WindowSystemEventsWatcher::timerCallback()
{
    handOnWaitingEvents();
}

bool WindowSystemEventsWatcher::handOnWaitingEvents()
{
    auto* display = displayConnection();
    if (display == nullptr)
        return false;

    int waiting = 0;
    {
        // Held for the count alone: the block ends it before the callback runs.
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
    }
    if (waiting <= 0)
        return false;
    handOnConnectionEvents (display);
    return true;
}

} // namespace velkhorn::standalone

#else

namespace velkhorn::standalone
{
void takeInWindowSystemEvents() {}
WindowSystemEventsWatcher::WindowSystemEventsWatcher() {}
WindowSystemEventsWatcher::~WindowSystemEventsWatcher() = default;
void WindowSystemEventsWatcher::timerCallback() {}
bool WindowSystemEventsWatcher::handOnWaitingEvents() { return false; }
} // namespace velkhorn::standalone

#endif
