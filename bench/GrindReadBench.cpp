// The voices' wavetable reads alone, as each instruction set's kernel makes them: seven
// detuned voices (the heavy sound's several-voice read) and eight queued samples of one voice
// (a one-voice run's reads), with the frame morph on, each voice at its own mip level and its
// phase moving as it would from sample to sample. Reported as reads of all lanes per second.
#include "processor/engine/grind/GrindLanes.h"
#include "processor/engine/grind/WavetableBank.h"
#include "processor/engine/kernels/CpuFeatures.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace velkhorn::engine;

const WavetableBank& bank()
{
    static const auto built = []
    {
        WavetableBank b;
        b.build();
        return b;
    }();
    return built;
}

void BM_ReadVoices (benchmark::State& state)
{
    const auto set = static_cast<InstructionSet> (state.range (0));
    const int count = (int) state.range (1);
    if (! runsOnThisProcessor (set))
    {
        state.SkipWithError ("this processor does not run the instruction set");
        return;
    }
    const auto read = engineKernels (set).readVoices;
    GrindTableRead table;
    table.samples = bank().samples.data();
    table.frames = bank().frameCount;
    table.frameA = 3;
    table.frameB = 4;
    table.mix = 0.37;
    table.sampleRate = 48000.0;

    alignas (64) GrindVoiceReads reads {};
    double increments[GrindLaneState::laneCount] {};
    for (int k = 0; k < count; ++k)
    {
        reads.phase[k] = 0.13 * k;
        reads.frequencyHz[k] = 55.0 * std::pow (2.0, 0.25 * k / 12.0);
        reads.level[k] = std::log2 (1023.0 * reads.frequencyHz[k] / 24000.0) + 1.0;
        increments[k] = reads.frequencyHz[k] / table.sampleRate;
    }
    alignas (64) double output[GrindLaneState::laneCount];
    double sum = 0.0;
    for (auto _ : state)
    {
        read (table, reads, output, count);
        sum += output[0];
        for (int k = 0; k < count; ++k)
        {
            const double p = reads.phase[k] + increments[k];
            reads.phase[k] = p >= 1.0 ? p - 1.0 : p;
        }
        benchmark::DoNotOptimize (sum);
    }
    state.counters["reads_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_ReadVoices)
    ->ArgNames ({ "set", "voices" })
    ->ArgsProduct ({ { (long) InstructionSet::sse2, (long) InstructionSet::avx2, (long) InstructionSet::avx512 }, { 5, 7, 8 } });

BENCHMARK_MAIN();
