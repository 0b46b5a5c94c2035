// The standalone program's look into Xlib's queue, which its message thread makes every
// 10 ms while the window is open: with nothing waiting, as almost always, it is a lock and
// a read of the queue's length. "percentAt100Hz" is the share of the message thread's time
// the looks take at that rate. Needs an X display; says so and measures nothing without.
#include "bench/JuceBenchmarkMain.h"
#include "standalone/WindowSystemEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <chrono>

namespace
{
void BM_LookWithNothingWaiting (benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("no X display");
        return;
    }
    juce::Component window;
    window.setBounds (100, 100, 300, 200);
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    while (velkhorn::standalone::WindowSystemEventsWatcher::handOnWaitingEvents())
    {
    }

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize (velkhorn::standalone::WindowSystemEventsWatcher::handOnWaitingEvents());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (state.iterations() > 0)
        state.counters["percentAt100Hz"] = 100.0 * elapsed.count() / (double) state.iterations() * 100.0;
}
BENCHMARK (BM_LookWithNothingWaiting);
} // namespace

int main (int argc, char** argv)
{
    // A bare X server without a window manager answers some of JUCE's requests for a new
    // window with errors, which would otherwise end the process.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    return velkhorn::bench::runBenchmarksWithJuce (argc, argv);
}
