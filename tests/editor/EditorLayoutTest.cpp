// The editor's layout at the design size: the sections, the glows, the controls of every
// section (those sized by their texts measured from the embedded font here, at run
// time), the overlay captions and guide lines; the same layout at every scale; and the
// painted result probed and saved as screenshots.
#include "support/CaseName.h"
#include "support/EditorFixture.h"
#include "support/PluginEditorInspector.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using namespace velkhorn::test;
using velkhorn::ui::TextStyle;
using velkhorn::ui::styledTextWidth;
namespace palette = velkhorn::ui::Palette;
using Rect = juce::Rectangle<int>;

//==============================================================================
// Sizes the controls give themselves from their texts.

int textWidth (TextStyle style, const juce::String& text)
{
    // The text is measured in capitals, so the lower-case spellings passed in by the callers give
    // the width of the upper-case glyphs. Each text is rounded by itself before any sum is made,
    // which matters because the placements are compared as exact integers.
    return juce::roundToInt (styledTextWidth (style, text.toUpperCase()));
}

/** A row of segments, each its text plus both margins, inside a 1-pixel border; a caption
    at the left takes 56 more. */
int segmentedWidth (std::initializer_list<const char*> options, int margin, bool captionAtLeft = false)
{
    // The 2 is one border pixel at each end. For two options with a margin of 18 the fixed part is
    // 2 + 2 * 36 = 74, and the two rounded text widths come on top.
    int width = 2 + (captionAtLeft ? 56 : 0);
    for (const auto* option : options)
        width += textWidth (TextStyle::segment, option) + 2 * margin;
    return width;
}

/** The 42-pixel track, a gap and the caption. */
int switchWidth (const char* caption)
{
    // Of the 57 pixels, 42 are the track, which leaves 15 between the track and the caption's
    // width.
    return textWidth (TextStyle::toggle, caption) + 57;
}

int voiceWidth()
{
    // The left column is as wide as the wider of its two controls, so a font change can move
    // everything to its right. That column starts at 36 and glideTime sits at voiceWidth() - 336,
    // which is always 54 pixels after the column's right edge.
    return juce::jmax (segmentedWidth ({ "Retrig", "Legato" }, 18), switchWidth ("Legato only")) + 426;
}

int subRight()
{
    // An x inside the sub section, not in the panel: the section's width, 1711 - voiceWidth(),
    // less a right margin of 36. Knobs placed from it therefore shift when the voice texts change
    // width.
    return 1711 - voiceWidth() - 36;
}

int cleanupWidth()
{
    // The minimum of 138 is the width of the cleanupHz control, which is centred in this column.
    // It keeps (cleanupWidth() - 138) / 2 from going negative; a column of 150 would put that
    // control at 6 + 24 = 30.
    return juce::jmax (138, segmentedWidth ({ "Track", "Fixed" }, 16));
}

int busX()
{
    // The left edge of the bus lane within the grind section. Controls in the lane are placed
    // relative to the lane, while captions and guides use section coordinates and have to add
    // this: chorusOn is at cleanupWidth() + 72, its caption at busX() + cleanupWidth() + 72.
    return 1035;
}

//==============================================================================
void collectDescendants (juce::Component& root, std::vector<juce::Component*>& into)
{
    // Depth first, each parent before its own children. The root itself is not added.
    for (auto* child : root.getChildren())
    {
        into.push_back (child);
        collectDescendants (*child, into);
    }
}

/** An editor opened at the design size. */
class EditorLayout : public ::testing::Test
{
protected:
    // The declaration order matters: members are initialised from top to bottom, the editor comes
    // from the fixture and the panel from the editor.
    EditorFixture fixture;
    PluginEditor& editor = fixture.openEditor();
    juce::Component& panel = PluginEditorInspector::panel (editor);
};

//==============================================================================
struct Placement
{
    const char* name;
    // Bounds are relative to the parent, so the rectangle only means something together with this
    // name. An empty string expects a parent without a name.
    const char* parent;
    // A function rather than a finished rectangle, so that the texts are measured when the test
    // body runs and not when the parameter list is built.
    std::function<Rect()> expected;
};

