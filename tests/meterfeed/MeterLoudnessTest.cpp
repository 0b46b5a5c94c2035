// The momentary loudness against an independent BS.1770 meter (libebur128)
// fed the very same frames: tones across the band, in one channel or both,
// noise, and a synthetic bass line, at the common rates.
#include "meterfeed/MeterTestDriver.h"
#include "support/CaseName.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using metertest::HopDriver;

namespace
{
// Wraps a two-channel libebur128 state. The test gives it each hop that the driver has just
// analysed, then reads both meters at the same point in the signal.
struct ReferenceMeter
{
    // The rate is cut to a whole number, which loses nothing for the rates in the table.
    // ebur128_init returns null on failure, so the test asserts on state before it adds frames.
    explicit ReferenceMeter (double rate)
        : state (ebur128_init (2, (unsigned long) rate, EBUR128_MODE_M), &destroy)
    {
    }

    // The length comes from left alone, so right must hold at least as many samples.
    void add (const std::vector<float>& left, const std::vector<float>& right)
    {
        interleaved.resize (2 * left.size());
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        // The count is in frames, not floats: 512 frames stand for 1024 interleaved values.
        ebur128_add_frames_float (state.get(), interleaved.data(), left.size());
    }

    double momentary() const
    {
        double lufs = 0.0;
        ebur128_loudness_momentary (state.get(), &lufs);
        return lufs;
    }

    // ebur128_destroy takes the address of the pointer and nulls it, while unique_ptr hands its
    // deleter the plain pointer. This adapter passes the address of its own copy.
    static void destroy (ebur128_state* s)
    {
        ebur128_destroy (&s);
    }

    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state;
    // Kept between calls so that hops of equal size reuse the same storage.
    std::vector<float> interleaved;
};

enum class Kind
{
    sineBoth,
    sineLeft,
    noise,
    bassLine
};

struct LoudnessCase
{
    const char* name;
    double rate;
    Kind kind;
    // Read for the two sine kinds only; the noise and bass line rows put 0 here.
    double hz;
    // Peak value for the sines, standard deviation for the noise; the bass line has its own fixed
    // level.
    double amplitude;
};

/** A bass figure: a band-limited saw with a decaying envelope per note and
    a 25 % gap, four notes per second. */
float bassLine (double rate, std::int64_t n)
{
    static constexpr double notes[] { 41.2, 41.2, 82.4, 55.0, 61.7, 41.2, 73.4, 49.0 };
    const double t = (double) n / rate;
    // At 48 kHz, frame 30000 gives t = 0.625 and t * 4 = 2.5: step 2 (82.4 Hz), halfway through
    // its quarter second, with an envelope of exp(-1.5), about 0.22.
    const int step = (int) (t * 4.0);
    const double inNote = t * 4.0 - step;
    if (inNote > 0.75)
        return 0.0f;

    const double hz = notes[step % 8];
    double saw = 0.0;
    // Partials stop below 0.45 of the rate so that none aliases. At the table's rates the limit of
    // 60 ends the loop first: 60 * 82.4 Hz is only 4944 Hz.
    for (int k = 1; k * hz < 0.45 * rate && k <= 60; ++k)
        saw += std::sin (2.0 * metertest::pi * k * hz * t) / k;

    return (float) (0.4 * std::exp (-3.0 * inNote) * saw);
}

class MomentaryLoudness : public ::testing::TestWithParam<LoudnessCase>
{
};
} // namespace

TEST_P (MomentaryLoudness, MatchesTheReferenceMeterWithinATenthOfALoudnessUnit)
{
    const auto& c = GetParam();
    HopDriver driver (c.rate);
    ReferenceMeter reference (c.rate);
    ASSERT_NE (reference.state, nullptr);

    // Fixed seeds make each run draw the same noise.
    std::mt19937 leftNoise (21), rightNoise (22);
    std::normal_distribution<float> gaussian (0.0f, (float) c.amplitude);

    // The meter's window is a whole number of hops, about 400 ms; compare
    // once both windows are full, over four seconds.
    const int windowHops = (int) std::nearbyint (0.4 * c.rate / MeterFeed::hopSize);
    // With hops of 512 samples at 48 kHz this is 38 + 375 = 413 hops. The bass figure repeats
    // every two seconds, so the compared stretch covers it about twice.
    const int totalHops = windowHops + (int) (4.0 * c.rate / MeterFeed::hopSize);
    double largestDifference = 0.0;
    double lastReference = 0.0;

    for (int h = 0; h < totalHops; ++h)
    {
        driver.hops (1, [&] (std::int64_t n, float& l, float& r)
        {
            switch (c.kind)
            {
                case Kind::sineBoth: l = r = metertest::sine (c.hz, c.amplitude, c.rate, n); break;
                case Kind::sineLeft: l = metertest::sine (c.hz, c.amplitude, c.rate, n); r = 0.0f; break;
                case Kind::noise: l = gaussian (leftNoise); r = gaussian (rightNoise); break;
                case Kind::bassLine: l = bassLine (c.rate, n); r = 0.8f * l; break;
            }
        });
        // Must follow driver.hops, since it passes on the frames that call has just generated.
        reference.add (driver.lastLeft(), driver.lastRight());

        if (h > windowHops + 1)
        {
            lastReference = reference.momentary();
            // Keeps the worst hop rather than a mean, so a short disagreement cannot average out.
            largestDifference = std::max (largestDifference, std::abs (driver.feed->getMomentaryLufs() - lastReference));
        }
    }

    EXPECT_LT (largestDifference, 0.1) << "reference reads " << lastReference << " LUFS at the end";
}

