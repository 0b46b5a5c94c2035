// The meters row: the shared frame of every meter, then the spectrum, the split-band
// correlation and the per-note loudness, drawn from snapshots that a test publishes to
// a feed or that the feed's own analysis makes from test signals. Sizes are those of
// the editor's layout (522 x 113): the body starts at row 27 and the content rectangle
// is (1, 28, 520, 84).
#include "MeterPictures.h"

#include "ui/CorrelationMeter.h"
#include "ui/Meter.h"
#include "ui/NoteLoudnessMeter.h"
#include "ui/Palette.h"
#include "ui/SpectrumMeter.h"
#include "ui/TextStyles.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace velkhorn::test;
using namespace velkhorn::ui;

constexpr int meterWidth = 522;
constexpr int meterHeight = 113;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

/** The warm body's gradient at the centre of a pixel row, for a body from row 27 to 113. */
juce::Colour warmBodyAt (int row)
{
    return Palette::warmFill.interpolatedWith (Palette::warmFillDeep, ((float) row + 0.5f - 27.0f) / 86.0f);
}

//==============================================================================
// The frame every meter shares.

/** Records what the frame hands to the content. */
class ProbeMeter final : public Meter
{
public:
    ProbeMeter (MeterFeed& feedToShow, bool warm) : Meter (feedToShow, "PROBE", warm, 1000) {}

    void paintContent (juce::Graphics&, juce::Rectangle<float> content, const MeterSnapshot& snapshot) override
    {
        lastContent = content;
        lastSnapshot = snapshot;
        ++paints;
    }

    juce::Rectangle<float> lastContent;
    MeterSnapshot lastSnapshot;
    int paints = 0;
};

struct FrameCase
{
    const char* name;
    int width, height;
    juce::Rectangle<float> content;
};

class MeterFrame : public MeterPictureTest,
                   public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P (MeterFrame, HandsTheBodyLessOnePixelToTheContent)
{
    const auto& c = GetParam();
    ProbeMeter meter (feed(), false);
    paintedAt (meter, c.width, c.height);
    ASSERT_EQ (meter.paints, 1);
    EXPECT_EQ (meter.lastContent, c.content);
}

INSTANTIATE_TEST_SUITE_P (
    Sizes, MeterFrame,
    ::testing::Values (FrameCase { "layout", 522, 113, { 1, 28, 520, 84 } },
                       // Title strip 13, gap 14, body 13, content 11.
                       FrameCase { "fortyHigh", 300, 40, { 1, 28, 298, 11 } },
                       FrameCase { "noBody", 300, 27, { 1, 28, 298, 0 } },
                       FrameCase { "shortGap", 300, 20, { 1, 21, 298, 0 } },
                       FrameCase { "titleOnly", 300, 5, { 1, 6, 298, 0 } },
                       FrameCase { "onePixelWide", 1, 113, { 1, 28, 0, 84 } }),
    caseName);

TEST_F (MeterPictureTest, FrameDrawsTheTitleAboveAGapAndTheBodyInItsOutline)
{
    for (const bool warm : { false, true })
    {
        SCOPED_TRACE (warm ? "warm" : "flat");
        ProbeMeter meter (feed(), warm);
        const auto picture = paintedAt (meter, meterWidth, meterHeight);
        const auto outline = warm ? Palette::warmOutline : Palette::outline;

        for (const auto& [x, y] : { std::pair { 0, 60 }, { 521, 60 }, { 260, 27 }, { 260, 112 } })
            EXPECT_TRUE (pixelIs (picture, x, y, outline, 1)) << x << ", " << y;

        if (warm)
        {
            EXPECT_TRUE (pixelIs (picture, 260, 28, warmBodyAt (28), 2));
            EXPECT_TRUE (pixelIs (picture, 260, 111, warmBodyAt (111), 2));
        }
        else
        {
            EXPECT_TRUE (pixelIs (picture, 260, 28, Palette::controlBackground));
            EXPECT_TRUE (pixelIs (picture, 260, 111, Palette::controlBackground));
        }

        // Ink in the title strip, nothing in the gap.
        bool titleInk = false, gapInk = false;
        for (int y = 0; y < 27; ++y)
            for (int x = 0; x < 80; ++x)
                (y < 13 ? titleInk : gapInk) |= picture.getPixelAt (x, y).getAlpha() != 0;
        EXPECT_TRUE (titleInk);
        EXPECT_FALSE (gapInk);
    }
}

