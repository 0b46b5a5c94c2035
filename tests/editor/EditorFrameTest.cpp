// The editor frame: its size from the stored scale, its limits and aspect, the scale it
// writes back, its members in place, its paint at the design size, and the shared
// look-and-feel across editors.
#include "support/EditorFixture.h"
#include "ui/Palette.h"
#include "ui/VelkhornLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace velkhorn::test;
namespace palette = velkhorn::ui::Palette;

/** The VOICE section's width: its wider left-hand control (voice mode or legato switch)
    plus 426; SUB PATH takes the rest of the row. */
int voiceSectionWidth (PluginEditor& editor)
{
    // Child 0 of the editor is the panel and child 0 of the panel is the voice section, the paint
    // order checked in the layout test below.
    auto* voice = editor.getChildComponent (0)->getChildComponent (0);
    // If neither control is found this stays 0 and the result is exactly 426, which is why the
    // layout test first expects a width above 426.
    int widest = 0;
    for (auto* child : voice->getChildren())
        if (child->getName() == "mode" || child->getName() == "glideLegato")
            widest = juce::jmax (widest, child->getWidth());
    return widest + 426;
}

// One row of the opening-size table: a scale put in place before the editor opens, and the
// whole-pixel size the editor must then have.
struct ScaleCase
{
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    double stored;
    bool throughState; // restored from a state blob, else left in the processor directly
    int width, height;
};

class EditorOpensAtTheStoredScale : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P (EditorOpensAtTheStoredScale, WithinItsLimits)
{
    const auto& c = GetParam();
    EditorFixture fixture;
    // The scale has to be in place before openEditor(), since an editor reads it only as it opens.
    // The direct store skips the restore path, so those cases show that the editor itself copes
    // with a held value that is out of range or not a number.
    if (c.throughState)
        fixture.restoreEditorScale (c.stored);
    else
        fixture.processor->getEditorScale().store ((float) c.stored);

    auto& editor = fixture.openEditor();
    EXPECT_EQ (editor.getWidth(), c.width);
    EXPECT_EQ (editor.getHeight(), c.height);
    // The final width / 1711, not the provisional value written while the limits were set.
    EXPECT_FLOAT_EQ (fixture.processor->getEditorScale().load(), (float) c.width / 1711.0f);
}

// Sizes are 1711 x 1077 times the scale, rounded to whole pixels with exact halves going to the
// even neighbour: 0.5 gives 855.5 and 538.5, hence 856 x 538, and 1.5 gives 2566.5 and 1615.5,
// hence 2566 x 1616. Scales beyond 0.5 to 1.5 land on the nearer limit, and a NaN opens at the
// design size.
INSTANTIATE_TEST_SUITE_P (
    Scales, EditorOpensAtTheStoredScale,
    ::testing::Values (ScaleCase { "half", 0.5, true, 856, 538 },
                       ScaleCase { "design", 1.0, true, 1711, 1077 },
                       ScaleCase { "oneAndAHalf", 1.5, true, 2566, 1616 },
                       ScaleCase { "between", 0.8, true, 1369, 862 },
                       ScaleCase { "aboveTheRange", 3.0, true, 2566, 1616 },
                       ScaleCase { "belowTheRange", 0.1, true, 856, 538 },
                       ScaleCase { "notANumber", std::numeric_limits<double>::quiet_NaN(), true, 1711, 1077 },
                       ScaleCase { "heldPastTheLimits", 2.0, false, 2566, 1616 },
                       ScaleCase { "heldNegative", -1.0, false, 856, 538 },
                       ScaleCase { "heldNotANumber", std::numeric_limits<double>::quiet_NaN(), false, 1711, 1077 }),
    [] (const ::testing::TestParamInfo<ScaleCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (EditorFrame, ResizesHoldTheAspectAndLimitsAndWriteTheScaleBack)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    EXPECT_TRUE (editor.isResizable());

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // This is 1711 / 1077. The four limits below are the rounded sizes at scales 0.5 and 1.5, so a
    // change to the design size moves all five values.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.5886722376973073);
    EXPECT_EQ (constrainer->getMinimumWidth(), 856);
    EXPECT_EQ (constrainer->getMinimumHeight(), 538);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2566);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1616);

    // A plain setSize() does not pass through the constrainer, so the height given here already
    // fits the aspect: 2000 / 1.58867 is 1258.9, rounded to 1259.
    editor.setSize (2000, 1259);
    EXPECT_FLOAT_EQ (fixture.processor->getEditorScale().load(), 2000.0f / 1711.0f);

    struct Request
    {
        juce::Rectangle<int> bounds;
        int minWidth, maxWidth;
    };
    // The first two requests overshoot one end of the range and must stop exactly at that limit.
    // The square one lies within the width limits but has the wrong aspect, so only the range is
    // fixed here and the ratio check below decides whether its shape was corrected.
    const Request requests[] { { { 0, 0, 5000, 3000 }, 2566, 2566 },
                               { { 0, 0, 100, 80 }, 856, 856 },
                               { { 0, 0, 1200, 1200 }, 856, 2566 } };
    for (const auto& request : requests)
    {
        editor.setBoundsConstrained (request.bounds);
        EXPECT_GE (editor.getWidth(), request.minWidth) << request.bounds.toString();
        EXPECT_LE (editor.getWidth(), request.maxWidth) << request.bounds.toString();
        EXPECT_GE (editor.getHeight(), 538);
        EXPECT_LE (editor.getHeight(), 1616);
        // The tolerance allows for whole-pixel sizes. At the smallest size 856 / 538 is 1.5911,
        // already 0.0024 away from 1.5887.
        EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 1711.0 / 1077.0, 0.004);
        EXPECT_FLOAT_EQ (fixture.processor->getEditorScale().load(), (float) editor.getWidth() / 1711.0f);
    }
}

