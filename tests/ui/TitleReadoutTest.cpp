// The header's level readout: the bar, the peak hold and the two texts for given peaks
// and analysed loudness, where the peak is taken (the timer, never a paint), what an
// older picture leaves behind, and the fall of the level and the hold in real time.
// At the layout's 226 x 56 the bar runs from x = 8, 78 px wide, rows 24 to 31; the dB
// text stands in (94, 0, 58, 56) and the loudness in (152, 0, 74, 56).
#include "MeterPictures.h"

#include "ui/Meter.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"
#include "ui/TitleReadout.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace velkhorn::test;
using namespace velkhorn::ui;

/** The readout over the header's background, as the editor shows it. */
class Header final : public juce::Component
{
public:
    explicit Header (juce::Component& content)
    {
        addAndMakeVisible (content);
    }
    void paint (juce::Graphics& g) override { g.fillAll (Palette::headerBackground); }
};

class Readout : public MeterPictureTest
{
protected:
    juce::Image picture (int width = 226)
    {
        header.setBounds (0, 0, width, 56);
        readout.setBounds (0, 0, width, 56);
        return snapshotOf (header);
    }

    ::testing::AssertionResult showsLevelText (const juce::Image& image, const juce::String& text)
    {
        return showsText (image, { 94.0f, 0.0f, 58.0f, 56.0f }, Palette::headerBackground, fontForStyle (TextStyle::value),
                          Palette::textSecondary, text, juce::Justification::centredLeft);
    }

    ::testing::AssertionResult showsLufsText (const juce::Image& image, const juce::String& text)
    {
        return showsText (image, { 152.0f, 0.0f, 74.0f, 56.0f }, Palette::headerBackground, fontForStyle (TextStyle::value),
                          Palette::textLabel, text, juce::Justification::centredLeft);
    }

    TitleReadout readout { feed() };
    Header header { readout };
};

struct PeakCase
{
    const char* name;
    float peak;
    const char* text;
    int tealColumn, yellowColumn, trackColumn; // a column of each at row 28; -1: none to probe
    juce::Colour holdColour;
    int holdColumn;
};

class ReadoutPeaks : public Readout,
                     public ::testing::WithParamInterface<PeakCase>
{
};

TEST_P (ReadoutPeaks, FillTheBarFromMinus48To0Decibels)
{
    const auto& c = GetParam();
    feed().raisePeak (c.peak);
    readout.updateLevels();
    EXPECT_EQ (readout.levelText(), c.text);

    const auto image = picture();
    saveScreenshot (image, juce::String ("readout-") + c.name);
    if (c.tealColumn >= 0)
    {
        EXPECT_TRUE (pixelIs (image, c.tealColumn, 28, Palette::teal, 1));
    }
    if (c.yellowColumn >= 0)
    {
        EXPECT_TRUE (pixelIs (image, c.yellowColumn, 28, Palette::yellow, 1));
    }
    if (c.trackColumn >= 0)
    {
        EXPECT_TRUE (pixelIs (image, c.trackColumn, 28, Palette::barTrack, 1));
    }
    if (c.holdColumn >= 0)
    {
        EXPECT_TRUE (pixelIs (image, c.holdColumn, 28, c.holdColour, 1));
    }
    EXPECT_TRUE (showsLevelText (image, c.text));
    // Nothing but the bar in the rows above and below it.
    EXPECT_TRUE (pixelIs (image, 40, 22, Palette::headerBackground));
    EXPECT_TRUE (pixelIs (image, 40, 33, Palette::headerBackground));
}

INSTANTIATE_TEST_SUITE_P (
    Peaks, ReadoutPeaks,
    ::testing::Values (
        // Teal to 8 + 0.875 x 78 = 76.25, yellow beyond; the hold at the right end, 84.5 to 86.
        PeakCase { "fullScale", 1.0f, "0.0 dB", 40, 80, -1, Palette::yellow, 85 },
        // -6.02 dB: teal only, to 76.2; the hold there in grey.
        PeakCase { "halfScale", 0.5f, "-6.0 dB", 74, -1, 80, Palette::textSecondary, -1 },
        PeakCase { "minus24", 0.0630957f, "-24.0 dB", 40, -1, 50, Palette::textSecondary, -1 },
        PeakCase { "justAboveTheBottom", 0.0040272f, "-47.9 dB", -1, -1, 20, Palette::textSecondary, -1 },
        PeakCase { "atTheBottom", 0.00398f, "-inf", -1, -1, 20, Palette::textSecondary, -1 },
        PeakCase { "none", 0.0f, "-inf", -1, -1, 12, Palette::textSecondary, -1 },
        PeakCase { "notANumber", std::numeric_limits<float>::quiet_NaN(), "-inf", -1, -1, 12, Palette::textSecondary, -1 },
        PeakCase { "infinite", std::numeric_limits<float>::infinity(), "-inf", -1, -1, 12, Palette::textSecondary, -1 }),
    caseName);

TEST_F (Readout, NarrowerThan148PixelsLeavesNoBar)
{
    feed().raisePeak (1.0f);
    readout.updateLevels();
    for (const int width : { 148, 140 })
    {
        const auto image = picture (width);
        for (int x = 0; x < width - 132; ++x)
            EXPECT_TRUE (pixelIs (image, x, 28, Palette::headerBackground)) << width << ": " << x;
    }
}