std::ostream& operator<< (std::ostream& stream, const Placement& placement)
{
    // GoogleTest prints parameters through this operator, so a failure shows the name instead of
    // the raw bytes of the struct.
    return stream << placement.name;
}

class EditorPlacement : public EditorLayout,
                        public ::testing::WithParamInterface<Placement>
{
};

TEST_P (EditorPlacement, AtItsDesignRectangle)
{
    const auto& c = GetParam();
    auto* component = findNamed (panel, c.name);
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE (component, nullptr) << "no component named " << c.name;
    ASSERT_NE (component->getParentComponent(), nullptr);
    EXPECT_EQ (component->getParentComponent()->getName(), c.parent);
    EXPECT_EQ (component->getBounds(), c.expected());
}

// The sections and the meters row in the panel.
INSTANTIATE_TEST_SUITE_P (
    Sections, EditorPlacement,
    ::testing::Values (Placement { "voice", "", [] { return Rect (0, 56, voiceWidth(), 187); } },
                       Placement { "sub", "", [] { return Rect (voiceWidth(), 56, 1711 - voiceWidth(), 187); } },
                       Placement { "grind", "", [] { return Rect (0, 244, 1711, 267); } },
                       Placement { "mod", "", [] { return Rect (0, 512, 1483, 406); } },
                       Placement { "master", "", [] { return Rect (1483, 512, 228, 406); } },
                       Placement { "meters", "", [] { return Rect (0, 919, 1711, 157); } }),
    caseName);

