// The section surfaces on their own: the grain texture (deterministic, shared, tiled
// every 64 pixels), the accent strip and title in the lane colour, the subtitle after the
// title, and the order of the underlay, the overlay and the section's children.
#include "editor/PluginEditor.h"
#include "support/CaseName.h"
#include "support/GuiTestSupport.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"
#include "ui/ThemeResources.h"
#include "ui/VelkhornLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace velkhorn::test;
using velkhorn::ui::Lane;
using velkhorn::ui::TextStyle;
using velkhorn::ui::ThemeResources;
namespace palette = velkhorn::ui::Palette;

/** Any of the channels more than 40 levels from the section background: text or strip,
    never the grain, which moves the background by 5 levels at most. */
bool isInk (juce::Colour pixel)
{
    // The channels are bytes, but the subtraction is done in int, so a pixel darker than the
    // background gives a negative difference that abs folds back, not one that wraps round.
    const auto base = palette::sectionBackground;
    return std::abs (pixel.getRed() - base.getRed()) > 40 || std::abs (pixel.getGreen() - base.getGreen()) > 40
           || std::abs (pixel.getBlue() - base.getBlue()) > 40;
}

/** The columns [first, last] that hold ink in the rows [top, bottom), searched from x
    onwards; (-1, -1) when there is none. */
juce::Range<int> inkColumns (const juce::Image& image, int fromX, int toX, int top, int bottom)
{
    // Both ends are inclusive: ink in columns 36 to 80 gives { 36, 80 }, whose getLength() is 44
    // although 45 columns are spanned. A caller that needs a width adds one.
    int first = -1, last = -1;
    for (int x = fromX; x < toX; ++x)
        for (int y = top; y < bottom; ++y)
            if (isInk (image.getPixelAt (x, y)))
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return { first, last };
}

::testing::AssertionResult colourIs (juce::Colour actual, juce::Colour expected, int tolerance)
{
    juce::Image pixel (juce::Image::RGB, 1, 1, false);
    pixel.setPixelAt (0, 0, actual);
    return pixelIs (pixel, 0, 0, expected, tolerance);
}

// With light text on a darker background the brightest pixel is the one the glyphs cover most, so
// it comes closest to the pure text colour, while edge pixels are mixed with the background. The
// search starts from the area's top left pixel, so the area must not be empty.
juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    auto brightest = image.getPixelAt (area.getX(), area.getY());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > brightest.getPerceivedBrightness())
                brightest = image.getPixelAt (x, y);
    return brightest;
}

juce::Image paintSection (PluginEditor::Section& section, int width = 420, int height = 180)
{
    section.setBounds (0, 0, width, height);
    return snapshotOf (section);
}

/** The look-and-feel keeps the theme's faces and grain loaded, as an open editor does. */
class SectionPaint : public ::testing::Test
{
protected:
    // Held as long as the test runs, so that separate calls of ThemeResources::get() in one test
    // reach the same resources, and a grain image built by one paint is still there for the checks
    // after it.
    std::shared_ptr<velkhorn::ui::VelkhornLookAndFeel> lookAndFeel = velkhorn::ui::sharedLookAndFeel();
};

// A plain TEST and not a SectionPaint one: the fixture's look-and-feel would keep the theme alive,
// and the texture could not be dropped and built a second time.
TEST (SectionGrain, IsTheSameTextureEachTimeItIsBuilt)
{
    juce::Image first;
    std::weak_ptr<ThemeResources> watched;
    {
        const auto resources = ThemeResources::get();
        watched = resources;
        PluginEditor::Section section ("VOICE", {}, Lane::voice, 18);
        paintSection (section);
        ASSERT_TRUE (resources->grainImage.isValid());
        first = resources->grainImage.createCopy();
    }
    // Had the theme survived, the next get() would return the same object and the texture would be
    // compared with itself, so the test stops here.
    ASSERT_TRUE (watched.expired()) << "something else holds the theme; the texture would not be built again";

    const auto resources = ThemeResources::get();
    EXPECT_FALSE (resources->grainImage.isValid());
    // Title, subtitle and lane differ from the first section's, so the comparison also shows that
    // the texture does not depend on them.
    PluginEditor::Section section ("SUB PATH", "mono", Lane::sub, 18);
    paintSection (section);
    const auto& second = resources->grainImage;
    ASSERT_TRUE (second.isValid());
    ASSERT_EQ (second.getBounds(), first.getBounds());

    EXPECT_EQ (velkhorn::test::pixelsDiffering (first, second, first.getBounds()), 0);
}