TEST (EditorFrame, ReadsTheScaleOnlyWhenItOpens)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    // Restoring under an open editor must not resize it. The new value also has to survive until
    // the reopening below, so the open editor may not write its own scale over it, neither now nor
    // as it closes.
    fixture.restoreEditorScale (0.5);
    EXPECT_EQ (editor.getWidth(), 1711);

    fixture.closeEditor();
    EXPECT_EQ (fixture.openEditor().getWidth(), 856);
}

TEST (EditorFrame, LaysOutThePanelAtTheDesignSizeAndTheGripInRealPixels)
{
    EditorFixture fixture;
    fixture.restoreEditorScale (0.5);
    auto& editor = fixture.openEditor();

    auto* panel = editor.getChildComponent (0);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1711, 1077));
    // The factor comes from the rounded width, 856 / 1711 or about 0.5003, not from the stored
    // 0.5, so the scaled panel fills the window's width exactly.
    EXPECT_EQ (panel->getTransform(), juce::AffineTransform::scale (856.0f / 1711.0f));

    // The panel, the grip above it, and the tooltip window, which JUCE keeps on top but
    // hidden until a tip shows.
    ASSERT_EQ (editor.getNumChildComponents(), 3);
    EXPECT_NE (dynamic_cast<juce::TooltipWindow*> (editor.getChildComponent (2)), nullptr);
    EXPECT_FALSE (editor.getChildComponent (2)->isVisible());
    auto* grip = editor.getChildComponent (1);
    // The grip is a direct child of the editor, outside the panel's transform, so it stays 16
    // pixels square at any scale: 856 - 16 is 840 and 538 - 16 is 522.
    EXPECT_EQ (grip->getBounds(), juce::Rectangle<int> (840, 522, 16, 16));
    EXPECT_EQ (grip->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor));

    // The sections, the header members and the brand link on the panel, in paint order.
    struct Placed
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };
    const int voiceWidth = voiceSectionWidth (editor);
    EXPECT_GT (voiceWidth, 426);
    // The rows leave one pixel free for each divider: voice and sub end at 56 + 187 = 243, and
    // grind starts at 244. In the same way 511, 918 and 1076 stay uncovered, the very lines the
    // paint test probes. Only the split between voice and sub is measured at run time, as it
    // follows the width of a control.
    const Placed placed[] { { "voice", { 0, 56, voiceWidth, 187 } }, { "sub", { voiceWidth, 56, 1711 - voiceWidth, 187 } },
                            { "grind", { 0, 244, 1711, 267 } },    { "mod", { 0, 512, 1483, 406 } },
                            { "master", { 1483, 512, 228, 406 } }, { "meters", { 0, 919, 1711, 157 } },
                            { "outputReadout", { 1133, 0, 226, 56 } }, { "presets", { 671, 11, 368, 34 } },
                            { "status", { 1383, 0, 300, 56 } } };
    // Stops the test if the count is off, because the indexed lookups below would otherwise
    // dereference a null child.
    ASSERT_EQ (panel->getNumChildComponents(), 10);
    for (int i = 0; i < 9; ++i)
    {
        auto* child = panel->getChildComponent (i);
        EXPECT_EQ (child->getName(), placed[i].name);
        EXPECT_EQ (child->getBounds(), placed[i].bounds) << placed[i].name;
        EXPECT_TRUE (child->isVisible()) << placed[i].name;
    }
    auto* brandLink = panel->getChildComponent (9);
    EXPECT_EQ (brandLink->getBounds(), juce::Rectangle<int> (142, 0, 94, 56));
    EXPECT_EQ (brandLink->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // Both flags start true, so the expectations can pass only if the call really sets them to
    // false. Child 6 is the output readout, which must let clicks through.
    bool clicks = true, childClicks = true;
    panel->getChildComponent (6)->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    auto* meters = panel->getChildComponent (5);
    const char* meterNames[] { "spectrum", "correlation", "loudness" };
    // Relative to the meters section, not the panel. The gaps are 40 pixels each (36 + 522 = 558,
    // next at 598), and the last meter is one pixel wider, ending at 1683.
    const juce::Rectangle<int> meterBounds[] { { 36, 20, 522, 113 }, { 598, 20, 522, 113 }, { 1160, 20, 523, 113 } };
    ASSERT_EQ (meters->getNumChildComponents(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (meters->getChildComponent (i)->getName(), meterNames[i]);
        EXPECT_EQ (meters->getChildComponent (i)->getBounds(), meterBounds[i]);
    }

    auto* grind = panel->getChildComponent (2);
    const char* laneNames[] { "osc", "filter", "shaper", "bus" };
    ASSERT_EQ (grind->getNumChildComponents(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (grind->getChildComponent (i)->getName(), laneNames[i]);
    EXPECT_TRUE (grind->isOpaque());

    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 33);

    // Growing the window moves the grip to the new corner but leaves the panel's own bounds alone,
    // since only its transform carries the scale.
    editor.setSize (2566, 1616);
    EXPECT_EQ (grip->getBounds(), juce::Rectangle<int> (2550, 1600, 16, 16));
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1711, 1077));
}

