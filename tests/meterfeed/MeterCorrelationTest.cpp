// The split-band stereo correlation: below and above a split that follows the
// played note, and its two histories.
#include "meterfeed/MeterTestDriver.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using metertest::HopDriver;

namespace
{
enum class Right
{
    same,          // mono: right = left
    inverted,      // right = -left
    independent    // right is noise of its own
};

enum class Source
{
    sine,
    noise
};

struct CorrelationCase
{
    const char* name;
    Source source;
    double hz;            // the sine's frequency
    float fundamentalHz;  // of the played note; 0 for none (split at 120 Hz)
    Right right;
    float low;
    float high;
    float tolerance;
};

class SplitCorrelation : public ::testing::TestWithParam<CorrelationCase>
{
};
} // namespace

TEST_P (SplitCorrelation, ReadsTheRelationOfTheChannelsInTheirBand)
{
    const auto& c = GetParam();
    HopDriver driver;
    driver.feed->publishPlayedNote (c.fundamentalHz > 0.0f ? 45 : -1, c.fundamentalHz, 1000.0f);

    // Noise through a one-pole low-pass at about 230 Hz, so that both bands
    // carry a good share of its energy.
    std::mt19937 leftNoise (1), rightNoise (2);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    double leftState = 0.0, rightState = 0.0;
    const auto dark = [&uniform] (std::mt19937& generator, double& state)
    {
        state = 0.97 * state + 0.03 * uniform (generator);
        return (float) (4.0 * state);
    };

    // Three seconds: twelve time constants of the running means.
    driver.hops (282, [&] (std::int64_t n, float& l, float& r)
    {
        l = c.source == Source::sine ? metertest::sine (c.hz, 0.5, 48000.0, n) : dark (leftNoise, leftState);
        switch (c.right)
        {
            case Right::same: r = l; break;
            case Right::inverted: r = -l; break;
            case Right::independent: r = dark (rightNoise, rightState); break;
        }
    });

    const auto s = driver.snapshot();
    EXPECT_NEAR (s.lowCorrelation, c.low, c.tolerance);
    EXPECT_NEAR (s.highCorrelation, c.high, c.tolerance);
    EXPECT_FLOAT_EQ (s.splitHz, c.fundamentalHz >= 20.0f ? c.fundamentalHz * 1.4142135f : 120.0f);
}

INSTANTIATE_TEST_SUITE_P (Signals, SplitCorrelation,
    ::testing::Values (
        // A tone carries one band only; the other band, under 1 % of its
        // energy, gives no verdict and reads +1.
        CorrelationCase { "monoBass", Source::sine, 60.0, 0.0f, Right::same, 1.0f, 1.0f, 1.0e-4f },
        CorrelationCase { "invertedBass", Source::sine, 60.0, 0.0f, Right::inverted, -1.0f, 1.0f, 1.0e-4f },
        CorrelationCase { "invertedTreble", Source::sine, 1000.0, 0.0f, Right::inverted, 1.0f, -1.0f, 1.0e-4f },
        CorrelationCase { "monoTreble", Source::sine, 1000.0, 0.0f, Right::same, 1.0f, 1.0f, 1.0e-4f },
        // The same 300 Hz tone lies above a 120 Hz split but below the split
        // of a note at 300 Hz (424 Hz).
        CorrelationCase { "invertedAboveDefaultSplit", Source::sine, 300.0, 0.0f, Right::inverted, 1.0f, -1.0f, 1.0e-4f },
        CorrelationCase { "invertedBelowNoteSplit", Source::sine, 300.0, 300.0f, Right::inverted, -1.0f, 1.0f, 1.0e-4f },
        // Noise fills both bands.
        CorrelationCase { "monoNoise", Source::noise, 0.0, 0.0f, Right::same, 1.0f, 1.0f, 1.0e-4f },
        CorrelationCase { "invertedNoise", Source::noise, 0.0, 100.0f, Right::inverted, -1.0f, -1.0f, 1.0e-4f },
        CorrelationCase { "independentNoise", Source::noise, 0.0, 0.0f, Right::independent, 0.0f, 0.0f, 0.25f }), velkhorn::test::caseName);

TEST (SplitCorrelation, IndependentNoiseAboveTheSplitIsClearlyUncorrelated)
{
    // The wide high band averages many more independent values than the low
    // band, so its reading lies much closer to 0.
    HopDriver driver;
    std::mt19937 leftNoise (11), rightNoise (12);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    driver.hops (282, [&] (std::int64_t, float& l, float& r) { l = uniform (leftNoise); r = uniform (rightNoise); });

    EXPECT_NEAR (driver.snapshot().highCorrelation, 0.0f, 0.05f);
}

TEST (SplitCorrelation, SilenceReadsOneInBothBands)
{
    HopDriver driver;
    driver.silentHops (20);
    const auto s = driver.snapshot();
    EXPECT_EQ (s.lowCorrelation, 1.0f);
    EXPECT_EQ (s.highCorrelation, 1.0f);
}

TEST (SplitCorrelation, SplitFollowsTheNoteAndStaysBelowNyquist)
{
    HopDriver driver (44100.0);

    driver.feed->publishPlayedNote (43, 100.0f, 500.0f);
    driver.silentHops (1);
    EXPECT_NEAR (driver.snapshot().splitHz, 141.42136f, 1.0e-3f);

    driver.feed->publishPlayedNote (43, 19.9f, 500.0f);
    driver.silentHops (1);
    EXPECT_EQ (driver.snapshot().splitHz, 120.0f);

    // A fundamental whose split would lie above the Nyquist frequency (a
    // high note bent up at a low rate) keeps a working crossover.
    driver.feed->publishPlayedNote (127, 20000.0f, 500.0f);
    std::mt19937 noise (5);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    driver.hops (100, [&] (std::int64_t, float& l, float& r) { l = uniform (noise); r = -l; });

    const auto s = driver.snapshot();
    EXPECT_FLOAT_EQ (s.splitHz, (float) (0.45 * 44100.0));
    EXPECT_NEAR (s.lowCorrelation, -1.0f, 1.0e-4f);
    EXPECT_TRUE (std::isfinite (s.highCorrelation));
}

TEST (SplitCorrelation, HistoryKeepsTheLowestValueOfEachPairOfHopsOldestFirst)
{
    HopDriver driver;
    driver.silentHops (7);
    auto s = driver.snapshot();
    EXPECT_EQ (s.historyLength, 3);
    for (int j = 0; j < s.historyLength; ++j)
        EXPECT_EQ (s.lowHistory[(size_t) j], 1.0f);

    // Inverted bass: the low band reads -1 from its first hop on.
    driver.hops (4, [] (std::int64_t n, float& l, float& r) { l = metertest::sine (60.0, 0.5, 48000.0, n); r = -l; });
    s = driver.snapshot();
    ASSERT_EQ (s.historyLength, 5);
    EXPECT_EQ (s.lowHistory[0], 1.0f);
    EXPECT_EQ (s.lowHistory[1], 1.0f);
    EXPECT_EQ (s.lowHistory[2], 1.0f);
    EXPECT_NEAR (s.lowHistory[3], -1.0f, 1.0e-4f); // silent hop 7 with inverted hop 8
    EXPECT_NEAR (s.lowHistory[4], -1.0f, 1.0e-4f);

    // The history is 200 values long at most and keeps the newest.
    driver.silentHops (500);
    s = driver.snapshot();
    EXPECT_EQ (s.historyLength, 200);
}