INSTANTIATE_TEST_SUITE_P (Signals, MomentaryLoudness,
    ::testing::Values (
        LoudnessCase { "sine40Hz48k", 48000.0, Kind::sineBoth, 40.0, 0.5 },
        LoudnessCase { "sine100Hz48k", 48000.0, Kind::sineBoth, 100.0, 0.5 },
        LoudnessCase { "sine997HzLeft48k", 48000.0, Kind::sineLeft, 997.0, 1.0 },
        LoudnessCase { "sine3kHz48k", 48000.0, Kind::sineBoth, 3000.0, 0.25 },
        LoudnessCase { "sine12kHz48k", 48000.0, Kind::sineBoth, 12000.0, 0.5 },
        LoudnessCase { "sine40Hz44k", 44100.0, Kind::sineBoth, 40.0, 0.5 },
        LoudnessCase { "sine997HzLeft44k", 44100.0, Kind::sineLeft, 997.0, 1.0 },
        LoudnessCase { "sine5kHz44k", 44100.0, Kind::sineBoth, 5000.0, 0.5 },
        LoudnessCase { "sine16kHz44k", 44100.0, Kind::sineBoth, 16000.0, 0.5 },
        LoudnessCase { "sine60Hz96k", 96000.0, Kind::sineBoth, 60.0, 0.5 },
        LoudnessCase { "sine997HzLeft96k", 96000.0, Kind::sineLeft, 997.0, 1.0 },
        LoudnessCase { "sine20kHz96k", 96000.0, Kind::sineBoth, 20000.0, 0.5 },
        LoudnessCase { "sine997HzLeft88k", 88200.0, Kind::sineLeft, 997.0, 1.0 },
        LoudnessCase { "noise48k", 48000.0, Kind::noise, 0.0, 0.1 },
        LoudnessCase { "noise44k", 44100.0, Kind::noise, 0.0, 0.1 },
        LoudnessCase { "noise96k", 96000.0, Kind::noise, 0.0, 0.1 },
        LoudnessCase { "bassLine48k", 48000.0, Kind::bassLine, 0.0, 0.0 },
        LoudnessCase { "bassLine44k", 44100.0, Kind::bassLine, 0.0, 0.0 }), velkhorn::test::caseName);

namespace
{
class FullScaleTone : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P (FullScaleTone, In1ChannelReadsMinus3LUFS)
{
    // The calibration point of BS.1770: a 997 Hz full-scale sine in one
    // channel reads -3.01 LUFS, at every rate.
    const double rate = GetParam();
    HopDriver driver (rate);
    // At 96 kHz the window is 75 hops and 100 fill it; at 192 kHz it would take 150, so the
    // reading there rests on the hops so far, which a steady tone allows.
    driver.hops (100, [&] (std::int64_t n, float& l, float& r) { l = metertest::sine (997.0, 1.0, rate, n); r = 0.0f; });
    EXPECT_NEAR (driver.feed->getMomentaryLufs(), -3.01, 0.01);
}

// The cast drops the decimals, because a test name may not contain a point.
INSTANTIATE_TEST_SUITE_P (Rates, FullScaleTone, ::testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
    [] (const auto& testInfo) { return std::to_string ((int) testInfo.param) + "Hz"; });

TEST (MomentaryLoudness, SilenceReadsMinus100)
{
    HopDriver driver;
    driver.hops (50, [] (std::int64_t n, float& l, float& r) { l = r = metertest::sine (997.0, 0.5, 48000.0, n); });
    // Shows that the meter has left its initial -100, so the last check cannot pass on an
    // untouched value.
    EXPECT_GT (driver.feed->getMomentaryLufs(), -10.0f);
    // Fifty hops outlast the 38-hop window, so no hop of the tone is left in it.
    driver.silentHops (50);
    EXPECT_EQ (driver.feed->getMomentaryLufs(), -100.0f);
}
