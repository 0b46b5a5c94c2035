// The main of the benchmarks that need JUCE's GUI runtime (the message manager, fonts,
// images): Google Benchmark's run inside it.
#pragma once

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace velkhorn::bench
{
inline int runBenchmarksWithJuce (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace velkhorn::bench