TEST_F (MeterPictureTest, FrameShowsNoAnalysisPublishedBeforeTheMeterWasMade)
{
    publish (silentWith ([] (MeterSnapshot& s) {
        s.spectrumDb.fill (-3.0f);
        s.heldNote = 40;
        s.noteCount = 1;
    }));

    ProbeMeter meter (feed(), true);
    paintedAt (meter, meterWidth, meterHeight);
    EXPECT_EQ (meter.lastSnapshot.heldNote, -1);
    EXPECT_EQ (meter.lastSnapshot.noteCount, 0);
    EXPECT_EQ (meter.lastSnapshot.spectrumDb[5], -100.0f);

    publish (silentWith ([] (MeterSnapshot& s) { s.heldNote = 41; }));
    snapshotOf (meter);
    EXPECT_EQ (meter.lastSnapshot.heldNote, 41);
}

TEST (MeterTitles, AreTheMetersOwn)
{
    MeterFeed feed;
    EXPECT_EQ (SpectrumMeter (feed).getTitle(), "SPECTRUM");
    EXPECT_EQ (CorrelationMeter (feed).getTitle(), juce::String::fromUTF8 ("CORRELATION \xc2\xb7 SPLIT ABOVE f0"));
    EXPECT_EQ (NoteLoudnessMeter (feed).getTitle(), "PER-NOTE LOUDNESS");
    EXPECT_EQ (meterAccentColour, Palette::teal);
}

//==============================================================================
// Spectrum: band i lies at x = 1 + i * 520 / 127, level L at y = 112 - (L + 100) * 0.84.

class Spectrum : public MeterPictureTest
{
protected:
    juce::Image picture (const MeterSnapshot& snapshot)
    {
        publish (snapshot);
        return paintedAt (meter, meterWidth, meterHeight);
    }

    static int columnOfBand (double band) { return (int) (1.0 + band * 520.0 / 127.0); }

    SpectrumMeter meter { feed() };
};

TEST_F (Spectrum, SilenceLiesOnTheBottomEdgeOverTheGridAndTheWarmBody)
{
    const auto silent = picture (silentSnapshot());

    // 100 Hz, 1 kHz and 10 kHz.
    for (const int column : { 122, 295, 468 })
        EXPECT_TRUE (pixelIs (silent, column, 60, Palette::warmOutline)) << column;
    EXPECT_TRUE (pixelIs (silent, 200, 60, warmBodyAt (60), 2));
    EXPECT_TRUE (pixelIs (silent, 42, 100, warmBodyAt (100), 2));

    // The stroke along the bottom of the content.
    const auto bottom = silent.getPixelAt (200, 111);
    EXPECT_GT (bottom.getRed(), bottom.getBlue() + 30);
}

struct PlateauCase
{
    int band;
    float level;
    std::optional<float> curveY; // nothing: on the bottom edge, as silence
};

TEST_F (Spectrum, BandLevelsPlaceTheCurveBetweenTheFloorAndTheTop)
{
    const PlateauCase cases[] { { 10, 0.0f, 28.0f },   { 25, -25.0f, 49.0f }, { 40, -50.0f, 70.0f },
                                { 70, 20.0f, 28.0f },  { 100, -150.0f, {} },  { 115, nan, {} } };

    const auto silent = picture (silentSnapshot());
    auto snapshot = silentSnapshot();
    // Five bands of one level, so that the curve is flat at the probed column.
    for (const auto& c : cases)
        for (int b = c.band - 2; b <= c.band + 2; ++b)
            snapshot.spectrumDb[(size_t) b] = c.level;
    const auto plateaus = picture (snapshot);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.band);
        const int column = columnOfBand (c.band);
        const auto row = firstDifferingRow (plateaus, silent, column, 0, meterHeight);
        if (! c.curveY.has_value())
        {
            EXPECT_FALSE (row.has_value());
            continue;
        }
        ASSERT_TRUE (row.has_value());
        // The 1 px stroke centred on the curve reaches half a pixel above it.
        EXPECT_NEAR ((float) *row, *c.curveY - 0.5f, 1.0f);
    }

    // Under the curve: the orange fill over the warm body.
    EXPECT_TRUE (pixelIs (plateaus, columnOfBand (10), 80,
                          blended (warmBodyAt (80), Palette::orange.withAlpha ((juce::uint8) 0x38)), 2));
}

