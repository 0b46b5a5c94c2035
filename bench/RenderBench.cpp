// Renders a fixed bass line through the whole processor and reports the
// real-time factor: seconds of audio rendered per second of CPU time.
#include "processor/PluginProcessor.h"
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

void renderPhrase (benchmark::State& state, const std::function<void (PluginProcessor&)>& configure, double sampleRate)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    auto processor = std::make_unique<PluginProcessor>();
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
    renderPhrase (state, [] (PluginProcessor&) {}, benchSampleRate);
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
    renderPhrase (state, setDefaults, benchSampleRate);
}

void BM_RenderHeavy (benchmark::State& state)
{
    renderPhrase (state, setHeavy, benchSampleRate);
}

void BM_RenderUnison (benchmark::State& state)
{
    const auto voices = (float) state.range (0);
    renderPhrase (state, [voices] (PluginProcessor& p) { setPlain (p, "uniVoices", voices); }, benchSampleRate);
}

/** Seven voices at 96 kHz: the grind path's cost doubles with the rate. */
void BM_RenderUnison96k (benchmark::State& state)
{
    const auto voices = (float) state.range (0);
    renderPhrase (state, [voices] (PluginProcessor& p) { setPlain (p, "uniVoices", voices); }, 96000.0);
}
} // namespace

BENCHMARK (BM_RenderDefault)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderDefaultPreset)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderHeavy)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderUnison)->Arg (1)->Arg (4)->Arg (7)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderUnison96k)->Arg (7)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