TEST_F (Readout, LoudnessFromTheAnalysisReadsInLufs)
{
    EXPECT_EQ (readout.lufsText(), "-inf LUFS");

    // A 1 kHz sine at -20 dBFS on both channels: -20 LUFS (one channel at 0 dBFS reads -3.01).
    driver.hops (60, [] (std::int64_t n, float& l, float& r) { l = r = metertest::sine (1000.0, 0.1, 48000.0, n); });
    readout.updateLevels();
    EXPECT_NEAR (readout.getLufs(), -20.0f, 0.1f);
    EXPECT_EQ (readout.lufsText(), juce::String (feed().getMomentaryLufs(), 1) + " LUFS");
    const auto image = picture();
    saveScreenshot (image, "readout-loudness");
    EXPECT_TRUE (showsLufsText (image, readout.lufsText()));

    // Silence: -100 LUFS reads -inf.
    driver.silentHops (60);
    readout.updateLevels();
    EXPECT_TRUE (showsLufsText (picture(), "-inf LUFS"));
}

TEST_F (Readout, LoudnessThatIsNotANumberReadsMinusInfinity)
{
    driver.hops (40, [] (std::int64_t n, float& l, float& r) {
        l = r = n % 64 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.3f;
    });
    readout.updateLevels();
    EXPECT_EQ (readout.lufsText(), "-inf LUFS");
}

TEST_F (MeterPictureTest, ReadoutShowsNothingLeftFromBeforeItWasMade)
{
    driver.hops (60, [] (std::int64_t n, float& l, float& r) { l = r = metertest::sine (1000.0, 0.1, 48000.0, n); });
    feed().raisePeak (1.0f);
    ASSERT_GT (feed().getMomentaryLufs(), -30.0f);

    TitleReadout reopened (feed());
    reopened.updateLevels();
    EXPECT_EQ (reopened.levelText(), "-inf");
    EXPECT_EQ (reopened.lufsText(), "-inf LUFS");

    // The next analysis is the readout's own.
    driver.hops (1, [] (std::int64_t n, float& l, float& r) { l = r = metertest::sine (1000.0, 0.1, 48000.0, n); });
    reopened.updateLevels();
    EXPECT_NE (reopened.lufsText(), "-inf LUFS");
}

TEST_F (Readout, APaintNeverTakesThePeak)
{
    feed().raisePeak (0.5f);
    const auto image = picture();
    EXPECT_TRUE (pixelIs (image, 40, 28, Palette::barTrack, 1));
    EXPECT_FLOAT_EQ (feed().takePeak(), 0.5f);

    // The timer takes it and repaints.
    feed().raisePeak (0.5f);
    readout.timerCallback();
    EXPECT_FLOAT_EQ (feed().takePeak(), 0.0f);
    EXPECT_TRUE (pixelIs (picture(), 40, 28, Palette::teal, 1));
}

TEST_F (Readout, LevelFallsAt26DecibelsPerSecondAndTheHoldAfterASecond)
{
    // -12 dB once, then silence, updated every 50 ms as the timer would. Each update's
    // time since the first lies between lo and hi.
    feed().raisePeak (0.25118864f);
    const double start = juce::Time::getMillisecondCounterHiRes();
    readout.updateLevels();
    const double firstTook = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    ASSERT_NEAR (readout.getLevel(), -12.0f, 0.01f);

    bool holdFell = false;
    for (int step = 1; step <= 36; ++step)
    {
        juce::Thread::sleep (50);
        const double lo = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0 - firstTook;
        readout.updateLevels();
        const double hi = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        SCOPED_TRACE (lo);

        EXPECT_LE (readout.getLevel(), -12.0 - 26.0 * lo + 0.01);
        EXPECT_GE (readout.getLevel(), std::max (-100.0, -12.0 - 26.0 * hi) - 0.01);
        EXPECT_GE (readout.getPeakHold(), readout.getLevel());

        if (hi < 0.99)
        {
            EXPECT_FLOAT_EQ (readout.getPeakHold(), -12.0f);
        }
        else if (lo > 1.2)
        {
            // Falling at the same rate since the hold ran out; the update in which it runs
            // out falls by its whole step, so the fall may start up to one step (50 ms and any lateness) early.
            EXPECT_LE (readout.getPeakHold(), -12.0 - 26.0 * (lo - 1.0) + 0.01);
            EXPECT_GE (readout.getPeakHold(), -12.0 - 26.0 * (hi - 1.0 + 0.15) - 0.01);
            holdFell = true;
        }
    }
    EXPECT_TRUE (holdFell);
}

TEST_F (Readout, ALongStallFallsOnlyHalfASecond)
{
    feed().raisePeak (1.0f);
    readout.updateLevels();
    juce::Thread::sleep (800);
    readout.updateLevels();
    EXPECT_NEAR (readout.getLevel(), -13.0f, 0.01f);
    EXPECT_FLOAT_EQ (readout.getPeakHold(), 0.0f);
}
} // namespace