TEST_F (SectionPaint, GrainIsTheBaseColourWithItsBrightnessJitteredByTwoPercent)
{
    PluginEditor::Section section ("MOD", {}, Lane::mod, 20);
    paintSection (section);
    const auto grain = ThemeResources::get()->grainImage;
    ASSERT_TRUE (grain.isValid());
    EXPECT_EQ (grain.getWidth(), 128);
    EXPECT_EQ (grain.getHeight(), 128);
    EXPECT_EQ (grain.getFormat(), juce::Image::RGB);
    EXPECT_EQ (ThemeResources::get()->grainColour, palette::sectionBackground);

    const float base = palette::sectionBackground.getBrightness();
    float lowest = 1.0f, highest = 0.0f;
    double sum = 0.0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const auto pixel = grain.getPixelAt (x, y);
            const float brightness = pixel.getBrightness();
            lowest = juce::jmin (lowest, brightness);
            highest = juce::jmax (highest, brightness);
            sum += brightness;
            // The base colour is a blue-tinted grey; the jitter keeps its hue and tint.
            ASSERT_GE (pixel.getBlue(), pixel.getRed()) << x << ", " << y;
            ASSERT_EQ (pixel.getRed(), pixel.getGreen()) << x << ", " << y;
        }

    // Within +-0.02 of the base brightness, plus one level of rounding, and using most of it.
    EXPECT_GE (lowest, base - 0.02f - 1.0f / 255.0f);
    EXPECT_LE (highest, base + 0.02f + 1.0f / 255.0f);
    // The allowed band is 0.04 wide, so a spread above 0.03 asks for more than three quarters of
    // it, and a nearly flat texture fails.
    EXPECT_GT (highest - lowest, 0.03f);
    // The mean over 16384 pixels shows a jitter that leans to one side: shifts spread evenly
    // between 0 and +0.02 would raise it by about 0.01, five times the tolerance.
    EXPECT_NEAR (sum / (128.0 * 128.0), base, 0.002);
}

TEST_F (SectionPaint, GrainIsBuiltOnceSharedAndRebuiltOnlyForAnotherBaseColour)
{
    PluginEditor::Section voice ("VOICE", "no note", Lane::voice, 18);
    PluginEditor::Section master ("MASTER", {}, Lane::master, 20);
    paintSection (voice);
    const auto resources = ThemeResources::get();
    // The address of the pixel data tells whether the texture was built again; comparing contents
    // would not, since a rebuilt texture has the same pixels.
    const auto* built = resources->grainImage.getPixelData();
    paintSection (master);
    EXPECT_EQ (resources->grainImage.getPixelData(), built);

    // Changing the recorded colour and not the image is enough: the next paint finds it unlike the
    // section background and builds the texture anew.
    resources->grainColour = juce::Colours::red;
    paintSection (master);
    EXPECT_EQ (resources->grainColour, palette::sectionBackground);
    EXPECT_NE (resources->grainImage.getPixelData(), built);
}

TEST_F (SectionPaint, GrainRepeatsEvery64Pixels)
{
    PluginEditor::Section section ("GRIND PATH", "stereo", Lane::grind, 20);
    const auto image = paintSection (section, 400, 260);

    int compared = 0;
    // The samples run from (20, 60) to (293, 116), so their partners 64 pixels on reach at most x
    // 357 and y 180, inside the 400 x 260 section, and they stay below the title and right of the
    // strip. Steps of 13 and 7 share no factor with 64, so the samples fall on different places of
    // the tile.
    for (int y = 60; y < 120; y += 7)
        for (int x = 20; x < 300; x += 13)
        {
            ASSERT_EQ (image.getPixelAt (x, y), image.getPixelAt (x + 64, y)) << x << ", " << y;
            ASSERT_EQ (image.getPixelAt (x, y), image.getPixelAt (x, y + 64)) << x << ", " << y;
            ++compared;
        }
    EXPECT_GT (compared, 100);

    // Not a flat fill: neighbouring pixels differ somewhere within a tile.
    int differing = 0;
    for (int x = 20; x < 84; ++x)
        differing += image.getPixelAt (x, 100) != image.getPixelAt (x + 1, 100) ? 1 : 0;
    EXPECT_GT (differing, 10);
}

