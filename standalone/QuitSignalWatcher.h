#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

#if JUCE_LINUX || JUCE_BSD
 #include <signal.h>
#endif

namespace velkhorn::standalone
{

/** Turns SIGINT (Ctrl+C in a terminal) and SIGTERM (kill, a desktop logging out) into
    a quit request on the message thread, so that the program quits as it does from its
    own window: state saved, dialogs closed, devices shut down, exit code 0.

    The handler only writes one byte into a pipe; the message loop wakes on the pipe and
    posts the callback, which first handles the window system's events already received,
    so the state saved on the way out holds them; a callback still posted when the watcher
    goes is dropped. The previous handlers come back when the watcher goes.
    Elsewhere the system's own quit request reaches the application. One watcher at a
    time; made and destroyed on the message thread, after JUCE's
    message manager exists (which installs its own SIGINT handler that quits without
    saving). */
class QuitSignalWatcher
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitRequested);
    ~QuitSignalWatcher();

    /** False when the pipe or the handlers could not be set up; signals then keep
        their previous handling. */
    bool isWatching() const noexcept { return readEnd >= 0; }

private:
    void drainAndNotify();

    // Shared with the posted requests, which hold it weakly.
    std::shared_ptr<std::function<void()>> onQuit;
    int readEnd = -1;
    int writeEnd = -1;
#if JUCE_LINUX || JUCE_BSD
    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};
#endif

    JUCE_DECLARE_NON_COPYABLE (QuitSignalWatcher)
};

} // namespace velkhorn::standalone