TEST (EditorFrame, PaintsTheFrameAtTheDesignSize)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    // The probe coordinates are design pixels, so they hold only while the editor is exactly at
    // scale 1.
    ASSERT_EQ (editor.getWidth(), 1711);

    const auto image = snapshotOf (editor);
    EXPECT_TRUE (saveScreenshot (image, "editor-frame-1.0"));

    // Sections may carry a faint grain of +-2 % brightness over their base colour.
    constexpr int grain = 6;
    struct Probe
    {
        const char* what;
        int x, y;
        juce::Colour colour;
        int tolerance;
    };
    const Probe probes[] {
        { "header band", 10, 20, palette::headerBackground, 0 },
        { "header divider", 900, 55, palette::outline, 0 },
        { "voice body", 200, 150, palette::sectionBackground, grain },
        { "voice strip", 4, 150, palette::teal, 0 },
        { "sub strip", voiceSectionWidth (editor) + 4, 150, palette::blue, 0 },
        { "sub body", 1000, 200, palette::sectionBackground, grain },
        { "row 1 divider", 900, 243, palette::outline, 0 },
        { "grind strip", 4, 400, palette::orange, 0 },
        { "row 2 divider", 900, 511, palette::outline, 0 },
        { "mod strip", 4, 700, palette::purple, 0 },
        { "mod body", 700, 700, palette::sectionBackground, grain },
        { "master strip", 1487, 700, palette::red, 0 },
        { "master body", 1600, 700, palette::sectionBackground, grain },
        { "row 3 divider", 900, 918, palette::outline, 0 },
        { "meters row", 20, 1000, palette::headerBackground, 0 },
        { "bottom divider", 900, 1076, palette::outline, 0 },
    };
    for (const auto& probe : probes)
        EXPECT_TRUE (pixelIs (image, probe.x, probe.y, probe.colour, probe.tolerance)) << probe.what;

    // The product title in the header: light ink where "VELKHORN" stands, none past it.
    float brightest = 0.0f;
    for (int x = 28; x < 128; ++x)
        brightest = juce::jmax (brightest, image.getPixelAt (x, 28).getBrightness());
    EXPECT_GT (brightest, 0.7f);
}