/** The section's background below its title, as the section draws it at a scale, and
    as a resampled fill of the grain tile at half size would draw it. */
struct GrainScaleCase
{
    const char* name;
    float scale;
    // At 1.5 the period is 96 pixels, at 0.77 it is 49.28 and at 1.2345 it is 79.008.
    bool wholePixelPeriod; // 64 x scale is a whole number of pixels
};

// GoogleTest finds this by argument-dependent lookup when it prints a case, so it has to stay in
// the namespace of the struct; without it a failure would show the struct's raw bytes.
std::ostream& operator<< (std::ostream& stream, const GrainScaleCase& scaleCase)
{
    return stream << scaleCase.name;
}

// SectionPaint already brings ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class SectionGrainAtScale : public SectionPaint,
                            public ::testing::WithParamInterface<GrainScaleCase>
{
};

// Counts the pixels that cannot be grain. The grain strays at most 5 levels from the background,
// so the limit of 8 leaves room for rounding, while a seam that lets something else through is
// counted.
int notGrain (const juce::Image& image, juce::Rectangle<int> area)
{
    const auto base = palette::sectionBackground;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            count += std::abs (pixel.getRed() - base.getRed()) > 8 || std::abs (pixel.getBlue() - base.getBlue()) > 8;
        }
    return count;
}

TEST_P (SectionGrainAtScale, CoversTheSectionAsTheHalfSizeTileWould)
{
    const auto& c = GetParam();
    juce::Component parent;
    parent.setBounds (0, 0, 720, 420);
    PluginEditor::Section section ("MOD", {}, Lane::mod, 20);
    parent.addAndMakeVisible (section);
    section.setBounds (0, 0, 700, 400);
    // This must come before the reference is drawn, because painting the section is what builds
    // the grain image that the reference is filled with.
    const auto image = section.createComponentSnapshot (section.getLocalBounds(), true, c.scale);

    juce::Image reference (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g (reference);
        g.addTransform (juce::AffineTransform::scale (c.scale));
        // The fill is scaled by half and then by the context's own scale: at 1.5 the 128-pixel
        // texture repeats every 128 x 0.5 x 1.5 = 96 device pixels.
        g.setFillType (juce::FillType (ThemeResources::get()->grainImage, juce::AffineTransform::scale (0.5f)));
        g.fillRect (section.getLocalBounds().toFloat());
    }

    // Below the title and right of the strip.
    const juce::Rectangle<int> body (juce::roundToInt (12.0f * c.scale), juce::roundToInt (40.0f * c.scale),
                                     juce::roundToInt (680.0f * c.scale), juce::roundToInt (350.0f * c.scale));
    int largestDifference = 0;
    for (int y = body.getY(); y < body.getBottom(); ++y)
        for (int x = body.getX(); x < body.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y), expected = reference.getPixelAt (x, y);
            // Red and blue are enough here, since the texture has equal red and green.
            largestDifference = juce::jmax (largestDifference, std::abs (pixel.getRed() - expected.getRed()),
                                            std::abs (pixel.getBlue() - expected.getBlue()));
        }
    EXPECT_EQ (notGrain (image, body), 0);

    // The resampler steps across a long row in fixed point, so over a whole section it
    // may land a level away from where it lands over one tile.
    if (c.wholePixelPeriod)
    {
        EXPECT_LE (largestDifference, 1);
    }

    // At a place that falls between device pixels the copies still meet without a seam,
    // and the pixels that the section's edges cover in part get their share of grain.
    section.setTopLeftPosition (3, 5);
    // The parent is not opaque, so its snapshot has an alpha channel and starts out transparent;
    // the edge checks below depend on that.
    const auto placed = parent.createComponentSnapshot (parent.getLocalBounds(), true, c.scale);
    const juce::Point<float> origin (3.0f * c.scale, 5.0f * c.scale);
    EXPECT_EQ (notGrain (placed, body + origin.roundToInt()), 0);
    // The first column and row that the section touches. At 0.77 its corner is at (2.31, 3.85), so
    // it covers 69 % of column 2 and 15 % of row 3; without their share of grain the alpha there
    // would be 0.
    const int edgeX = (int) std::floor (origin.x), edgeY = (int) std::floor (origin.y);
    EXPECT_GT ((int) placed.getPixelAt (edgeX, edgeY + 200).getAlpha(), 0) << "left edge column " << edgeX;
    EXPECT_GT ((int) placed.getPixelAt (edgeX + 200, edgeY).getAlpha(), 0) << "top edge row " << edgeY;
}

