// Events that a round trip on the program's display connection has read into Xlib's queue
// are not left there waiting for the server's next word: the program's watcher hands them
// on. Here a window is moved from outside, as a window manager would, and the program's
// connection then makes a round trip, as its repaint timer does when it waits for finished
// paints; the news of the move then sits in Xlib's queue, with nothing left to read on the
// connection.
#include <gtest/gtest.h>

// Xlib's macros (None among them) come after GoogleTest's headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "standalone/WindowSystemEvents.h"
#include "support/GuiTestSupport.h"
#include "support/MessageLoop.h"
#include "X11Desktop.h"

namespace
{
using velkhorn::test::runMessageLoopFor;
using velkhorn::test::runMessageLoopUntil;

class WindowSystemEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! velkhorn::test::haveDisplay() || ! desktop.isOpen())
            GTEST_SKIP() << "no X display";
        window.setBounds (100, 100, 300, 200);
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
        ASSERT_NE (window.getPeer(), nullptr);
        id = (::Window) window.getPeer()->getNativeHandle();
        ASSERT_TRUE (runMessageLoopUntil ([this] { return desktop.boundsOf (id) == juce::Rectangle<int> (100, 100, 300, 200); }));
        runMessageLoopFor (100);
    }

    /** Moves the window from outside and has the program's connection read the news of it
        into Xlib's queue without handing it on. */
    void moveAndLeaveTheNewsInXlibsQueue (juce::Rectangle<int> bounds)
    {
        desktop.moveAndResize (id, bounds);
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }

    juce::Component window;
    ::Window id = 0;
    velkhorn::test::X11Desktop desktop;
};

TEST_F (WindowSystemEvents, LeftInXlibsQueueAreHandedOnAtTheWatchersNextLook)
{
    const juce::Rectangle<int> moved (400, 300, 320, 210);
    moveAndLeaveTheNewsInXlibsQueue (moved);
    EXPECT_TRUE (velkhorn::standalone::WindowSystemEventsWatcher::handOnWaitingEvents());
    EXPECT_EQ (window.getScreenBounds(), moved);
    // Nothing is left waiting.
    EXPECT_FALSE (velkhorn::standalone::WindowSystemEventsWatcher::handOnWaitingEvents());
}

TEST_F (WindowSystemEvents, AreAllTakenInAtOnceOnRequest)
{
    const juce::Rectangle<int> moved (420, 310, 330, 220);
    moveAndLeaveTheNewsInXlibsQueue (moved);
    velkhorn::standalone::takeInWindowSystemEvents();
    EXPECT_EQ (window.getScreenBounds(), moved);
}
} // namespace