struct MarkerCase
{
    const char* name;
    float fundamentalHz, cutoffHz;
    int blueColumn, purpleColumn; // -1: no marker
};

class SpectrumMarkers : public Spectrum,
                        public ::testing::WithParamInterface<MarkerCase>
{
};

TEST_P (SpectrumMarkers, StandOnALogAxisFrom20HzTo20kHz)
{
    const auto& c = GetParam();
    const auto plain = picture (silentSnapshot());
    const auto marked = picture (silentWith ([&c] (MeterSnapshot& s) {
        s.fundamentalHz = c.fundamentalHz;
        s.cutoffHz = c.cutoffHz;
    }));

    std::vector<int> expected;
    for (const int column : { c.blueColumn, c.purpleColumn })
        if (column >= 0)
            expected.push_back (column);
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (differingColumns (marked, plain, 90), expected);

    struct Marker
    {
        int column;
        juce::Colour colour;
    };
    for (const auto& marker : { Marker { c.blueColumn, Palette::blue }, Marker { c.purpleColumn, Palette::purple } })
    {
        if (marker.column < 0)
            continue;
        EXPECT_TRUE (pixelIs (marked, marker.column, 90,
                              blended (plain.getPixelAt (marker.column, 90), marker.colour.withAlpha ((juce::uint8) 0xbf)), 2));

        // Its label right of the line, in the top ten rows of the content, unless that
        // lies outside the meter.
        if (marker.column + 3 >= meterWidth - 1)
            continue;
        bool labelInk = false;
        for (int y = 29; y < 39; ++y)
            for (int x = marker.column + 3; x < std::min (marker.column + 27, meterWidth); ++x)
                labelInk |= marked.getPixelAt (x, y) != plain.getPixelAt (x, y);
        EXPECT_TRUE (labelInk);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Markers, SpectrumMarkers,
    ::testing::Values (MarkerCase { "noNoteShowsOnlyTheCutoff", 0.0f, 1000.0f, -1, 295 },
                       MarkerCase { "bothOnTheGrid", 100.0f, 10000.0f, 122, 468 },
                       MarkerCase { "cutoffBelow20Hz", 55.0f, 19.9f, 77, -1 },
                       MarkerCase { "lowestFrequency", 20.0f, 0.0f, 1, -1 },
                       MarkerCase { "cutoffAbove20kHzAtTheRightEdge", 0.0f, 30000.0f, -1, 521 },
                       MarkerCase { "notANumberShowsNoMarker", nan, infinity, -1, 521 }),
    caseName);

TEST_F (Spectrum, FullScaleSineFromTheAnalysisPeaksSixDecibelsDown)
{
    // 43 bins of 23.4375 Hz: a bin centre, read as -6.02 dB by bands 72 and 73.
    const double hz = 43.0 * 48000.0 / 2048.0;
    feed().publishPlayedNote (69, 440.0f, 2000.0f);
    driver.hops (8, [hz] (std::int64_t n, float& l, float& r) { l = r = metertest::sine (hz, 1.0, 48000.0, n); });

    MeterSnapshot analysed;
    feed().copySnapshot (analysed);
    ASSERT_NEAR (analysed.spectrumDb[72], -6.02f, 0.01f);
    const auto sine = paintedAt (meter, meterWidth, meterHeight);
    saveScreenshot (sine, "meter-spectrum-sine");

    auto flat = analysed;
    flat.spectrumDb.fill (-100.0f);
    const auto reference = picture (flat);

    const auto row = firstDifferingRow (sine, reference, columnOfBand (72.5), 0, meterHeight);
    ASSERT_TRUE (row.has_value());
    EXPECT_NEAR ((float) *row, 112.0f - 93.98f * 0.84f - 0.5f, 1.0f);
    // The markers at 440 Hz and 2 kHz stand in both.
    for (const auto& [column, colour] : { std::pair { 233, Palette::blue }, { 347, Palette::purple } })
        EXPECT_TRUE (pixelIs (sine, column, 60, blended (warmBodyAt (60), colour.withAlpha ((juce::uint8) 0xbf)), 3))
            << column;

    // Silence from the analysis draws the silent picture.
    driver.silentHops (80);
    EXPECT_EQ (differingColumns (paintedAt (meter, meterWidth, meterHeight), reference, 111), std::vector<int> {});
}

//==============================================================================
// Correlation: inner area (7, 32, 508, 76), plot 432 wide, text column from x = 445;
// Y (v) = 108 - 38 (v + 1): +1 at row 32, 0 at row 70, -1 at row 108.

class Correlation : public MeterPictureTest
{
protected:
    juce::Image picture (const MeterSnapshot& snapshot)
    {
        publish (snapshot);
        return paintedAt (meter, meterWidth, meterHeight);
    }

    static MeterSnapshot withValues (float low, float high)
    {
        return silentWith ([low, high] (MeterSnapshot& s) {
            s.lowCorrelation = low;
            s.highCorrelation = high;
        });
    }

    static ::testing::AssertionResult showsValue (const juce::Image& image, int band, const juce::String& text)
    {
        return showsText (image, { 483.0f, 32.0f + 38.0f * (float) band, 32.0f, 38.0f }, Palette::controlBackground,
                          fontForStyle (TextStyle::value), Palette::textPrimary, text, juce::Justification::centredRight);
    }

    CorrelationMeter meter { feed() };
};

struct ValueCase
{
    const char* name;
    float low, high;
    int lowSquareTop, highSquareTop; // first row of each 2 x 2 square; -1: none; -2: not on a whole row
    const char* lowText;
    const char* highText;
};

class CorrelationValues : public Correlation,
                          public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P (CorrelationValues, ShowASquareAtTheRightEdgeAndTheNumber)
{
    const auto& c = GetParam();
    const auto image = picture (withValues (c.low, c.high));

    struct Square
    {
        int top;
        juce::Colour colour;
    };
    for (const auto& square : { Square { c.lowSquareTop, Palette::blue }, Square { c.highSquareTop, Palette::orange } })
    {
        if (square.top < 0)
            continue;
        for (int x : { 437, 438 })
            for (int y : { square.top, square.top + 1 })
                EXPECT_TRUE (pixelIs (image, x, y, square.colour)) << x << ", " << y;
    }

    // A value that is not a number leaves the zero line's end bare.
    if (c.lowSquareTop == -1 && c.highSquareTop == -1)
    {
        EXPECT_TRUE (pixelIs (image, 437, 70, blended (Palette::barTrack, Palette::textFaint), 1));
    }

    EXPECT_TRUE (showsValue (image, 0, c.lowText));
    EXPECT_TRUE (showsValue (image, 1, c.highText));
    EXPECT_EQ (CorrelationMeter::valueText (c.low), c.lowText);
    EXPECT_EQ (CorrelationMeter::valueText (c.high), c.highText);
}

INSTANTIATE_TEST_SUITE_P (
    Values, CorrelationValues,
    ::testing::Values (ValueCase { "monoLowInvertedHigh", 1.0f, -1.0f, 31, 107, "1.000", "-1.000" },
                       ValueCase { "zeroAndHalf", 0.0f, 0.5f, 69, 50, "0.000", "0.500" },
                       ValueCase { "outOfRangeHeldAtTheEdges", -3.0f, 7.0f, 107, 31, "-3.000", "7.000" },
                       ValueCase { "threeDecimals", -0.25f, 0.982f, -2, -2, "-0.250", "0.982" },
                       ValueCase { "notANumberDrawnAsZeroWithoutASquare", nan, infinity, -1, -1, "0.000", "0.000" }),
    caseName);

TEST_F (Correlation, SplitFrequencyStandsInThePlotsCorner)
{
    for (const auto& [hz, text] : { std::pair { 141.42f, "141 Hz" }, { 120.0f, "120 Hz" }, { 4999.6f, "5000 Hz" } })
    {
        const auto image = picture (silentWith ([hz = hz] (MeterSnapshot& s) { s.splitHz = hz; }));
        EXPECT_EQ (CorrelationMeter::splitText (hz), text);
        EXPECT_TRUE (showsText (image, { 10.0f, 33.0f, 44.0f, 10.0f }, Palette::barTrack, fontForStyle (TextStyle::valueSmall),
                                Palette::textFaint, text, juce::Justification::centredLeft));
    }
    EXPECT_EQ (CorrelationMeter::splitText (nan), "");
}

TEST_F (Correlation, HistoriesRunFromTheRightEdgeAndShadeUpToPlusOne)
{
    auto withHistory = [] (int length)
    {
        return silentWith ([length] (MeterSnapshot& s) {
            s.lowCorrelation = 0.5f;
            s.highCorrelation = -0.5f;
            s.lowHistory.fill (0.5f);
            s.highHistory.fill (-0.5f);
            s.historyLength = length;
        });
    };
    const auto bare = picture (withHistory (0));

    // 200 values fill the plot (x 7 to 439).
    const auto full = picture (withHistory (200));
    const auto fullRow = differingColumns (full, bare, 40);
    ASSERT_FALSE (fullRow.empty());
    EXPECT_EQ (fullRow.front(), 7);
    EXPECT_EQ (fullRow.back(), 438);
    // Both areas above the low curve (row 51), only the high band's down to its curve (row 89).
    EXPECT_TRUE (pixelIs (full, 200, 40,
                          blended (blended (Palette::barTrack, Palette::blue.withAlpha ((juce::uint8) 0x29)),
                                   Palette::orange.withAlpha ((juce::uint8) 0x29)), 2));
    EXPECT_TRUE (pixelIs (full, 200, 75, blended (Palette::barTrack, Palette::orange.withAlpha ((juce::uint8) 0x29)), 2));
    EXPECT_TRUE (pixelIs (full, 200, 95, Palette::barTrack));

    // 50 values: the right quarter, from x = 439 - 49 x 432 / 199 = 332.6.
    const auto quarter = differingColumns (picture (withHistory (50)), bare, 40);
    ASSERT_FALSE (quarter.empty());
    EXPECT_EQ (quarter.front(), 332);
    EXPECT_EQ (quarter.back(), 438);

    // No curve for a single value, and a value that is not a number is drawn as 0.
    EXPECT_EQ (differingColumns (picture (withHistory (1)), bare, 40), std::vector<int> {});
    auto gap = withHistory (200);
    gap.lowHistory[100] = nan;
    auto zero = withHistory (200);
    zero.lowHistory[100] = 0.0f;
    const auto gapPicture = picture (gap);
    EXPECT_EQ (differingColumns (gapPicture, picture (zero), 60), std::vector<int> {});
    EXPECT_EQ (differingColumns (gapPicture, picture (zero), 65), std::vector<int> {});
}

struct StereoCase
{
    const char* name;
    float sign;        // right = sign x left
    float correlation; // both bands
    int squareTop;
};

class CorrelationOfAnalysedStereo : public Correlation,
                                    public ::testing::WithParamInterface<StereoCase>
{
};

TEST_P (CorrelationOfAnalysedStereo, DrawsWhatTheAnalysisMeasures)
{
    const auto& c = GetParam();
    // A 60 Hz and a 2 kHz sine on both sides of the 120 Hz split.
    driver.hops (120, [&c] (std::int64_t n, float& l, float& r) {
        l = metertest::sine (60.0, 0.4, 48000.0, n) + metertest::sine (2000.0, 0.4, 48000.0, n);
        r = c.sign * l;
    });
    MeterSnapshot analysed;
    feed().copySnapshot (analysed);
    ASSERT_NEAR (analysed.lowCorrelation, c.correlation, 1.0e-3f);
    ASSERT_NEAR (analysed.highCorrelation, c.correlation, 1.0e-3f);

    const auto image = paintedAt (meter, meterWidth, meterHeight);
    saveScreenshot (image, juce::String ("meter-correlation-") + c.name);
    // The high band's square is drawn over the low band's.
    EXPECT_TRUE (pixelIs (image, 437, c.squareTop, Palette::orange));
    const auto text = c.correlation < 0.0f ? "-1.000" : "1.000";
    EXPECT_TRUE (showsValue (image, 0, text));
    EXPECT_TRUE (showsValue (image, 1, text));

    // The histories lie on the same edge, shading the whole height below +1 when that
    // is the other edge; their n values reach (n - 1) / 199 of the plot from its right.
    auto bare = analysed;
    bare.historyLength = 0;
    const auto bareImage = picture (bare);
    const int edgeRow = c.correlation < 0.0f ? 107 : 32;
    const int otherRow = c.correlation < 0.0f ? 33 : 106;
    const auto reach = (float) (analysed.historyLength - 1) * 432.0f / 199.0f;
    EXPECT_NEAR ((float) differingColumns (image, bareImage, edgeRow).size(), reach, 2.0f);
    EXPECT_NEAR ((float) differingColumns (image, bareImage, otherRow).size(), c.correlation < 0.0f ? reach : 0.0f, 2.0f);
}

INSTANTIATE_TEST_SUITE_P (
    Signals, CorrelationOfAnalysedStereo,
    ::testing::Values (StereoCase { "mono", 1.0f, 1.0f, 31 }, StereoCase { "invertedStereo", -1.0f, -1.0f, 107 }),
    caseName);

//==============================================================================
// Per-note loudness: 16 slots of 32.5 px from x = 1, bars 30.5 wide, 84 px for the loudest.

class NoteLoudness : public MeterPictureTest
{
protected:
    juce::Image picture (const MeterSnapshot& snapshot)
    {
        publish (snapshot);
        return paintedAt (meter, meterWidth, meterHeight);
    }

    NoteLoudnessMeter meter { feed() };
};

enum class Bar
{
    none,
    teal,
    yellow
};

struct BarExpectation
{
    Bar bar;
    float height;
};

/** Probes bar k: its colour in its middle row, the empty body 3 rows above its top. */
void expectBar (const juce::Image& image, int k, BarExpectation expected)
{
    SCOPED_TRACE (k);
    const int column = (int) (1.0f + 32.5f * (float) k + 15.0f);
    if (expected.bar == Bar::none)
    {
        EXPECT_TRUE (pixelIs (image, column, 110, Palette::controlBackground));
        return;
    }

    const auto colour = expected.bar == Bar::teal ? Palette::teal : Palette::yellow;
    const int middle = (int) (112.0f - expected.height / 2.0f);
    const auto under = middle < 39 ? blended (Palette::controlBackground, Palette::teal.withAlpha ((juce::uint8) 0x1f))
                                   : Palette::controlBackground;
    EXPECT_TRUE (pixelIs (image, column, middle, blended (under, colour.withAlpha ((juce::uint8) 0xbf)), 2));
    if (expected.height < 70.0f)
    {
        EXPECT_TRUE (pixelIs (image, column, (int) (112.0f - expected.height) - 3, Palette::controlBackground));
    }
}

TEST_F (NoteLoudness, BarsScaleOverTheTwelveDecibelsBelowTheLoudest)
{
    constexpr BarExpectation full { Bar::teal, 84.0f };
    constexpr BarExpectation none { Bar::none, 0.0f };
    struct Case
    {
        const char* name;
        std::vector<float> rows;
        std::vector<BarExpectation> bars; // the first bars, left to right
    };
    const Case cases[] {
        { "threeNotes", { -14.0f, -20.5f, -27.0f }, { full, { Bar::yellow, 84.0f * 5.5f / 12.0f }, none } },
        { "singleNote", { -30.0f }, { full, none } },
        { "withinOneAndAHalfDecibels", { -14.0f, -15.5f, -15.6f },
          { full, { Bar::teal, 84.0f * 10.5f / 12.0f }, { Bar::yellow, 84.0f * 10.4f / 12.0f } } },
        { "notANumberIsAnEmptyRow", { nan, -10.0f }, { none, full } },
        { "sixteenNotes", std::vector<float> (16, -20.0f), std::vector<BarExpectation> (16, full) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto snapshot = silentSnapshot();
        for (size_t k = 0; k < c.rows.size(); ++k)
            snapshot.noteLoudness[k] = { c.rows[k], 40 + (int) k };
        snapshot.noteCount = (int) c.rows.size();

        const auto image = picture (snapshot);
        for (size_t k = 0; k < c.bars.size(); ++k)
            expectBar (image, (int) k, c.bars[k]);

        // The top eighth between the bars of the first two slots.
        EXPECT_TRUE (pixelIs (image, 32, 30, blended (Palette::controlBackground, Palette::teal.withAlpha ((juce::uint8) 0x1f)), 2));
    }
}

TEST_F (NoteLoudness, WithoutNotesOnlyAsksToPlay)
{
    const auto image = picture (silentSnapshot());
    // The content less the body's rounded corners.
    EXPECT_TRUE (showsText (image, { 3.0f, 30.0f, 516.0f, 80.0f }, Palette::controlBackground,
                            fontForStyle (TextStyle::valueSmall), Palette::barNeutral, "play something",
                            juce::Justification::centred));
}

TEST_F (NoteLoudness, NotesFromTheAnalysisShowTheirDifferences)
{
    // Three notes of one frequency, each 6 dB quieter than the one before.
    for (const auto& [note, amplitude] : { std::pair { 40, 1.0 }, { 42, 0.5 }, { 44, 0.25 } })
    {
        feed().publishPlayedNote (note, 1000.0f, 0.0f);
        driver.hops (24, [amplitude = amplitude] (std::int64_t n, float& l, float& r) {
            l = r = metertest::sine (1000.0, amplitude, 48000.0, n);
        });
    }
    feed().publishPlayedNote (-1, 0.0f, 0.0f);
    driver.silentHops (2);

    MeterSnapshot analysed;
    feed().copySnapshot (analysed);
    ASSERT_EQ (analysed.noteCount, 3);
    const float step = analysed.noteLoudness[0].lufs - analysed.noteLoudness[1].lufs;
    ASSERT_NEAR (step, 6.02f, 0.3f);

    const auto image = paintedAt (meter, meterWidth, meterHeight);
    saveScreenshot (image, "meter-loudness-notes");
    expectBar (image, 0, { Bar::teal, 84.0f });
    expectBar (image, 1, { Bar::yellow, 84.0f * (12.0f - step) / 12.0f });
    expectBar (image, 2, { Bar::none, 0.0f });
}

//==============================================================================
// Audio that is not a number reaches the meters as values that are not numbers; they
// draw without them.

TEST_F (MeterPictureTest, AnalysisOfAudioThatIsNotANumberDrawsNoGarbage)
{
    SpectrumMeter spectrum (feed());
    CorrelationMeter correlation (feed());
    NoteLoudnessMeter loudness (feed());
    feed().publishPlayedNote (40, 82.4f, 1000.0f);
    driver.hops (8, [] (std::int64_t n, float& l, float& r) { l = r = n % 100 == 7 ? nan : 0.3f; });

    for (juce::Component* meter : std::initializer_list<juce::Component*> { &spectrum, &correlation, &loudness })
    {
        const auto image = paintedAt (*meter, meterWidth, meterHeight);
        EXPECT_TRUE (image.isValid());
    }
}
} // namespace