// A sample of every kind of placement: moved only (sized by the control), sized and
// moved, placed by a neighbour, by a text width, and the lanes.
INSTANTIATE_TEST_SUITE_P (
    Controls, EditorPlacement,
    ::testing::Values (
        Placement { "mode", "voice", [] { return Rect (36, 55, segmentedWidth ({ "Retrig", "Legato" }, 18), 56); } },
        Placement { "glideLegato", "voice", [] { return Rect (36, 133, switchWidth ("Legato only"), 21); } },
        Placement { "glideTime", "voice", [] { return Rect (voiceWidth() - 336, 53, 92, 114); } },
        Placement { "velocity", "voice", [] { return Rect (voiceWidth() - 120, 53, 92, 114); } },
        Placement { "outTrim", "master", [] { return Rect (48, 55, 140, 140); } },
        Placement { "softClipOn", "master",
                    [] { return Rect (118 - switchWidth ("Ceiling") / 2, 221, switchWidth ("Ceiling"), 21); } },
        Placement { "subWave", "sub", [] { return Rect (36, 55, segmentedWidth ({ "Sine", "Tri" }, 20), 56); } },
        Placement { "subOct", "sub",
                    [] { return Rect (segmentedWidth ({ "Sine", "Tri" }, 20) + 76, 55, segmentedWidth ({ "0", "-1" }, 24), 56); } },
        Placement { "subLevel", "sub", [] { return Rect (subRight() - 408, 53, 92, 114); } },
        Placement { "knock", "sub", [] { return Rect (subRight() - 84, 53, 92, 114); } },
        Placement { "osc", "grind", [] { return Rect (36, 55, 408, 192); } },
        Placement { "filter", "grind", [] { return Rect (444, 55, 294, 192); } },
        Placement { "shaper", "grind", [] { return Rect (738, 55, 297, 192); } },
        Placement { "bus", "grind", [] { return Rect (1035, 55, 648, 192); } },
        Placement { "grindPos", "osc", [] { return Rect (-4, 31, 96, 140); } },
        Placement { "uniVoices", "osc", [] { return Rect (108, 35, 138, 44); } },
        Placement { "uniSpread", "osc", [] { return Rect (108, 143, 138, 44); } },
        Placement { "grindLevel", "osc", [] { return Rect (286, 35, 114, 44); } },
        Placement { "grindDropMs", "osc", [] { return Rect (286, 143, 114, 44); } },
        Placement { "cutoffSemis", "filter", [] { return Rect (20, 31, 96, 140); } },
        Placement { "fltDrive", "filter", [] { return Rect (132, 143, 138, 44); } },
        Placement { "shapeFlavor", "shaper",
                    []
                    {
                        // Centres the row in the 249 pixels left of the lane's 297 after 24 on
                        // each side. A row of 200 lands at 49 / 2 + 24 = 48, since the integer
                        // division drops the half pixel.
                        const int w = segmentedWidth ({ "Clip", "Tanh", "Sine", "Linear", "Cubic" }, 10);
                        return Rect ((249 - w) / 2 + 24, 27, w, 27);
                    } },
        Placement { "shapeMix", "shaper", [] { return Rect (198, 72, 75, 114); } },
        Placement { "cleanupMode", "bus", [] { return Rect (24, 56, segmentedWidth ({ "Track", "Fixed" }, 16), 31); } },
        Placement { "cleanupHz", "bus", [] { return Rect ((cleanupWidth() - 138) / 2 + 24, 109, 138, 44); } },
        Placement { "chorusOn", "bus", [] { return Rect (cleanupWidth() + 72, 56, switchWidth ("Chorus"), 21); } },
        Placement { "chorusStereo", "bus",
                    [] { return Rect (cleanupWidth() + switchWidth ("Chorus") + 84, 56, switchWidth ("Stereo"), 21); } },
        Placement { "chorusMix", "bus", [] { return Rect (cleanupWidth() + 224, 97, 64, 90); } },
        Placement { "haasLevel", "bus", [] { return Rect (cleanupWidth() + 416, 56, 92, 100); } },
        Placement { "envAttack", "mod", [] { return Rect (12, 86, 104, 114); } },
        Placement { "envRelease", "mod", [] { return Rect (360, 86, 104, 114); } },
        Placement { "ampAttack", "mod", [] { return Rect (1003, 82, 104, 114); } },
        Placement { "ampRelease", "mod", [] { return Rect (1351, 82, 104, 114); } },
        Placement { "lfoRate", "mod", [] { return Rect (12, 267, 104, 100); } },
        Placement { "lfoDiv", "mod", [] { return Rect (12, 267, 104, 100); } },
        Placement { "lfoSync", "mod", [] { return Rect (144, 271, switchWidth ("Sync"), 21); } },
        Placement { "lfoTrigger", "mod", [] { return Rect (144, 309, segmentedWidth ({ "Note", "Free" }, 12, true), 27); } },
        Placement { "lfoShape", "mod",
                    [] { return Rect (144, 349, segmentedWidth ({ "Tri", "Saw", "Sqr", "Sin" }, 12, true), 27); } },
        Placement { "tiltPivot", "mod", [] { return Rect (1235, 271, 104, 114); } },
        Placement { "lfoToPos", "mod", [] { return Rect (643, 112, 60, 71); } },
        Placement { "envToCut", "mod", [] { return Rect (713, 199, 60, 71); } },
        Placement { "wheelToDrv", "mod", [] { return Rect (853, 286, 60, 71); } }),
    caseName);

TEST_F (EditorLayout, GlowsCoverTheTopOfTheirSectionsRightOfTheStrip)
{
    // Glow areas are in the coordinates of their own section. They begin at 8, right after the
    // strip, so the width is the section's less 8: 1711 - 8 = 1703 for grind.
    EXPECT_EQ (PluginEditorInspector::subGlowArea (editor), Rect (8, 0, 1711 - voiceWidth() - 8, 88));
    EXPECT_EQ (PluginEditorInspector::grindGlowArea (editor), Rect (8, 0, 1703, 90));
}

TEST_F (EditorLayout, TheBrandLinkFollowsTheProductTitle)
{
    // The link is found by its position as the panel's last child, not by name. Adding another
    // child after it would make this test look at the wrong component.
    auto* brand = panel.getChildComponent (panel.getNumChildComponents() - 1);
    // Only the position is compared; the link's size is left open.
    EXPECT_EQ (brand->getPosition(),
               juce::Point<int> (juce::roundToInt (styledTextWidth (TextStyle::title, "VELKHORN")) + 42, 0));
}

//==============================================================================
struct CaptionRow
{
    juce::String text, subtext;
    Rect box;
    bool accent;
};

