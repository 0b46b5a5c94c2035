// The embedded faces, the shared theme resources and the text functions every drawing
// class uses: measuring, drawing with tracking, dashed lines and note names.
#include "support/GuiTestSupport.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"
#include "ui/ThemeResources.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace velkhorn::ui;
using velkhorn::test::pixelIs;

// JetBrains Mono: every glyph advances 600 of 1000 units, and JUCE's height is ascent
// plus descent (1020 + 300 units), so one glyph is 600 / 1320 of the height wide.
constexpr float advancePerHeight = 600.0f / 1320.0f;

// Loads a font from the source tree at run time, as a reference for the embedded copy. Gives null
// when the file cannot be read, which the caller asserts against.
juce::Typeface::Ptr typefaceFromCommittedFile (const char* fileName)
{
    juce::MemoryBlock data;
    const auto file = juce::File (VELKHORN_SOURCE_DIR).getChildFile ("resources/fonts").getChildFile (fileName);
    if (! file.loadFileAsData (data))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

TEST (ThemeResources, HoldsTheThreeEmbeddedFacesOfTheFamily)
{
    // Held for the whole test, since the typefaces below are taken by reference from inside it.
    const auto resources = ThemeResources::get();
    ASSERT_NE (resources, nullptr);

    struct Face
    {
        // Position in the typefaces array. The order is a fixed rule: the font tests further down
        // expect Regular at 0, Medium at 1 and Bold at 2.
        int index;
        const char* file;
        const char* style;
    };
    // FreeType names every face by its typographic family; the weight is its style.
    const Face faces[] { { 0, "JetBrainsMono-Regular.ttf", "Regular" },
                         { 1, "JetBrainsMono-Medium.ttf", "Medium" },
                         { 2, "JetBrainsMono-Bold.ttf", "Bold" } };

    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.file);
        const auto& embedded = resources->typefaces[(size_t) face.index];
        ASSERT_NE (embedded, nullptr);
        EXPECT_EQ (embedded->getName(), "JetBrains Mono");
        EXPECT_EQ (embedded->getStyle(), face.style);

        // The compiled-in bytes are the committed file: the same outlines and advances.
        const auto reference = typefaceFromCommittedFile (face.file);
        ASSERT_NE (reference, nullptr);
        const juce::String sample ("Velkhorn 0123 -inf LUFS @g");
        // Equal widths alone cannot tell the weights apart, because every glyph of this monospaced
        // family has the same advance; the outlines below do that.
        EXPECT_FLOAT_EQ (embedded->getStringWidth (sample), reference->getStringWidth (sample));
        for (auto character : { (juce::juce_wchar) 'g', (juce::juce_wchar) '@', (juce::juce_wchar) 'R' })
        {
            juce::Path embeddedOutline, referenceOutline;
            juce::GlyphArrangement a, b;
            // Both faces are laid out at the same large height, so that a difference in shape
            // shows up clearly in the bounds.
            a.addLineOfText (juce::Font (embedded).withHeight (100.0f), juce::String::charToString (character), 0, 0);
            b.addLineOfText (juce::Font (reference).withHeight (100.0f), juce::String::charToString (character), 0, 0);
            a.createPath (embeddedOutline);
            b.createPath (referenceOutline);
            EXPECT_EQ (embeddedOutline.getBounds(), referenceOutline.getBounds()) << (char) character;
        }
    }

    // Bold is its own face, not the Regular one under another name.
    auto outlineOf = [] (const juce::Typeface::Ptr& face)
    {
        // Gives the bounds of a single "W", enough to tell two weights apart where their advance
        // widths would agree.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (face).withHeight (100.0f), "W", 0, 0);
        juce::Path outline;
        glyphs.createPath (outline);
        return outline.getBounds();
    };
    EXPECT_NE (outlineOf (resources->typefaces[0]), outlineOf (resources->typefaces[2]));
}

// Checks that the resources are shared through get() but kept alive only by their holders.
TEST (ThemeResources, OneInstanceWhileHeldAndAFreshOneAfterTheLastHolder)
{
    auto first = ThemeResources::get();
    // The pointer returned here is a temporary that is gone by the end of the statement, leaving
    // first as the only holder in this test.
    EXPECT_EQ (ThemeResources::get(), first);

    // Marks the shared instance. A later instance is recognised as new by lacking these marks;
    // comparing addresses would prove little, since freed memory can be handed out again.
    first->grainColour = Palette::sectionBackground;
    first->grainImage = juce::Image (juce::Image::RGB, 128, 128, false);
    // Watches without owning, so the reset below can really drop the last reference. If get() kept
    // a strong one of its own, this would not expire.
    std::weak_ptr<ThemeResources> watched = first;
    first.reset();
    EXPECT_TRUE (watched.expired());

    const auto second = ThemeResources::get();
    // The new instance starts with no grain image and a fully transparent colour, but with its
    // typefaces loaded again.
    EXPECT_FALSE (second->grainImage.isValid());
    EXPECT_EQ (second->grainColour.getARGB(), 0x00000000u);
    EXPECT_NE (second->typefaces[2], nullptr);
}

