// The meter thread's cost: one analysis hop of 512 frames (spectrum,
// split-band correlation, momentary and per-note loudness, scope drain and
// traces, publication) computed synchronously, reported as CPU time per
// second of audio; the filters four lanes wide (AVX, what the meter thread runs
// where the processor has it) and on SSE2 pairs.
#include "processor/meterfeed/MeterFeed.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>
#include <numbers>

namespace
{
using std::numbers::pi;

/** One second of a held bass note: a sine sub under a detuned saw pair with
    a little stereo spread, made before timing starts. */
struct BassSignal
{
    explicit BassSignal (double rate)
    {
        const auto frames = (std::size_t) (rate / MeterFeed::hopSize) * MeterFeed::hopSize;
        for (auto* lane : { &left, &right, &sub, &grind })
            lane->resize (frames);

        for (std::size_t i = 0; i < frames; ++i)
        {
            const double t = (double) i / rate;
            const double a = 2.0 * std::fmod (55.0 * t, 1.0) - 1.0;
            const double b = 2.0 * std::fmod (55.3 * t, 1.0) - 1.0;
            const double s = std::sin (2.0 * pi * 55.0 * t);
            sub[i] = (float) (0.5 * s);
            grind[i] = (float) (0.2 * (a + b));
            left[i] = (float) (0.5 * s + 0.25 * a + 0.15 * b);
            right[i] = (float) (0.5 * s + 0.15 * a + 0.25 * b);
        }
    }

    int hops() const { return (int) (left.size() / MeterFeed::hopSize); }

    std::vector<float> left, right, sub, grind;
};

void BM_MeterHop (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    auto feed = std::make_unique<MeterFeed>();
    feed->stopThread (2000);
    feed->useWideLanes (state.range (1) != 0);
    feed->setSampleRate (rate);
    feed->publishPlayedNote (33, 55.0f, 800.0f);

    const BassSignal signal (rate);
    int hop = 0;

    for (auto _ : state)
    {
        const auto offset = (std::size_t) hop * MeterFeed::hopSize;
        hop = (hop + 1) % signal.hops();

        // What the audio thread leaves per hop: 512 scope frames, 64 at a time.
        for (std::size_t i = 0; i < MeterFeed::hopSize; i += 64)
            feed->pushScope (signal.sub.data() + offset + i, signal.grind.data() + offset + i, 64);

        feed->analyseHop (signal.left.data() + offset, signal.right.data() + offset);
    }

    const double audioSeconds = (double) state.iterations() * MeterFeed::hopSize / rate;
    state.counters["cpu_per_audio_second"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_MeterHop)->ArgNames ({ "rate", "wide" })->ArgsProduct ({ { 44100, 48000, 96000 }, { 1, 0 } })->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