// A fatal assertion in a helper ends only the helper, so the caller goes on to its next list.
// Checking the sizes first keeps the loop from indexing past the end of the shorter list.
void expectCaptions (const std::vector<Caption>& actual, const std::vector<CaptionRow>& expected, const char* list)
{
    ASSERT_EQ (actual.size(), expected.size()) << list;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& a = actual[i];
        const auto& e = expected[i];
        EXPECT_EQ (a.text, e.text) << list << " " << i;
        EXPECT_EQ (a.subtext, e.subtext) << list << " " << i;
        // The message carries the caption's text, which finds the wrong entry faster than its
        // index does.
        EXPECT_EQ (Rect (a.x, a.y, a.width, a.height), e.box) << list << " " << e.text;
        EXPECT_EQ (a.accent, e.accent) << list << " " << e.text;
    }
}

// Compared by index, so the order of the lines counts as well as their ends. Exact float
// comparison works because whole and half pixels are represented exactly in a float.
void expectGuides (const std::vector<GuideLine>& actual, const std::vector<GuideLine>& expected, const char* list)
{
    ASSERT_EQ (actual.size(), expected.size()) << list;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].from, expected[i].from) << list << " " << i;
        EXPECT_EQ (actual[i].to, expected[i].to) << list << " " << i;
    }
}

void expectOverlayLists (const PluginEditor& editor)
{
    // The only measured width in these lists; the other coordinates are constants of the design.
    const int m2 = cleanupWidth();
    // The two escaped bytes are the UTF-8 form of a middle dot. The space after each one also ends
    // the hex escape, which would otherwise swallow a following hex digit such as the D of DROP.
    expectCaptions (PluginEditorInspector::grindCaptions (editor),
                    { { juce::String::fromUTF8 ("OSC \xc2\xb7 UNISON \xc2\xb7 DROP"), {}, { 36, 55, 384, 13 }, false },
                      { "FILTER", {}, { 468, 55, 246, 13 }, false },
                      { "SHAPER", {}, { 762, 55, 249, 13 }, false },
                      { "BUS", {}, { 1059, 55, 624, 13 }, false },
                      { "CLEANUP", {}, { 1059, 86, m2, 13 }, false },
                      { "CHORUS", {}, { busX() + m2 + 72, 86, 216, 13 }, false },
                      { "WIDTH", {}, { busX() + m2 + 336, 86, 184, 13 }, false } },
                    "grind captions");

    // Each guide stands midway in the 48-pixel gap between two columns: cleanup ends at m2 + 24
    // and chorus starts at m2 + 72, so the middle is m2 + 48. The extra half puts the line on the
    // centre of a pixel column. With m2 at 150 the guides are at 1233.5 and 1497.5.
    const float guideX1 = (float) (busX() + m2) + 48.5f, guideX2 = (float) (busX() + m2) + 312.5f;
    // The two guides inside the bus lane come first, then the three lane edges from left to right
    // at the lanes' x plus a half.
    expectGuides (PluginEditorInspector::grindGuides (editor),
                  { { { guideX1, 86.0f }, { guideX1, 247.0f } },
                    { { guideX2, 86.0f }, { guideX2, 247.0f } },
                    { { 444.5f, 55.0f }, { 444.5f, 247.0f } },
                    { { 738.5f, 55.0f }, { 738.5f, 247.0f } },
                    { { 1035.5f, 55.0f }, { 1035.5f, 247.0f } } },
                  "grind guides");

    expectCaptions (PluginEditorInspector::modGroupTitles (editor),
                    { { "ENV", {}, { 36, 55, 428, 13 }, false },
                      { "AMP ENV", "BOTH PATHS", { 1027, 55, 428, 13 }, true },
                      { "LFO", {}, { 36, 240, 428, 13 }, false },
                      { "TILT", {}, { 1027, 240, 428, 13 }, false },
                      { "MOD AMOUNT", {}, { 577, 55, 336, 13 }, false } },
                    "group titles");
    // Columns are 60 wide and 70 apart, matching the matrix knobs below them: lfoToPos is at 643,
    // envToCut at 713 and wheelToDrv at 853. Moving a knob column means moving its header too.
    expectCaptions (PluginEditorInspector::matrixColumnHeaders (editor),
                    { { "WT POS", {}, { 643, 82, 60, 13 }, false },
                      { "CUTOFF", {}, { 713, 82, 60, 13 }, false },
                      { "RES", {}, { 783, 82, 60, 13 }, false },
                      { "DRIVE", {}, { 853, 82, 60, 13 }, false } },
                    "column headers");
    // Rows are 87 apart with the knobs' own y and height. The labels end at 577 + 56 = 633, 10
    // pixels before the first knob column.
    expectCaptions (PluginEditorInspector::matrixRowLabels (editor),
                    { { "LFO", {}, { 577, 112, 56, 71 }, false },
                      { "ENV", {}, { 577, 199, 56, 71 }, false },
                      { "WHEEL", {}, { 577, 286, 56, 71 }, false } },
                    "row labels");
    // The half pixel is on the axis across the line: on x for the two vertical guides and on y for
    // the two horizontal ones.
    expectGuides (PluginEditorInspector::modGuides (editor),
                  { { { 488.5f, 55.0f }, { 488.5f, 386.0f } },
                    { { 1003.5f, 55.0f }, { 1003.5f, 386.0f } },
                    { { 36.0f, 220.5f }, { 464.0f, 220.5f } },
                    { { 1003.0f, 220.5f }, { 1455.0f, 220.5f } } },
                  "mod guides");
}

