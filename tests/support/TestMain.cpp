// The main of every test executable: JUCE's GUI runtime (message manager,
// timers, the X display when a window opens) for the whole run, and an X error
// handler that ignores errors, since a bare Xvfb server without a window
// manager answers some of JUCE's requests with errors that would otherwise end
// the process.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler (ignoreXError);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    return RUN_ALL_TESTS();
}