INSTANTIATE_TEST_SUITE_P (Scales, SectionGrainAtScale,
                          ::testing::Values (GrainScaleCase { "half", 0.5f, true }, GrainScaleCase { "design", 1.0f, true },
                                             GrainScaleCase { "oneAndAHalf", 1.5f, true },
                                             GrainScaleCase { "between", 0.77f, false },
                                             GrainScaleCase { "awkward", 1.2345f, false }),
                          caseName);

struct LaneCase
{
    const char* name;
    // An int and not a Lane, so that the cases can also hold 0, 6 and -1, for which the text label
    // colour is expected.
    int lane;
    juce::Colour colour; // opaque colours are drawn as they are; textLabel is blended
};

std::ostream& operator<< (std::ostream& stream, const LaneCase& laneCase)
{
    return stream << laneCase.name;
}

class SectionLaneColour : public SectionPaint,
                          public ::testing::WithParamInterface<LaneCase>
{
};

TEST_P (SectionLaneColour, ColoursTheStripAndTheTitle)
{
    const auto& c = GetParam();
    PluginEditor::Section section ("VOICE", {}, static_cast<Lane> (c.lane), 18);
    const auto image = paintSection (section);
    const auto expected = blended (palette::sectionBackground, c.colour);

    for (const auto& point : { juce::Point<int> (0, 0), juce::Point<int> (7, 90), juce::Point<int> (4, 179) })
        EXPECT_TRUE (pixelIs (image, point.x, point.y, expected, 3)) << "strip at " << point.toString();
    EXPECT_FALSE (isInk (image.getPixelAt (8, 90))) << "the strip is 8 pixels wide";

    // Somewhere in the bold title a pixel is fully covered by its colour.
    EXPECT_TRUE (colourIs (brightestIn (image, { 36, 18, 120, 17 }), expected, 4)) << "title ink";
}

INSTANTIATE_TEST_SUITE_P (
    Lanes, SectionLaneColour,
    ::testing::Values (LaneCase { "voice", 1, palette::teal }, LaneCase { "sub", 2, palette::blue },
                       LaneCase { "grind", 3, palette::orange }, LaneCase { "mod", 4, palette::purple },
                       LaneCase { "master", 5, palette::red }, LaneCase { "zero", 0, palette::textLabel },
                       LaneCase { "six", 6, palette::textLabel }, LaneCase { "negative", -1, palette::textLabel }),
    caseName);

struct TitleCase
{
    const char* title;
    const char* subtitle;
};

std::ostream& operator<< (std::ostream& stream, const TitleCase& titleCase)
{
    return stream << titleCase.title;
}

class SectionTitles : public SectionPaint,
                      public ::testing::WithParamInterface<TitleCase>
{
};