TEST_F (EditorLayout, OverlayListsHoldTheCaptionsAndGuideLinesOfTheDesign)
{
    expectOverlayLists (editor);
}

TEST_F (EditorLayout, RelayoutsRebuildTheOverlayListsInsteadOfAppending)
{
    // The sizes go down, up and back, with the design size twice in a row. The last one is not the
    // design size, so the final check also proves that the lists stay in design coordinates.
    for (const auto& size : { juce::Point<int> (856, 538), juce::Point<int> (2566, 1616), juce::Point<int> (1711, 1077),
                              juce::Point<int> (1711, 1077), juce::Point<int> (1200, 755) })
    {
        editor.setSize (size.x, size.y);
        // JUCE does not call resized() when setSize() gets the current size, so the repeated size
        // needs this direct call. For a changed size the layout simply runs twice, which must not
        // add entries either.
        editor.resized(); // also when the size did not change
    }
    expectOverlayLists (editor);
}

//==============================================================================
struct ScaleCase
{
    const char* name;
    int width, height;
};

std::ostream& operator<< (std::ostream& stream, const ScaleCase& scaleCase)
{
    return stream << scaleCase.name;
}

class EditorScaling : public EditorLayout,
                      public ::testing::WithParamInterface<ScaleCase>
{
};

TEST_P (EditorScaling, EveryChildKeepsItsDesignRectangleTimesTheScale)
{
    const auto& c = GetParam();
    std::vector<juce::Component*> everything;
    // The pointers are used again after the resize, so the layout has to keep its components and
    // not recreate them.
    collectDescendants (panel, everything);

    // Runs parallel to everything, index for index, and has to be filled before setSize() while
    // the editor is still at the design size.
    std::vector<juce::Rectangle<float>> designed;
    for (auto* component : everything)
        designed.push_back (panel.getLocalArea (component, component->getLocalBounds().toFloat()));

    editor.setSize (c.width, c.height);
    // Stops here if the editor did not accept the size, as each expectation below is derived from
    // the requested width.
    ASSERT_EQ (editor.getWidth(), c.width);
    // The width alone gives the scale. At 856 it is about 0.5003, which makes the 1077 rows 538.8
    // pixels high, slightly more than the editor's 538; this is why the edges below get a pixel of
    // slack.
    const float scale = (float) c.width / 1711.0f;
    const auto panelInEditor = editor.getLocalArea (&panel, panel.getLocalBounds().toFloat());
    EXPECT_LE (panelInEditor.getRight(), (float) editor.getWidth() + 1.0f);
    EXPECT_LE (panelInEditor.getBottom(), (float) editor.getHeight() + 1.0f);

    const juce::Rectangle<float> panelArea (0.0f, 0.0f, 1711.0f, 1077.0f);
    int checked = 0;
    for (size_t i = 0; i < everything.size(); ++i)
    {
        auto* component = everything[i];
        const auto name = component->getName().isNotEmpty() ? component->getName() : juce::String ("(unnamed)");
        // Must be exactly equal at each scale: scaling may not change the layout inside the
        // panel's own coordinates, only how the panel maps to the editor.
        EXPECT_EQ (panel.getLocalArea (component, component->getLocalBounds().toFloat()), designed[i])
            << name << " moved in the panel";
        EXPECT_TRUE (panelArea.contains (designed[i])) << name << " crosses the panel's edge: " << designed[i].toString();

        const auto actual = editor.getLocalArea (component, component->getLocalBounds().toFloat());
        const auto expected = designed[i] * scale;
        // Edges are compared instead of width and height, so an error in the position and one in
        // the size cannot add up unnoticed at the far side.
        EXPECT_NEAR (actual.getX(), expected.getX(), 1.0f) << name;
        EXPECT_NEAR (actual.getY(), expected.getY(), 1.0f) << name;
        EXPECT_NEAR (actual.getRight(), expected.getRight(), 1.0f) << name;
        EXPECT_NEAR (actual.getBottom(), expected.getBottom(), 1.0f) << name;
        ++checked;
    }
    // Guards against an empty or nearly empty tree, for which the loop would pass without testing
    // much.
    EXPECT_GT (checked, 20);

    // Only the grip is in real pixels.
    auto* grip = editor.getChildComponent (1);
    // At the half size this is (840, 522, 16, 16): the grip keeps its 16 pixels and touches the
    // bottom right corner.
    EXPECT_EQ (grip->getBounds(), Rect (c.width - 16, c.height - 16, 16, 16));
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorScaling,
                          ::testing::Values (ScaleCase { "half", 856, 538 }, ScaleCase { "design", 1711, 1077 },
                                             ScaleCase { "oneAndAHalf", 2566, 1616 }),
                          caseName);

