// The feed's hand-over protocol between the audio thread, the meter thread
// and the editor: the published snapshot, the peak, the scope pushes, the
// sample rate, and the meter thread itself.
#include "meterfeed/MeterTestDriver.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using metertest::HopDriver;

TEST (MeterFeed, BeforeAnyAudioTheSnapshotHoldsItsDefaults)
{
    MeterFeed feed;
    MeterSnapshot s;
    s.lowCorrelation = -0.5f; // overwritten by the copy
    feed.copySnapshot (s);

    for (const float level : s.spectrumDb)
        EXPECT_EQ (level, 0.0f);
    EXPECT_EQ (s.lowCorrelation, 1.0f);
    EXPECT_EQ (s.highCorrelation, 1.0f);
    EXPECT_EQ (s.splitHz, 120.0f);
    EXPECT_EQ (s.historyLength, 0);
    EXPECT_EQ (s.noteCount, 0);
    for (const auto& row : s.noteLoudness)
    {
        EXPECT_EQ (row.lufs, -200.0f);
        EXPECT_EQ (row.note, -1);
    }
    EXPECT_EQ (s.heldNote, -1);
    EXPECT_EQ (s.fundamentalHz, 0.0f);
    EXPECT_EQ (s.cutoffHz, 0.0f);
    EXPECT_EQ (feed.getMomentaryLufs(), -100.0f);
    EXPECT_EQ (feed.takePeak(), 0.0f);
}

TEST (MeterFeed, CountsItsPublicationsSoThatReadersCanTellOlderAnalysis)
{
    HopDriver driver;
    auto& feed = *driver.feed;
    MeterSnapshot s;
    EXPECT_EQ (feed.publicationCount(), 0u);
    EXPECT_EQ (feed.copySnapshot (s), 0u);

    driver.silentHops (3);
    EXPECT_EQ (feed.publicationCount(), 3u);
    EXPECT_EQ (feed.copySnapshot (s), 3u);

    // A complete snapshot published from outside replaces the analysis whole.
    MeterSnapshot own;
    own.heldNote = 52;
    own.noteCount = 2;
    feed.publish (own);
    EXPECT_EQ (feed.copySnapshot (s), 4u);
    EXPECT_EQ (s.heldNote, 52);
    EXPECT_EQ (s.noteCount, 2);
    EXPECT_EQ (s.spectrumDb[0], 0.0f);
}

