// The grind path's hot loop alone: the oversampled filter and shaper of one
// voice, and one voice's whole sample (wavetable read, cutoff update,
// oversampler), reported as base-rate samples per second and as the
// real-time factor of one voice at 48 kHz.
#include "processor/engine/grind/GrindLanes.h"
#include "processor/engine/grind/GrindVoices.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace velkhorn::engine;

constexpr double rate = 48000.0;

void setUpVoices (UnisonVoices& voices)
{
    for (auto& v : voices)
        v.prepare (rate);
    setFilterDrive (voices, 0.3);
    setFilterResonance (voices, 0.7);
    setShaperCurves (voices, velkhorn::engine::ShaperCurve::tanh);
    setShaperDrive (voices, 4.0);
    setShaperMix (voices, 1.0);
    for (auto& v : voices)
        v.oversampler.filter.setCutoff (2000.0, rate);
}

void reportRate (benchmark::State& state)
{
    state.counters["samples_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() / rate, benchmark::Counter::kIsRate);
}

void BM_Oversampler (benchmark::State& state)
{
    UnisonVoices voices {};
    setUpVoices (voices);
    auto& oversampler = voices[0].oversampler;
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
    setUpVoices (voices);
    const int count = (int) state.range (0);
    layoutUnison (voices, count, 12.0, 0.6);
    double mainPhase = 0.0, sum = 0.0;
    for (auto _ : state)
    {
        mainPhase += 110.0 / rate;
        mainPhase -= std::floor (mainPhase);
        const auto pair = renderUnisonVoices (voices, count, reader, mainPhase, 110.0, 1.0, 2000.0);
        sum += pair.left + pair.right;
    }
    benchmark::DoNotOptimize (sum);
    reportRate (state);
}

/** The same voices on the lanes, with the best kernels this processor has
    (second argument 0), the SSE2 baseline (1) or AVX2 where the processor has it (2). */
void BM_GrindLanes (benchmark::State& state)
{
    const WavetableReader reader = benchReader();

    UnisonVoices voices {};
    for (auto& v : voices)
        v.prepare (rate);
    GrindLanes lanes;
    const auto& kernels = state.range (1) == 0   ? bestGrindLaneKernels()
                         : state.range (1) == 2 ? avx2OrBaselineGrindLaneKernels()
                                                : baselineGrindLaneKernels();
    prepareGrindLanes (lanes, voices, rate, kernels);
    setLaneFilterDrive (lanes, 0.3);
    setLaneFilterResonance (lanes, 0.7);
    setLaneShaperCurve (lanes, velkhorn::engine::ShaperCurve::tanh);
    setLaneShaperDriveDecibels (lanes, 12.0);
    setLaneShaperMix (lanes, 1.0);
    const int count = (int) state.range (0);
    layoutUnison (voices, count, 12.0, 0.6);
    double mainPhase = 0.0, sum = 0.0;
    for (auto _ : state)
    {
        mainPhase += 110.0 / rate;
        mainPhase -= std::floor (mainPhase);
        const auto pair = renderGrindLanes (lanes, voices, count, reader, mainPhase, 110.0, 1.0, 2000.0);
        sum += pair.left + pair.right;
    }
    benchmark::DoNotOptimize (sum);
    state.SetLabel (lanes.kernels->name);
    reportRate (state);
}
} // namespace

BENCHMARK (BM_Oversampler);
BENCHMARK (BM_GrindVoice)->Arg (1)->Arg (7);
BENCHMARK (BM_GrindLanes)->Args ({ 1, 0 })->Args ({ 4, 0 })->Args ({ 7, 0 })->Args ({ 1, 1 })->Args ({ 7, 1 })
    ->Args ({ 7, 2 });

BENCHMARK_MAIN();