//==============================================================================
// Painted probes.

/** Text ink on the dark surfaces: any channel far above the darkest backgrounds. */
bool isInk (juce::Colour pixel)
{
    // Taking the brightest channel lets coloured text count as well as white. A value of exactly
    // 0x40 is still background.
    return juce::jmax (pixel.getRed(), pixel.getGreen(), pixel.getBlue()) > 0x40;
}

/** The first ink column at or after fromX within the rows [top, bottom); -1 for none. */
int firstInkColumn (const juce::Image& image, int fromX, int toX, int top, int bottom)
{
    // Columns are the outer loop, so the first hit is the leftmost one whatever its row.
    for (int x = fromX; x < toX; ++x)
        for (int y = top; y < bottom; ++y)
            if (isInk (image.getPixelAt (x, y)))
                return x;
    // An empty range ends here too. Callers compare the result with a positive x, so missing ink
    // fails their checks without a separate test.
    return -1;
}

struct SectionLook
{
    const char* name;
    juce::Colour lane;
    // Used only to measure where the subtitle should start; the painted letters are not compared
    // with it.
    const char* title;
    // Only tells whether a subtitle is expected. An empty string skips the subtitle check for that
    // section.
    const char* subtitle;
};

const SectionLook sectionLooks[] { { "voice", palette::teal, "VOICE", "no note" },
                                   { "sub", palette::blue, "SUB PATH", "mono" },
                                   { "grind", palette::orange, "GRIND PATH", "stereo" },
                                   { "mod", palette::purple, "MOD", "" },
                                   { "master", palette::red, "MASTER", "" } };