TEST (EditorFrame, PaintsTheSameFrameAtHalfSize)
{
    EditorFixture fixture;
    fixture.restoreEditorScale (0.5);
    auto& editor = fixture.openEditor();
    const auto image = snapshotOf (editor);
    EXPECT_TRUE (saveScreenshot (image, "editor-frame-0.5"));
    // Window pixels are about half the design ones: (1, 75) falls on the voice strip near design
    // (2, 150), and (1, 200) on the grind strip near (2, 400).
    EXPECT_TRUE (pixelIs (image, 1, 75, palette::teal, 2));
    EXPECT_TRUE (pixelIs (image, 1, 200, palette::orange, 2));
    EXPECT_TRUE (pixelIs (image, 300, 10, palette::headerBackground, 0));
    EXPECT_TRUE (pixelIs (image, 10, 500, palette::headerBackground, 0));
}

//==============================================================================
bool defaultIsOurs()
{
    // Casting the address yields null for another look-and-feel type, where casting the reference
    // would throw.
    return dynamic_cast<velkhorn::ui::VelkhornLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}

TEST (EditorLookAndFeel, TwoEditorsShareOneAndTheLastToCloseReleasesIt)
{
    EditorFixture first, second;
    auto& a = first.openEditor();
    auto& b = second.openEditor();

    auto* shared = dynamic_cast<velkhorn::ui::VelkhornLookAndFeel*> (&a.getLookAndFeel());
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (&b.getLookAndFeel(), shared);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    // Weak pointers, so that the test does not itself keep the look-and-feel or its theme alive
    // and hide a missing release. They are taken while both editors are open, which is what makes
    // the lock() below valid.
    std::weak_ptr<velkhorn::ui::VelkhornLookAndFeel> watched = velkhorn::ui::sharedLookAndFeel();
    std::weak_ptr<velkhorn::ui::ThemeResources> watchedTheme = watched.lock()->resources;

    first.closeEditor();
    EXPECT_FALSE (watched.expired());
    EXPECT_EQ (&b.getLookAndFeel(), shared);
    EXPECT_TRUE (defaultIsOurs());
    // Painting after the first close shows that the resources the second editor draws with are
    // still alive, beyond the pointer merely being unchanged.
    const auto stillDrawn = snapshotOf (b);
    EXPECT_TRUE (pixelIs (stillDrawn, 4, 150, palette::teal));

    second.closeEditor();
    EXPECT_TRUE (watched.expired());
    EXPECT_TRUE (watchedTheme.expired());
    EXPECT_FALSE (defaultIsOurs());
}

TEST (EditorLookAndFeel, OpeningClosingAndReopeningOnOneProcessor)
{
    EditorFixture fixture;
    // Repeated rounds on one processor show that the shared look-and-feel can be created again
    // after the last editor released it, and that nothing of a closed editor remains registered.
    for (int round = 0; round < 4; ++round)
    {
        auto& editor = fixture.openEditor();
        EXPECT_EQ (fixture.processor->getActiveEditor(), &editor);
        EXPECT_TRUE (defaultIsOurs());
        // Without a display the window part is skipped, while the checks on opening and closing
        // still run. With one, the editor is closed while it is on the desktop and its timer has
        // been running.
        if (haveDisplay())
        {
            editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor.setVisible (true);
            runMessageLoopFor (80); // a few editor timer ticks and a paint
        }
        fixture.closeEditor();
        EXPECT_EQ (fixture.processor->getActiveEditor(), nullptr);
        EXPECT_FALSE (defaultIsOurs());
    }
}
} // namespace