// One text in one style; the expected width is computed in the test, not listed here.
struct WidthCase
{
    // Becomes the suffix of the test's name, so it must be unique in the list and hold only
    // characters GoogleTest accepts there.
    const char* name;
    TextStyle style;
    juce::String text;
};

class StyledTextWidth : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P (StyledTextWidth, IsTheGlyphBoxesPlusTrackingBetweenCharacters)
{
    const auto& c = GetParam();
    // Counts characters, not bytes: the middle dot takes two bytes in UTF-8 but one glyph box.
    const int characters = c.text.length();
    const float height = textStyleHeight (c.style);
    // n characters have n boxes and n - 1 gaps. "VELKHORN" in the title style, 21 px high, gives 8
    // x 21 x 600 / 1320 = 76.36 plus 7 x 3.36 = 23.52, together 99.88. Empty text needs its own
    // branch, as the formula would otherwise give minus one tracking.
    const float expected = characters == 0
                               ? 0.0f
                               : (float) characters * height * advancePerHeight
                                     + (float) (characters - 1) * textStyleTracking (c.style);
    EXPECT_NEAR (styledTextWidth (c.style, c.text), expected, 1.0e-3f);
}

// Covers the edges of the formula: no characters, one character without a gap, a trailing space
// that still takes a box, a style without tracking and a character outside ASCII.
INSTANTIATE_TEST_SUITE_P (
    Texts, StyledTextWidth,
    ::testing::Values (WidthCase { "emptyLabel", TextStyle::label, "" },
                       WidthCase { "emptyTitle", TextStyle::title, "" },
                       WidthCase { "oneCharacterHasNoTracking", TextStyle::title, "V" },
                       WidthCase { "productTitle", TextStyle::title, "VELKHORN" },
                       WidthCase { "brandCaption", TextStyle::headerText, "BY QUORVANTIX" },
                       WidthCase { "trailingSpaceCounts", TextStyle::caption, "BUS " },
                       WidthCase { "untrackedValue", TextStyle::value, "-12.5 dB" },
                       WidthCase { "smallValue", TextStyle::valueSmall, "440.0 Hz" },
                       WidthCase { "mediumSegment", TextStyle::segment, "RETRIG" },
                       WidthCase { "middleDotIsOneCharacter", TextStyle::caption,
                                   juce::String::fromUTF8 ("OSC \xc2\xb7 UNISON \xc2\xb7 DROP") },
                       WidthCase { "sectionTitle", TextStyle::sectionTitle, "GRIND PATH" },
                       WidthCase { "columnHeader", TextStyle::columnHeader, "WT POS" },
                       WidthCase { "toggle", TextStyle::toggle, "LEGATO ONLY" }),
    [] (const ::testing::TestParamInfo<WidthCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (StyledTextWidth, RoundsAsTheHeaderPlacesTheBrandLink)
{
    // The brand link starts 42 px after the rounded title width and is as wide as its
    // rounded caption plus 2: 99.88 rounds to 100, 91.86 to 92.
    EXPECT_EQ (juce::roundToInt (styledTextWidth (TextStyle::title, "VELKHORN")), 100);
    // Thirteen characters, the space included, have twelve gaps of 1.5 px, so 18 of the 91.86 px
    // are tracking.
    EXPECT_EQ (juce::roundToInt (styledTextWidth (TextStyle::headerText, "BY QUORVANTIX")), 92);
    // Tracking is the single-precision product of height and factor.
    EXPECT_EQ (textStyleTracking (TextStyle::title), 21.0f * 0.16f);
    // Compared exactly, not within a tolerance, so a change in how the product is computed or
    // rounded shows here.
    EXPECT_EQ (textStyleTracking (TextStyle::headerText), 1.5f);
    EXPECT_EQ (textStyleTracking (TextStyle::value), 0.0f);
}

TEST (StyledTextWidth, MeasuresTheMonospacedThemeFaceNotAFallback)
{
    // A proportional fallback face would make these differ.
    EXPECT_FLOAT_EQ (styledTextWidth (TextStyle::label, "MMMM"), styledTextWidth (TextStyle::label, "iiii"));
    // The value style is 13 px high, so one glyph is 13 x 600 / 1320 = 5.91 px wide.
    EXPECT_NEAR (styledTextWidth (TextStyle::value, "M"), 13.0f * advancePerHeight, 1.0e-4f);
    // The typeface pointers are compared, so a second copy of the same face would not pass.
    EXPECT_EQ (fontForStyle (TextStyle::segment).getTypefacePtr(), ThemeResources::get()->typefaces[1]);
    EXPECT_EQ (fontForStyle (TextStyle::title).getTypefacePtr(), ThemeResources::get()->typefaces[2]);
    EXPECT_EQ (themeFontOfHeight (10.0f).getTypefacePtr(), ThemeResources::get()->typefaces[0]);
    // A fractional height has to come through without being rounded to a whole pixel.
    EXPECT_FLOAT_EQ (themeFont (10.5f, 1).getHeight(), 10.5f);
}

struct NoteCase
{
    double note;
    const char* name;
};

TEST (NoteName, NamesNotesWithSharpsAndRoundsHalvesAwayFromZero)
{
    // Octaves change at multiples of 12 and note 60 is C4, so 0 falls in octave -1 and 127 in
    // octave 9. The case 60.5 settles the rounding rule: rounding halves to even would give 60 and
    // "C4", where "C#4" is expected. 59.49 stays below the half and gives 59, "B3".
    const NoteCase cases[] { { 60.0, "C4" },  { 69.0, "A4" },  { 61.0, "C#4" }, { 0.0, "C-1" },
                             { 11.0, "B-1" }, { 127.0, "G9" }, { 59.5, "C4" },  { 60.49, "C4" },
                             { 59.49, "B3" }, { 60.5, "C#4" }, { 23.0, "B0" },  { 24.0, "C1" } };
    for (const auto& c : cases)
        EXPECT_EQ (noteName (c.note), c.name) << c.note;
}

//==============================================================================
// Drawing: white text on black, probed by the rows and columns that carry ink.

struct Ink
{
    // Inclusive pixel positions; -1 on every side means that no ink was found.
    int top = -1, bottom = -1, left = -1, right = -1;
};

// Finds the smallest box around the pixels bright enough to count, leaving out the faintest
// smoothed edges.
Ink inkOf (const juce::Image& image)
{
    Ink ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.25f)
            {
                // Rows are visited from the top, so the first inked row is the top and the latest
                // one seen is the bottom. Columns start over on every row and need a running
                // minimum and maximum; left also needs its -1 replaced first, or the minimum would
                // stay at -1.
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
                ink.left = ink.left < 0 ? x : juce::jmin (ink.left, x);
                ink.right = juce::jmax (ink.right, x);
            }
    return ink;
}

// The default area spans 10 to 190 across and 0 to 60 down, so its centre is at 100, 30; the
// limits in the tests below follow from these numbers.
juce::Image drawn (const juce::String& text, TextStyle style, juce::Justification justification,
                   juce::Rectangle<float> area = { 10.0f, 0.0f, 180.0f, 60.0f })
{
    // Cleared to black, so that whatever is brighter comes from the text.
    juce::Image image (juce::Image::RGB, 200, 60, true);
    juce::Graphics g (image);
    drawStyledText (g, text, area, style, juce::Colours::white, justification);
    return image;
}

TEST (DrawStyledText, UntrackedStylesHonourVerticalJustification)
{
    const auto top = inkOf (drawn ("8", TextStyle::value, juce::Justification::topLeft));
    const auto bottom = inkOf (drawn ("8", TextStyle::value, juce::Justification::bottomLeft));
    const auto centred = inkOf (drawn ("8", TextStyle::value, juce::Justification::centredLeft));
    // With a 13 px font in the 60 px area, the text box runs from 0 to 13 at the top, 47 to 60 at
    // the bottom and 23.5 to 36.5 when centred. The limits leave room for the gap between box and
    // ink.
    EXPECT_LT (top.top, 6);
    EXPECT_GT (bottom.bottom, 52);
    EXPECT_GT (centred.top, top.top + 10);
    EXPECT_LT (centred.bottom, bottom.bottom - 10);
}

TEST (DrawStyledText, TrackedStylesAreAlwaysCentredVertically)
{
    const auto centred = inkOf (drawn ("8", TextStyle::label, juce::Justification::centredLeft));
    for (auto justification : { juce::Justification::topLeft, juce::Justification::bottomLeft })
    {
        const auto ink = inkOf (drawn ("8", TextStyle::label, justification));
        // Rows must match exactly: for a tracked style the vertical part of the justification is
        // ignored.
        EXPECT_EQ (ink.top, centred.top);
        EXPECT_EQ (ink.bottom, centred.bottom);
    }
}

TEST (DrawStyledText, PlacesTrackedGlyphsAtTheirPitchFromTheJustifiedEdge)
{
    // The distance from one glyph's start to the next: a 12 px high glyph box, 5.45 px wide, plus
    // the style's tracking.
    const float pitch = 12.0f * advancePerHeight + textStyleTracking (TextStyle::label);
    const float width = styledTextWidth (TextStyle::label, "IIII");
    // Four pitches less one tracking, because no gap follows the last character.
    EXPECT_NEAR (width, 4.0f * pitch - textStyleTracking (TextStyle::label), 1.0e-3f);

    // Glyph i sits i pitches after the first whatever its own advance: the four ink bars
    // of "I I I I" (spaces skipped but counted) start one pitch apart.
    const auto left = drawn ("I I", TextStyle::label, juce::Justification::centredLeft);
    const auto alone = inkOf (drawn ("I", TextStyle::label, juce::Justification::centredLeft));
    const auto both = inkOf (left);
    // The second "I" is the third character, hence two pitches. Subtracting the right edge of a
    // lone "I" cancels the glyph's own offset inside its box.
    EXPECT_NEAR ((float) (both.right - alone.right), 2.0f * pitch, 1.0f);

    const auto right = inkOf (drawn ("II", TextStyle::label, juce::Justification::centredRight));
    const auto centred = inkOf (drawn ("II", TextStyle::label, juce::Justification::centred));
    const float drawnWidth = 2.0f * pitch - textStyleTracking (TextStyle::label);
    // The ink lies inside the drawn box: right-justified ends at 190, centred is around 100.
    EXPECT_LE (right.right, 190);
    // The left edge of the box is 190 less the drawn width; one more pixel is allowed for
    // smoothing.
    EXPECT_GT ((float) right.left, 190.0f - drawnWidth - 1.0f);
    EXPECT_NEAR ((float) (centred.left + centred.right) / 2.0f, 100.0f, 1.5f);
}

TEST (DrawStyledText, EmptyTextDrawsNothingButLeavesFontAndColourSet)
{
    juce::Image image (juce::Image::RGB, 40, 20, true);
    juce::Graphics g (image);
    drawStyledText (g, {}, { 0.0f, 0.0f, 40.0f, 20.0f }, TextStyle::caption, Palette::orange,
                    juce::Justification::centredLeft);
    EXPECT_TRUE (pixelIs (image, 20, 10, juce::Colours::black));
    // The font is set even though no glyph is drawn, so a caller may go on using the graphics
    // context as after any other text.
    EXPECT_EQ (g.getCurrentFont(), fontForStyle (TextStyle::caption));

    // A plain fill uses the context's current colour, which makes that colour visible to the
    // probe.
    g.fillRect (0, 0, 4, 4);
    EXPECT_TRUE (pixelIs (image, 1, 1, Palette::orange));
}

TEST (DrawDashedLine, DrawsThreeOnThreeOffInTheCurrentColour)
{
    juce::Image image (juce::Image::RGB, 40, 12, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    // Half a pixel down puts the line on the centre of row 5. The 36 px length holds six periods
    // of 3 on and 3 off.
    drawDashedLine (g, { 0.0f, 5.5f }, { 36.0f, 5.5f });

    // Each dash is outlined, not filled: ink over the dashes at 0..3, 6..9, ...; the
    // middle of each gap stays clear.
    for (int period = 0; period < 6; ++period)
    {
        // Each period starts with its dash: x + 1 is the middle pixel of the dash and x + 4 that
        // of the gap.
        const int x = period * 6;
        EXPECT_GT (image.getPixelAt (x + 1, 5).getBrightness(), 0.3f) << x;
        EXPECT_LT (image.getPixelAt (x + 4, 5).getBrightness(), 0.05f) << x;
    }
    // Column 20 lies within the dash from 18 to 21, so a dark pixel four rows above shows that the
    // line stays thin.
    EXPECT_LT (image.getPixelAt (20, 1).getBrightness(), 0.05f);
}
} // namespace