TEST_F (EditorLayout, PaintsStripsDividersAndTitlesInPlaceAtTheDesignSize)
{
    const auto image = snapshotOf (editor);
    // The probes below use layout coordinates as image coordinates, which holds only with one
    // image pixel per design pixel.
    ASSERT_EQ (image.getWidth(), 1711);
    // Saved before the probes, so the picture is there to look at when one of them fails.
    EXPECT_TRUE (saveScreenshot (image, "editor-layout-1.0"));

    for (const auto& look : sectionLooks)
    {
        const auto bounds = findNamed (panel, look.name)->getBounds();
        SCOPED_TRACE (look.name);
        // Top, middle and last row; getBottom() is one past the section, hence the minus 1.
        for (int y : { bounds.getY(), bounds.getCentreY(), bounds.getBottom() - 1 })
        {
            // The strip fills the 8 columns 0 to 7 of the section: its first and last are probed,
            // then column 8, which must already be something else.
            EXPECT_TRUE (pixelIs (image, bounds.getX(), y, look.lane));
            EXPECT_TRUE (pixelIs (image, bounds.getX() + 7, y, look.lane));
            EXPECT_FALSE (pixelIs (image, bounds.getX() + 8, y, look.lane, 40));
        }

        // The title starts 36 pixels in, in the title band 18..35; the subtitle 14 pixels
        // after the title's measured width.
        const int top = bounds.getY() + 18, bottom = bounds.getY() + 35;
        // The search starts at 9 to get past the strip, whose bright colour would count as ink.
        EXPECT_NEAR (firstInkColumn (image, bounds.getX() + 9, bounds.getRight(), top, bottom), bounds.getX() + 36, 1);
        EXPECT_EQ (firstInkColumn (image, bounds.getX() + 9, bounds.getRight(), bounds.getY() + 2, top - 1), -1)
            << "ink above the title";
        if (juce::String (look.subtitle).isNotEmpty())
        {
            // With a title 50 pixels wide in a section at x 0, the subtitle is expected at 36 + 50
            // + 14 = 100.
            const float subtitleX = (float) bounds.getX() + 36.0f + styledTextWidth (TextStyle::sectionTitle, look.title)
                                    + 14.0f;
            // Starting 8 pixels early is still inside the 14-pixel gap, so a subtitle too far left
            // is caught but the title's last letter is not taken for it.
            const int found = firstInkColumn (image, juce::roundToInt (subtitleX) - 8, bounds.getRight(), top, bottom);
            EXPECT_GE ((float) found, subtitleX - 1.0f);
            // The room to the right allows for the blank edge of the first glyph and for soft
            // antialiased pixels.
            EXPECT_LE ((float) found, subtitleX + 2.5f);
        }
    }

    // Dividers in the free pixel row under the header and under each row, across the
    // whole width, with no divider colour in the rows beside them.
    for (int y : { 55, 243, 511, 918, 1076 })
        for (int x : { 0, 300, 855, 1500, 1710 })
            EXPECT_TRUE (pixelIs (image, x, y, palette::outline)) << "divider at " << x << ", " << y;
    // In the gap between the spectrum and the correlation meter.
    EXPECT_TRUE (pixelIs (image, 578, 1000, palette::headerBackground)) << "meters row";

    // The AMP ENV group title in the accent colour and its subtitle 12 pixels after it.
    const auto mod = findNamed (panel, "mod")->getBounds();
    const int titleTop = mod.getY() + 55;
    // Starting at 1020 leaves out the guide line at 1003.5, which would otherwise be the first
    // ink.
    EXPECT_NEAR (firstInkColumn (image, mod.getX() + 1020, mod.getRight(), titleTop, titleTop + 13), mod.getX() + 1027, 1);
    // One pixel close to the accent colour is enough, as antialiasing blends the edges of the
    // letters with the background.
    bool purpleInk = false;
    for (int x = 1027; x < 1080 && ! purpleInk; ++x)
        for (int y = titleTop; y < titleTop + 13 && ! purpleInk; ++y)
            purpleInk = pixelIs (image, x, y, palette::purple, 8);
    EXPECT_TRUE (purpleInk);
    const float bothPathsX = 1027.0f + styledTextWidth (TextStyle::caption, "AMP ENV") + 12.0f;
    // Starts inside the 12-pixel gap after the title and stops at 1483, where the master section's
    // strip begins.
    const int bothPaths = firstInkColumn (image, juce::roundToInt (bothPathsX) - 6, 1483, titleTop, titleTop + 13);
    EXPECT_GE ((float) bothPaths, bothPathsX - 1.0f);
    EXPECT_LE ((float) bothPaths, bothPathsX + 2.5f);

    // The dashed line between the osc and filter lanes: 3 pixels on, 3 off, down the lane.
    const int grindTop = findNamed (panel, "grind")->getY();
    int tinted = 0;
    // Each row is compared with the pixel three columns to the left, so a background that changes
    // from row to row does not matter. The rows stay within the guide's span of 55 to 247.
    for (int y = grindTop + 60; y < grindTop + 240; ++y)
        tinted += image.getPixelAt (444, y).getBrightness() > image.getPixelAt (441, y).getBrightness() + 0.05f ? 1 : 0;
    // About 90 of the 180 rows should be tinted. More than 60 rules out a missing line, and fewer
    // than 150 rules out a solid one.
    EXPECT_GT (tinted, 180 / 3);
    EXPECT_LT (tinted, 180 * 5 / 6);
}

