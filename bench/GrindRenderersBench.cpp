// The reference and the shipped engine side by side: for each configuration,
// the whole processor renders the fixed bass line with the literal reference
// (tests/reference: the voices one at a time, the post chain's literal
// filters) and with the shipped kernels, alternately, and reports the real-time factor of each (audio
// seconds per second of the rendering thread's CPU time, the best of several
// repeats) and their ratio; where the processor has AVX-512, the AVX2 kernel's
// figures too. Measured in one run so that the ratio holds on a
// busy machine. Configurations: 1, 2, 4 and 7 voices, every parameter at its
// default, the heavy setting (seven voices, every modulation in use, chorus,
// widener, knock) and every factory preset, at 48 and 96 kHz, and the heavy
// setting at 192 kHz.
#include "parameters/FactoryPresets.h"
#include "processor/engine/grind/GrindLanes.h"
#include "processor/PluginProcessor.h"
#include "reference/ReferenceEngine.h"
#include "support/BassLine.h"
#include "support/Parameters.h"
#include "support/ReferenceSettings.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using velkhorn::engine::GrindRenderer;

constexpr int blockSize = 512;
constexpr double phraseSeconds = 4.0;
constexpr int repeats = 3;

using velkhorn::test::setPlain;

void setDefaults (PluginProcessor& p)
{
    velkhorn::test::applyDefaultsAnd (p, {});
}

/** The heavy reference sound (tests/support/ReferenceSettings.h). */
void setHeavy (PluginProcessor& p)
{
    velkhorn::test::applyDefaultsAnd (p, velkhorn::test::heavySettings());
}

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** A prepared processor of one renderer, configured; renders the phrase on demand. */
struct Player
{
    Player (std::unique_ptr<PluginProcessor> player, const std::function<void (PluginProcessor&)>& configure, double rate)
        : sampleRate (rate), processor (std::move (player))
    {
        configure (*processor);
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
    }

    /** Real-time factor of one pass over the phrase. */
    double renderOnce()
    {
        const int blocks = (int) (phraseSeconds * sampleRate / blockSize);
        const double start = threadSeconds();
        for (int b = 0; b < blocks; ++b)
        {
            auto midi = velkhorn::test::bassLineBlock (b, blockSize, sampleRate);
            processor->processBlock (buffer, midi);
        }
        const double used = threadSeconds() - start;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        return (double) blocks * blockSize / sampleRate / used;
    }

    double sampleRate;
    std::unique_ptr<PluginProcessor> processor;
    juce::AudioBuffer<float> buffer { 6, blockSize };
};

void compareRenderers (benchmark::State& state, const std::function<void (PluginProcessor&)>& configure, double rate)
{
    // Where the processor runs a kernel wider than AVX2, the AVX2 one is measured too: it is
    // what processors without AVX-512 run.
    const bool widerThanAvx2 = velkhorn::engine::widestInstructionSet() == velkhorn::engine::InstructionSet::avx512;
    Player scalar (velkhorn::reference::makeReferenceProcessor(), configure, rate);
    Player lanes (std::make_unique<PluginProcessor> (GrindRenderer::lanes), configure, rate);
    std::unique_ptr<Player> avx2;
    if (widerThanAvx2)
        avx2 = std::make_unique<Player> (std::make_unique<PluginProcessor> (GrindRenderer::lanesAvx2), configure, rate);
    double bestScalar = 0.0, bestLanes = 0.0, bestAvx2 = 0.0;
    for (auto _ : state)
        for (int r = 0; r < repeats; ++r)
        {
            bestScalar = std::max (bestScalar, scalar.renderOnce());
            bestLanes = std::max (bestLanes, lanes.renderOnce());
            if (avx2 != nullptr)
                bestAvx2 = std::max (bestAvx2, avx2->renderOnce());
        }
    state.counters["rtf_scalar"] = bestScalar;
    state.counters["rtf_lanes"] = bestLanes;
    state.counters["speedup"] = bestLanes / bestScalar;
    if (avx2 != nullptr)
    {
        state.counters["rtf_lanes_avx2"] = bestAvx2;
        state.counters["speedup_avx2"] = bestAvx2 / bestScalar;
    }
    state.SetLabel (velkhorn::engine::shippedEngineKernels().name);
}

void add (const std::string& name, std::function<void (PluginProcessor&)> configure, double rate)
{
    benchmark::RegisterBenchmark (name.c_str(), [configure, rate] (benchmark::State& state) { compareRenderers (state, configure, rate); })
        ->Iterations (1)
        ->Unit (benchmark::kMillisecond);
}

void registerAll()
{
    for (const double rate : { 48000.0, 96000.0 })
    {
        const std::string at = (juce::String ("/") + juce::String ((int) (rate / 1000.0)) + "k").toStdString();
        for (const int voices : { 1, 2, 4, 7 })
            add ((juce::String ("Voices") + juce::String (voices)).toStdString() + at,
                 [voices] (PluginProcessor& p) { setDefaults (p); setPlain (p, "uniVoices", (float) voices); }, rate);
        add ("Defaults" + at, setDefaults, rate);
        add ("Heavy" + at, setHeavy, rate);
    }
    add ("Heavy/192k", setHeavy, 192000.0);
    add ("Voices7/192k", [] (PluginProcessor& p) { setDefaults (p); setPlain (p, "uniVoices", 7.0f); }, 192000.0);

    const auto& bank = velkhorn::parameters::factoryPresets();
    for (const double rate : { 48000.0, 96000.0 })
        for (int program = 0; program < (int) bank.size(); ++program)
        {
            juce::String name = "Preset/" + juce::String (program) + "_";
            for (const auto c : bank[(size_t) program].name)
                name << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("_"));
            name << "/" << juce::String ((int) (rate / 1000.0)) << "k";
            add (name.toStdString(),
                 [program] (PluginProcessor& p) { p.setCurrentProgram (program); }, rate);
        }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    registerAll();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