TEST_P (SectionTitles, StandAtTheContentLeftWithTheSubtitleFourteenPixelsAfter)
{
    const auto& c = GetParam();
    PluginEditor::Section section (c.title, c.subtitle, Lane::sub, 18);
    const auto image = paintSection (section, 500, 120);

    // The search starts at column 9 because the strip in columns 0 to 7 would count as ink itself.
    // The range runs over the title and a subtitle together, so its start alone is checked.
    const auto title = inkColumns (image, 9, 500, 18, 35);
    ASSERT_GE (title.getStart(), 0) << "no title drawn";
    EXPECT_NEAR (title.getStart(), 36, 1);
    EXPECT_EQ (inkColumns (image, 9, 500, 0, 18).getStart(), -1) << "ink above the title box";
    EXPECT_EQ (inkColumns (image, 9, 500, 36, 120).getStart(), -1) << "ink below the title box";

    const float titleEnd = 36.0f + velkhorn::ui::styledTextWidth (TextStyle::sectionTitle, c.title);
    // Starting 4 pixels past the measured end skips the rim of the title's last glyph and still
    // begins 10 pixels before the place where the subtitle's box is expected.
    const auto after = inkColumns (image, juce::roundToInt (titleEnd) + 4, 500, 18, 35);
    if (juce::String (c.subtitle).isEmpty())
    {
        EXPECT_EQ (after.getStart(), -1) << "something drawn after a title without subtitle";
        return;
    }

    // The subtitle's box starts 14 pixels after the title; its first glyph's ink may sit
    // a side bearing further in.
    ASSERT_GE (after.getStart(), 0) << "no subtitle drawn";
    EXPECT_GE ((float) after.getStart(), titleEnd + 14.0f - 1.0f);
    // With a title ending at 100.0, the first ink may lie in columns 113 to 116.
    EXPECT_LE ((float) after.getStart(), titleEnd + 14.0f + 2.5f);
    EXPECT_TRUE (colourIs (brightestIn (image, { after.getStart(), 18, after.getLength() + 1, 17 }),
                           blended (palette::sectionBackground, palette::textFaint), 4));
}

// GoogleTest takes no spaces in the names of parameterised tests, so "SUB PATH" becomes "SUBPATH".
// Names must also be unique, so two titles that differ in spaces alone would clash.
INSTANTIATE_TEST_SUITE_P (Sections, SectionTitles,
                          ::testing::Values (TitleCase { "VOICE", "no note" }, TitleCase { "SUB PATH", "mono" },
                                             TitleCase { "GRIND PATH", "stereo" }, TitleCase { "MOD", "" },
                                             TitleCase { "MASTER", "" }),
                          [] (const ::testing::TestParamInfo<TitleCase>& caseInfo)
                          { return juce::String (caseInfo.param.title).removeCharacters (" ").toStdString(); });

TEST_F (SectionPaint, UnderlayGoesUnderTheStripAndTitleOverlayOverThemAndChildrenOverAll)
{
    PluginEditor::Section section ("GRIND PATH", "stereo", Lane::grind, 20);
    section.underlay = [] (juce::Graphics& g) { g.fillAll (juce::Colours::darkblue); };
    section.overlay = [] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::darkgreen);
        g.fillRect (0, 100, 420, 20);
    };
    struct Filled : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    } child;
    // The child lies inside the overlay's band, rows 100 to 119, so at (110, 110) the underlay,
    // the overlay and the child are all drawn over one another.
    child.setBounds (100, 105, 20, 10);
    section.addAndMakeVisible (child);

    const auto image = paintSection (section);
    EXPECT_TRUE (pixelIs (image, 200, 60, juce::Colours::darkblue)) << "underlay over the grain";
    EXPECT_TRUE (pixelIs (image, 4, 60, palette::orange)) << "strip over the underlay";
    EXPECT_TRUE (isInk (brightestIn (image, { 36, 18, 120, 17 }))) << "title over the underlay";
    EXPECT_TRUE (pixelIs (image, 4, 110, juce::Colours::darkgreen)) << "overlay over the strip";
    EXPECT_TRUE (pixelIs (image, 110, 110, juce::Colours::white)) << "children over the overlay";
    EXPECT_TRUE (section.isOpaque());
}

TEST (SectionPanel, PaintsItsPainterOrNothing)
{
    PluginEditor::Panel panel;
    panel.setBounds (0, 0, 40, 30);
    EXPECT_FALSE (panel.isOpaque());
    // Cleared to transparent, so an alpha of 0 after painting shows that a panel without a painter
    // drew nothing there.
    juce::Image image (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
    }
    EXPECT_EQ (image.getPixelAt (20, 15).getAlpha(), 0);

    panel.painter = [] (juce::Graphics& g) { g.fillAll (juce::Colours::orange); };
    EXPECT_TRUE (pixelIs (snapshotOf (panel), 20, 15, juce::Colours::orange));
}
} // namespace
