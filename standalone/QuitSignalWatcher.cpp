#include "standalone/QuitSignalWatcher.h"

#include "standalone/WindowSystemEvents.h"

#if JUCE_LINUX || JUCE_BSD

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace velkhorn::standalone
{
namespace
{
// The write end of the live watcher's pipe, read by the signal handler; -1 when none.
std::atomic<int> signalPipe { -1 };
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free atomic");

extern "C" void flagQuitRequest (int)
{
    const int savedErrno = errno;
    if (const int fd = signalPipe.load (std::memory_order_relaxed); fd >= 0)
    {
        const char byte = 'q';
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitRequested)
    : onQuit (std::make_shared<std::function<void()>> (std::move (onQuitRequested)))
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (signalPipe.load() < 0);

    int ends[2] {};
    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    readEnd = ends[0];
    writeEnd = ends[1];
    signalPipe.store (writeEnd);

    struct sigaction action {};
    action.sa_handler = flagQuitRequest;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGINT, &action, &previousInterrupt);
    ::sigaction (SIGTERM, &action, &previousTerminate);

    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int) { drainAndNotify(); }, POLLIN);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (readEnd < 0)
        return;

    ::sigaction (SIGINT, &previousInterrupt, nullptr);
    ::sigaction (SIGTERM, &previousTerminate, nullptr);
    signalPipe.store (-1);

    juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    ::close (readEnd);
    ::close (writeEnd);
}

void QuitSignalWatcher::drainAndNotify()
{
    // Several signals before the loop woke make one request.
    char bytes[64];
    while (::read (readEnd, bytes, sizeof (bytes)) > 0)
    {
    }

    // A move or a resize that the window system sent before the signal belongs in the state
    // saved on the way out. The request is posted rather than answered here (the loop serves
    // its descriptors in number order, and the pipe comes before the display's connection),
    // and it takes in what the window system has delivered before it quits.
    juce::MessageManager::callAsync ([weak = std::weak_ptr<std::function<void()>> (onQuit)]
                                     {
                                         if (weak.expired())
                                             return;
                                         takeInWindowSystemEvents();
                                         // The events may have ended the watcher.
                                         if (const auto callback = weak.lock(); callback != nullptr && *callback != nullptr)
                                             (*callback)();
                                     });
}

} // namespace velkhorn::standalone

#else

namespace velkhorn::standalone
{
QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitRequested)
    : onQuit (std::make_shared<std::function<void()>> (std::move (onQuitRequested)))
{
}
QuitSignalWatcher::~QuitSignalWatcher() = default;
void QuitSignalWatcher::drainAndNotify() {}
} // namespace velkhorn::standalone

#endif
