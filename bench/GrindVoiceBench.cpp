// The grind path's hot loop alone: the literal reference's oversampled filter
// and shaper of one voice and its whole voices' sample (wavetable read, cutoff
// update, oversampler), and the shipped lanes, reported as base-rate samples
// per second and as the real-time factor at 48 kHz.
#include "processor/engine/grind/GrindLanes.h"
#include "processor/engine/grind/GrindVoices.h"
#include "reference/LiteralVoices.h"
#include "reference/ReferenceEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace velkhorn::engine;

constexpr double rate = 48000.0;

void setUpVoices (UnisonVoices& voices, ReferenceRenderer& renderer)
{
    for (auto& v : voices)
        v.prepare (rate);
    renderer.prepare (rate);
    renderer.setSmoothing (0.3, 0.0, 1.0);
    renderer.setModulation (true, 0.7, 20.0 * std::log10 (4.0));
    renderer.setShaperCurve (ShaperCurve::tanh);
}

void reportRate (benchmark::State& state)
{
    state.counters["samples_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() / rate, benchmark::Counter::kIsRate);
}

void BM_Oversampler (benchmark::State& state)
{
    velkhorn::reference::Oversampler oversampler;
    oversampler.prepare (rate);
    oversampler.filter.setDriveGain (0.3);
    oversampler.filter.setResonance (0.7);
    oversampler.filter.setCutoff (2000.0, rate);
    oversampler.shaper.setCurve (ShaperCurve::tanh);
    oversampler.shaper.setDriveGain (4.0);
    oversampler.shaper.setMix (1.0);
    double phase = 0.0, sum = 0.0;
    for (auto _ : state)
    {
        phase += 0.0021;
        phase -= std::floor (phase);
        sum += oversampler.process (phase - 0.5);
    }
    benchmark::DoNotOptimize (sum);
    reportRate (state);
}

/** A reader on the bank (built once) at the bench rate and wavetable position 0.4. */
WavetableReader benchReader()
{
    static const WavetableBank bank = []
    {
        WavetableBank b;
        b.build();
        return b;
    }();
    WavetableReader reader;
    reader.bank = &bank;
    reader.sampleRate = rate;
    reader.position = 0.4;
    return reader;
}

void BM_GrindVoice (benchmark::State& state)
{
    const WavetableReader reader = benchReader();

    UnisonVoices voices {};
    const auto renderer = velkhorn::reference::makeLiteralRenderer();
    setUpVoices (voices, *renderer);
    const int count = (int) state.range (0);
    layoutUnison (voices, count, 12.0, 0.6);
    double mainPhase = 0.0, sum = 0.0;
    for (auto _ : state)
    {
        mainPhase += 110.0 / rate;
        mainPhase -= std::floor (mainPhase);
        const auto pair = renderer->render (voices, count, reader, mainPhase, 110.0, 1.0, 2000.0);
        sum += pair.left + pair.right;
    }
    benchmark::DoNotOptimize (sum);
    reportRate (state);
}

/** One set of voices on the lanes, set up as the benchmarks below play them. */
struct LaneVoices
{
    LaneVoices (const EngineKernels& kernels, int voiceCount) : count (voiceCount)
    {
        for (auto& v : voices)
            v.prepare (rate);
        prepareGrindLanes (lanes, voices, rate, kernels);
        setLaneFilterDrive (lanes, 0.3);
        setLaneFilterResonance (lanes, 0.7);
        setLaneShaperCurve (lanes, velkhorn::engine::ShaperCurve::tanh);
        setLaneShaperDriveDecibels (lanes, 12.0);
        setLaneShaperMix (lanes, 1.0);
        layoutUnison (voices, count, 12.0, 0.6);
    }

    double render (const WavetableReader& reader) noexcept
    {
        mainPhase += 110.0 / rate;
        mainPhase -= std::floor (mainPhase);
        const auto pair = renderGrindLanes (lanes, voices, count, reader, mainPhase, 110.0, 1.0, 2000.0);
        return pair.left + pair.right;
    }

    UnisonVoices voices {};
    GrindLanes lanes;
    int count;
    double mainPhase = 0.0;
};

const EngineKernels& kernelsOfArgument (std::int64_t argument) noexcept
{
    return argument == 0   ? shippedEngineKernels()
         : argument == 2 ? engineKernels (InstructionSet::avx2)
                         : engineKernels (InstructionSet::sse2);
}

/** The same voices on the lanes, with the kernels the engine ships with on this processor
    (second argument 0), the SSE2 ones (1), or AVX2 where the processor has it (2). */
void BM_GrindLanes (benchmark::State& state)
{
    const WavetableReader reader = benchReader();
    LaneVoices one (kernelsOfArgument (state.range (1)), (int) state.range (0));
    double sum = 0.0;
    for (auto _ : state)
        sum += one.render (reader);
    benchmark::DoNotOptimize (sum);
    state.SetLabel (one.lanes.kernels->name);
    reportRate (state);
}

/** Two independent sets of voices, a sample of each in turn, with the shipped kernels: the
    time per sample of one set, against BM_GrindLanes, shows how much of a sample's time is
    the wait along its own chain (filter recurrence, then upsampling, drive, shaper and
    decimation of the same sample), which work from another sample could fill. */
void BM_GrindLanesTwoApart (benchmark::State& state)
{
    const WavetableReader reader = benchReader();
    LaneVoices first (shippedEngineKernels(), (int) state.range (0));
    LaneVoices second (shippedEngineKernels(), (int) state.range (0));
    double sum = 0.0;
    for (auto _ : state)
        sum += first.render (reader) + second.render (reader);
    benchmark::DoNotOptimize (sum);
    state.SetLabel (first.lanes.kernels->name);
    // Per sample of one set.
    state.counters["samples_per_second"] = benchmark::Counter (2.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["realtime_factor"] = benchmark::Counter (2.0 * (double) state.iterations() / rate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_Oversampler);
BENCHMARK (BM_GrindVoice)->Arg (1)->Arg (7);
BENCHMARK (BM_GrindLanes)->Args ({ 1, 0 })->Args ({ 2, 0 })->Args ({ 3, 0 })->Args ({ 4, 0 })->Args ({ 5, 0 })->Args ({ 7, 0 })->Args ({ 1, 1 })->Args ({ 7, 1 })
    ->Args ({ 7, 2 });
BENCHMARK (BM_GrindLanesTwoApart)->Arg (1)->Arg (7);

BENCHMARK_MAIN();