TEST (MeterFeed, PeakIsTheLargestSinceTheLastTake)
{
    MeterFeed feed;
    feed.raisePeak (0.3f);
    feed.raisePeak (0.5f);
    feed.raisePeak (0.2f);
    EXPECT_EQ (feed.takePeak(), 0.5f);
    EXPECT_EQ (feed.takePeak(), 0.0f);

    // A silent block does not lower a peak not yet taken.
    feed.raisePeak (0.7f);
    feed.raisePeak (0.0f);
    feed.raisePeak (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (feed.takePeak(), 0.7f);
}

TEST (MeterFeed, OutputBeyondTheAnalysisFifoIsDroppedSilently)
{
    MeterFeed feed;
    feed.stopThread (2000);
    const std::vector<float> block (10000, 0.1f);
    EXPECT_EQ (feed.pushOutput (block.data(), block.data(), 10000), 10000);
    EXPECT_EQ (feed.pushOutput (block.data(), block.data(), 10000), 6383);
    EXPECT_EQ (feed.pushOutput (block.data(), block.data(), 10000), 0);
    EXPECT_EQ (feed.pushOutput (block.data(), block.data(), 0), 0);
    EXPECT_EQ (feed.takePeak(), 0.0f);
}

TEST (MeterFeed, QueuedOutputIsAnalysedHopByHop)
{
    MeterFeed feed;
    feed.stopThread (2000);
    std::vector<float> block (700);
    for (int i = 0; i < 700; ++i)
        block[(size_t) i] = metertest::sine (997.0, 0.5, 48000.0, i);

    EXPECT_FALSE (feed.analyseNextHop());
    feed.pushOutput (block.data(), block.data(), 300);
    EXPECT_FALSE (feed.analyseNextHop());
    feed.pushOutput (block.data() + 300, block.data() + 300, 400);
    EXPECT_TRUE (feed.analyseNextHop());
    EXPECT_FALSE (feed.analyseNextHop());

    // One hop of a 997 Hz tone at half scale in both channels: -6 LUFS.
    EXPECT_NEAR (feed.getMomentaryLufs(), -6.02f, 0.1f);
}

TEST (MeterFeed, ScopePushCountsOneOverflowPerCallThatDidNotFit)
{
    MeterFeed feed;
    feed.stopThread (2000);
    const std::vector<float> block (40000, 0.1f);

    EXPECT_EQ (feed.pushScope (block.data(), block.data(), 0), 0);
    EXPECT_EQ (feed.pendingScopeOverflows(), 0);

    EXPECT_EQ (feed.pushScope (block.data(), block.data(), 40000), 40000);
    EXPECT_EQ (feed.pendingScopeOverflows(), 0);

    // Too large: what fits is written, and one overflow is counted.
    EXPECT_EQ (feed.pushScope (block.data(), block.data(), 40000), 25535);
    EXPECT_EQ (feed.pendingScopeOverflows(), 1);

    // No room at all: nothing is written and one more overflow is counted.
    EXPECT_EQ (feed.pushScope (block.data(), block.data(), 64), 0);
    EXPECT_EQ (feed.pendingScopeOverflows(), 2);

    // Nothing asked, nothing counted.
    EXPECT_EQ (feed.pushScope (block.data(), block.data(), 0), 0);
    EXPECT_EQ (feed.pendingScopeOverflows(), 2);
}

TEST (MeterFeed, PlayedNoteValuesReachTheSnapshot)
{
    HopDriver driver;
    driver.feed->publishPlayedNote (45, 110.0f, 1234.5f);
    driver.silentHops (1);
    const auto s = driver.snapshot();
    EXPECT_EQ (s.heldNote, 45);
    EXPECT_EQ (s.fundamentalHz, 110.0f);
    EXPECT_EQ (s.cutoffHz, 1234.5f);
}

//==============================================================================
// Sample rates the analysis must never see.

namespace
{
struct BadRateCase
{
    const char* name;
    double rate;
};

class UnusableRate : public ::testing::TestWithParam<BadRateCase>
{
};
} // namespace

TEST_P (UnusableRate, IsIgnoredAndTheAnalysisKeepsItsRate)
{
    HopDriver driver;
    driver.feed->publishPlayedNote (40, 82.4f, 500.0f);
    driver.hops (10, [] (std::int64_t n, float& l, float& r) { l = r = metertest::sine (997.0, 0.5, 48000.0, n); });
    driver.feed->publishPlayedNote (-1, 0.0f, 500.0f);
    driver.silentHops (1);
    ASSERT_EQ (driver.snapshot().noteCount, 1);

    // Were the rate taken, the design would empty the note list.
    driver.feed->setSampleRate (GetParam().rate);
    driver.silentHops (3);
    const auto s = driver.snapshot();
    EXPECT_EQ (s.noteCount, 1);
    EXPECT_TRUE (std::isfinite (s.noteLoudness[0].lufs));
    EXPECT_TRUE (std::isfinite (driver.feed->getMomentaryLufs()));
}

INSTANTIATE_TEST_SUITE_P (Rates, UnusableRate,
    ::testing::Values (BadRateCase { "zero", 0.0 }, BadRateCase { "negative", -44100.0 },
                       BadRateCase { "notANumber", std::numeric_limits<double>::quiet_NaN() },
                       BadRateCase { "infinite", std::numeric_limits<double>::infinity() }), velkhorn::test::caseName);

namespace
{
class OddRate : public ::testing::TestWithParam<BadRateCase>
{
};
} // namespace

TEST_P (OddRate, GivesFiniteResults)
{
    // Finite but far from any audio rate: the analysis still stays finite and bounded.
    HopDriver driver (GetParam().rate);
    driver.feed->publishPlayedNote (60, 261.6f, 500.0f);
    std::uint32_t seed = 3;
    driver.hops (50, [&] (std::int64_t, float& l, float& r)
    {
        seed = seed * 1664525u + 1013904223u;
        l = (float) ((double) (seed >> 8) / (double) (1u << 24) - 0.5);
        r = 0.5f * l;
    });

    const auto s = driver.snapshot();
    for (const float level : s.spectrumDb)
    {
        EXPECT_GE (level, -100.0f);
        EXPECT_LE (level, 0.0f);
    }
    EXPECT_TRUE (std::isfinite (s.lowCorrelation));
    EXPECT_TRUE (std::isfinite (s.highCorrelation));
    EXPECT_TRUE (std::isfinite (s.splitHz));
    EXPECT_TRUE (std::isfinite (s.noteLoudness[0].lufs));
    EXPECT_TRUE (std::isfinite (driver.feed->getMomentaryLufs()));
    for (const float v : s.scopeSub)
        EXPECT_TRUE (std::isfinite (v));
}

INSTANTIATE_TEST_SUITE_P (Rates, OddRate,
    ::testing::Values (BadRateCase { "oneHertz", 1.0 }, BadRateCase { "telephone", 8000.0 },
                       BadRateCase { "veryHigh", 768000.0 }, BadRateCase { "absurd", 1.0e12 }), velkhorn::test::caseName);

//==============================================================================
// The meter thread itself.

TEST (MeterThread, AnalysesQueuedOutputAndPublishes)
{
    MeterFeed feed;
    feed.setSampleRate (48000.0);
    feed.publishPlayedNote (45, 110.0f, 800.0f);

    std::vector<float> block (512);
    // 30 blocks fit the analysis queue at once.
    for (int b = 0; b < 30; ++b)
    {
        for (int i = 0; i < 512; ++i)
            block[(size_t) i] = metertest::sine (997.0, 0.5, 48000.0, b * 512 + i);
        ASSERT_EQ (feed.pushOutput (block.data(), block.data(), 512), 512);
    }

    // The thread works the queue off by itself; the test only waits for it.
    const auto analysed = [&feed]
    {
        MeterSnapshot s;
        feed.copySnapshot (s);
        return s.noteCount == 1 && std::abs (feed.getMomentaryLufs() - (-6.02f)) < 0.05f;
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! analysed() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    MeterSnapshot s;
    feed.copySnapshot (s);
    EXPECT_EQ (s.noteCount, 1);
    EXPECT_EQ (s.heldNote, 45);
    EXPECT_NEAR (feed.getMomentaryLufs(), -6.02f, 0.05f);
}

TEST (MeterThread, StopsPromptlyWhenDestroyedWhileWaiting)
{
    // Destroying a feed whose thread waits for audio, or one destroyed right
    // after construction, returns inside the 2 s that the destructor gives the
    // thread to leave by itself (past them it would be killed).
    for (int i = 0; i < 5; ++i)
    {
        auto feed = std::make_unique<MeterFeed>();
        if (i % 2 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        ASSERT_TRUE (feed->isThreadRunning());
        const auto start = std::chrono::steady_clock::now();
        feed.reset();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT (took, std::chrono::milliseconds (2000)) << "destruction " << i;
    }
}

TEST (MeterThread, RunsAlongsideAnAudioThreadAndAnEditor)
{
    // An audio thread pushing blocks, the meter thread analysing and an
    // editor copying snapshots and taking the peak, all at once; a rate
    // change in the middle, as a host's re-preparation would make.
    MeterFeed feed;
    std::atomic<bool> audioDone { false };

    std::thread audio ([&]
    {
        std::vector<float> left (256), right (256);
        for (int block = 0; block < 600; ++block)
        {
            for (int i = 0; i < 256; ++i)
            {
                left[(size_t) i] = metertest::sine (110.0, 0.5, 48000.0, block * 256 + i);
                right[(size_t) i] = -left[(size_t) i];
            }
            for (int i = 0; i < 256; i += 64)
                feed.pushScope (left.data() + i, right.data() + i, 64);
            feed.publishPlayedNote (block % 50 < 40 ? 45 + (block / 50) % 3 : -1, 110.0f, 900.0f);
            feed.raisePeak (0.5f * (float) (block % 7) / 6.0f);
            feed.pushOutput (left.data(), right.data(), 256);
            if (block == 300)
                feed.setSampleRate (44100.0);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        audioDone.store (true);
    });

    float largestPeak = 0.0f;
    MeterSnapshot s;
    while (! audioDone.load())
    {
        feed.copySnapshot (s);
        largestPeak = std::max (largestPeak, feed.takePeak());
        EXPECT_LE (s.noteCount, 16);
        EXPECT_LE (s.historyLength, 200);
        EXPECT_TRUE (std::isfinite (feed.getMomentaryLufs()));
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    audio.join();
    largestPeak = std::max (largestPeak, feed.takePeak());

    EXPECT_NEAR (largestPeak, 0.5f, 1.0e-3f);
}

// The analysis filters run four lanes wide where the processor has AVX and on SSE2 pairs
// elsewhere: the two must give the very same numbers, hop after hop, through note changes.
TEST (MeterFeed, WideAndNarrowFiltersGiveTheSameNumbers)
{
    HopDriver wide, narrow;
    wide.feed->useWideLanes (true);
    narrow.feed->useWideLanes (false);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    // Hops 0-9 no note, then three notes (one of them again after a gap), then none.
    const auto noteAt = [] (int hop) { return hop < 10 ? -1 : hop < 25 ? 33 : hop < 30 ? -1 : hop < 45 ? 40 : hop < 60 ? 33 : -1; };

    for (int hop = 0; hop < 70; ++hop)
    {
        const int note = noteAt (hop);
        const float hz = note < 0 ? 0.0f : (float) (440.0 * std::pow (2.0, (note - 69) / 12.0));
        std::vector<float> left ((size_t) MeterFeed::hopSize), right ((size_t) MeterFeed::hopSize);
        for (int i = 0; i < MeterFeed::hopSize; ++i)
        {
            const float tone = metertest::sine (hz > 0.0f ? hz : 70.0, 0.5, 48000.0, wide.frame + i);
            left[(size_t) i] = tone + noise (random);
            right[(size_t) i] = 0.8f * tone + noise (random);
        }
        for (auto* driver : { &wide, &narrow })
        {
            driver->feed->publishPlayedNote (note, hz, 900.0f);
            driver->hops (1, [&] (std::int64_t n, float& l, float& r)
            {
                l = left[(size_t) (n - driver->frame)];
                r = right[(size_t) (n - driver->frame)];
            });
        }

        const auto a = wide.snapshot();
        const auto b = narrow.snapshot();
        ASSERT_EQ (a.lowCorrelation, b.lowCorrelation) << "hop " << hop;
        ASSERT_EQ (a.highCorrelation, b.highCorrelation) << "hop " << hop;
        ASSERT_EQ (a.lowHistory, b.lowHistory) << "hop " << hop;
        ASSERT_EQ (a.highHistory, b.highHistory) << "hop " << hop;
        ASSERT_EQ (a.noteCount, b.noteCount) << "hop " << hop;
        for (int row = 0; row < a.noteCount; ++row)
            ASSERT_EQ (a.noteLoudness[(size_t) row].lufs, b.noteLoudness[(size_t) row].lufs) << "hop " << hop << " row " << row;
        ASSERT_EQ (wide.feed->getMomentaryLufs(), narrow.feed->getMomentaryLufs()) << "hop " << hop;
    }
    EXPECT_EQ (wide.snapshot().noteCount, 3);
}
