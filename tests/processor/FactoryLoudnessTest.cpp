// The factory bank played as the benchmark's bass line: every preset sounds, at
// a loudness within 6 LU of every other one, without sitting on the ceiling.
#include "processor/PluginProcessor.h"

#include "parameters/FactoryPresets.h"
#include "support/BassLine.h"
#include "support/TemporaryHome.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double phraseSeconds = 8.0;

struct Rendering
{
    // Negative infinity stands for a silent rendering or a failed measurement, and the test tells
    // either from a real loudness with isfinite.
    double loudness = -HUGE_VAL;   // LUFS, integrated
    float peak = 0.0f;
    double shareNearCeiling = 0.0; // of all samples, |x| >= 0.95
};

// Processor, meter and buffers are all local and the result is returned by value, which lets the
// test call this from several threads at once.
Rendering renderPreset (int program)
{
    auto processor = std::make_unique<PluginProcessor>();
    // The preset is selected before prepareToPlay, so playback is prepared with its settings
    // already in place.
    processor->setCurrentProgram (program);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    auto* meter = ebur128_init (2, (unsigned long) sampleRate, EBUR128_MODE_I);
    // Output, grind and sub as stereo pairs; only the first pair, the main output, is measured.
    juce::AudioBuffer<float> buffer (6, blockSize);
    std::vector<float> interleaved ((size_t) blockSize * 2);

    Rendering result;
    juce::int64 nearCeiling = 0;
    juce::int64 total = 0;
    // 8 x 48000 / 512 is exactly 750 blocks.
    const int blocks = (int) (phraseSeconds * sampleRate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        auto midi = velkhorn::test::bassLineBlock (b, blockSize, sampleRate);
        processor->processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                const float x = buffer.getSample (c, i);
                // The meter takes interleaved frames: left of frame i at 2i, right at 2i + 1.
                interleaved[(size_t) (2 * i + c)] = x;
                result.peak = std::max (result.peak, std::abs (x));
                nearCeiling += std::abs (x) >= 0.95f ? 1 : 0;
                ++total;
            }
        }
        // The count is in frames, so blockSize and not the length of the vector.
        ebur128_add_frames_float (meter, interleaved.data(), (size_t) blockSize);
    }

    double loudness = -HUGE_VAL;
    if (ebur128_loudness_global (meter, &loudness) == EBUR128_SUCCESS)
        result.loudness = loudness;
    ebur128_destroy (&meter);
    result.shareNearCeiling = total > 0 ? (double) nearCeiling / (double) total : 0.0;
    return result;
}
} // namespace

TEST (FactoryLoudness, BassLineLoudnessIsEvenAcrossTheBank)
{
    TemporaryHome home;
    const auto& bank = velkhorn::parameters::factoryPresets();
    ASSERT_EQ ((int) bank.size(), velkhorn::parameters::factoryPresetCount);

    // Every preset renders on its own processor, so the bank is played on
    // several threads at once (the sanitizer builds are many times slower).
    std::vector<Rendering> renderings (bank.size());
    // hardware_concurrency may return 0 when the number is unknown; the lower bound then still
    // gives one thread.
    const int threadCount = (int) std::clamp (std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&renderings, t, threadCount]
        {
            // Threads take every threadCount-th preset: with 8 threads, number 2 renders 2, 10, 18
            // and so on. Each slot has one writer and the vector keeps its size, so no lock is
            // needed.
            for (size_t program = (size_t) t; program < renderings.size(); program += (size_t) threadCount)
                renderings[program] = renderPreset ((int) program);
        });
    // All threads must be joined before the results are read below.
    for (auto& thread : threads)
        thread.join();

    double loudest = -HUGE_VAL;
    double quietest = HUGE_VAL;
    for (size_t i = 0; i < renderings.size(); ++i)
    {
        const auto& r = renderings[i];
        const auto& name = bank[i].name;
        std::printf ("%-20s %7.2f LUFS  peak %.3f  near ceiling %.4f\n", name.toRawUTF8(), r.loudness, r.peak, r.shareNearCeiling);
        EXPECT_TRUE (std::isfinite (r.loudness)) << name << " is silent";
        EXPECT_LT (r.shareNearCeiling, 0.01) << name << " sits on the ceiling";
        // A silent preset has already failed above; its negative infinity would otherwise make the
        // spread infinite and hide the real one.
        if (std::isfinite (r.loudness))
        {
            loudest = std::max (loudest, r.loudness);
            quietest = std::min (quietest, r.loudness);
        }
    }
    EXPECT_LE (loudest - quietest, 6.0) << "loudest " << loudest << " LUFS, quietest " << quietest << " LUFS";
}
