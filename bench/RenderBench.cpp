// Renders a fixed bass line through the whole processor and reports the
// real-time factor: seconds of audio rendered per second of CPU time, for the
// shipped engine and (the same benchmark with /reference) the literal
// reference of tests/reference, so that their ratio comes from one run.
#include "processor/PluginProcessor.h"
#include "reference/ReferenceEngine.h"
#include "support/BassLine.h"
#include "support/Parameters.h"
#include "support/ReferenceSettings.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <utility>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double phraseSeconds = 8.0;

/** `reference`: the literal reference instead of the shipped engine. */
void renderPhrase (benchmark::State& state, const std::function<void (PluginProcessor&)>& configure, double sampleRate,
                   bool reference)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    auto processor = reference ? velkhorn::reference::makeReferenceProcessor() : std::make_unique<PluginProcessor>();
    configure (*processor);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (6, blockSize);
    const int blocks = (int) (phraseSeconds * sampleRate / blockSize);

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            auto midi = velkhorn::test::bassLineBlock (b, blockSize, sampleRate);
            processor->processBlock (buffer, midi);
        }
        benchmark::ClobberMemory();
    }

    const double audioSeconds = (double) blocks * blockSize / sampleRate * (double) state.iterations();
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

using velkhorn::test::setPlain;

void BM_RenderDefault (benchmark::State& state)
{
    renderPhrase (state, [] (PluginProcessor&) {}, benchSampleRate, state.range (0) != 0);
}

/** Every parameter at its default: the whole chain as a fresh instance plays it. */
void setDefaults (PluginProcessor& p)
{
    velkhorn::test::applyDefaultsAnd (p, {});
}

/** The heavy reference sound (tests/support/ReferenceSettings.h). */
void setHeavy (PluginProcessor& p)
{
    velkhorn::test::applyDefaultsAnd (p, velkhorn::test::heavySettings());
}

void BM_RenderDefaultPreset (benchmark::State& state)
{
    renderPhrase (state, setDefaults, benchSampleRate, state.range (0) != 0);
}

void BM_RenderHeavy (benchmark::State& state)
{
    renderPhrase (state, setHeavy, benchSampleRate, state.range (0) != 0);
}

void BM_RenderUnison (benchmark::State& state)
{
    const auto voices = (float) state.range (0);
    renderPhrase (state, [voices] (PluginProcessor& p) { setPlain (p, "uniVoices", voices); }, benchSampleRate,
                  state.range (1) != 0);
}

/** Seven voices at 96 kHz: the grind path's cost doubles with the rate. */
void BM_RenderUnison96k (benchmark::State& state)
{
    const auto voices = (float) state.range (0);
    renderPhrase (state, [voices] (PluginProcessor& p) { setPlain (p, "uniVoices", voices); }, 96000.0,
                  state.range (1) != 0);
}
} // namespace

BENCHMARK (BM_RenderDefault)->ArgName ("reference")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderDefaultPreset)->ArgName ("reference")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderHeavy)->ArgName ("reference")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderUnison)->ArgNames ({ "voices", "reference" })->ArgsProduct ({ { 1, 2, 4, 7 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderUnison96k)->ArgNames ({ "voices", "reference" })->ArgsProduct ({ { 7 }, { 0, 1 } })->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
