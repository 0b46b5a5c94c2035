#pragma once

// The message loop run by hand, as a host's user interface thread runs it
// between its calls into the plug-in: timers, asynchronous updates and
// messages posted from other threads are delivered on the calling thread,
// which must be the message thread.
#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// One step of the message loop (JUCE's own, in juce_events).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velkhorn::test
{
/** Delivers whatever the message queue holds now (at most 64 messages), without waiting. */
inline void runPendingMessages()
{
    for (int i = 0; i < 64 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Runs the message loop until the condition holds or the time is up; the result is the condition's. */
inline bool runMessageLoopUntil (const std::function<bool()>& condition, int milliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    for (;;)
    {
        // Bounded by the clock as well: in a slow (sanitizer) build the timers can come
        // faster than their repaints, and the queue never runs dry.
        while (juce::Time::getMillisecondCounter() <= end && juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        if (condition() || juce::Time::getMillisecondCounter() > end)
            return condition();
        juce::Thread::sleep (2);
    }
}

/** Runs the message loop for that long. */
inline void runMessageLoopFor (int milliseconds)
{
    runMessageLoopUntil ([] { return false; }, milliseconds);
}
} // namespace velkhorn::test