TEST_F (EditorLayout, PaintsTheSameLayoutAtOneAndAHalfTimes)
{
    editor.setSize (2566, 1616);
    const auto image = snapshotOf (editor);
    ASSERT_EQ (image.getWidth(), 2566);
    EXPECT_TRUE (saveScreenshot (image, "editor-layout-1.5"));

    for (const auto& look : sectionLooks)
    {
        // The true scale is 2566 / 1711, a little under 1.5. The difference grows to about half a
        // pixel at the right edge, which the margins below absorb.
        const auto bounds = findNamed (panel, look.name)->getBounds().toFloat() * 1.5f;
        SCOPED_TRACE (look.name);
        // Rounded up to skip a column that the strip covers only in part. The strip is 8 * 1.5 =
        // 12 pixels wide, so x0 + 1 and x0 + 10 both lie within it.
        const int x0 = (int) std::ceil (bounds.getX());
        EXPECT_TRUE (pixelIs (image, x0 + 1, (int) bounds.getCentreY(), look.lane, 2));
        EXPECT_TRUE (pixelIs (image, x0 + 10, (int) bounds.getCentreY(), look.lane, 2));
        // The title band 18 to 35 times 1.5, that is 27 to 52.5, with the end rounded up.
        const int top = (int) bounds.getY() + 27, bottom = (int) bounds.getY() + 53;
        EXPECT_NEAR (firstInkColumn (image, x0 + 14, (int) bounds.getRight(), top, bottom), bounds.getX() + 54.0f, 2);
    }

    // A divider row r covers the real rows from s r to s (r + 1), about one and a half
    // pixels: one of the two rows it touches is mostly divider colour, whichever section
    // edge meets it; the rows beyond are not.
    const float scale = 2566.0f / 1711.0f;
    // The level 70 percent of the way from the section background to the divider colour. With reds
    // of 20 and 40 it is 20 + 140 / 10 = 34. The multiplication has to come first, because 7 / 10
    // alone is 0 in integers.
    const int strong = palette::sectionBackground.getRed() + (palette::outline.getRed() - palette::sectionBackground.getRed()) * 7 / 10;
    // These are the single rows left free between the sections: the first row of sections ends at
    // 56 + 187 = 243 and the next begins at 244. A change of a section's height moves the dividers
    // below it.
    for (int row : { 55, 243, 511, 918, 1076 })
    {
        // Row 55 covers about 82.48 to 83.98, so y is 82 and row 83 is almost fully covered.
        // Taking the brighter of y and y + 1 finds the strong row in either case.
        const int y = (int) std::floor (scale * (float) row);
        const int red = juce::jmax (image.getPixelAt (1300, y).getRed(), image.getPixelAt (1300, y + 1).getRed());
        EXPECT_GE (red, strong) << "divider " << row;
        EXPECT_LE (red, palette::outline.getRed() + 1) << "divider " << row;
        // For row 1076 y is 1613, so y + 3 would be 1616, one past the last row of the image.
        if (row != 1076)
        {
            EXPECT_LT (image.getPixelAt (1300, y + 3).getRed(), strong) << "below divider " << row;
        }
        EXPECT_LT (image.getPixelAt (1300, y - 2).getRed(), strong) << "above divider " << row;
    }
}
} // namespace
