#pragma once

#include <juce_events/juce_events.h>

namespace velkhorn::standalone
{

/** Handles every event the window system has delivered so far.

    JUCE's loop hands the display connection's events on when the connection has bytes to
    read. A round trip made elsewhere (the repaint timer's wait for its finished paints, say)
    reads whatever has arrived into Xlib's own queue, and those events would then wait for
    the server's next word: a resize from outside or a click could sit there while the
    window is otherwise quiet. Message thread only; does nothing without a display. */
void takeInWindowSystemEvents();

/** Looks into Xlib's queue a few times a frame and hands on what waits there, so no event
    stays behind for longer than that. A look is a read of the queue's length. */
class WindowSystemEventsWatcher : private juce::Timer
{
public:
    WindowSystemEventsWatcher();
    ~WindowSystemEventsWatcher() override;

    static constexpr int intervalMs = 10;

    /** One look: hands on the events waiting in Xlib's queue, if any; false when none waited. */
    static bool handOnWaitingEvents();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (WindowSystemEventsWatcher)
};

} // namespace velkhorn::standalone
