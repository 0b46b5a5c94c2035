// The segmented control and the toggle switch on their own: segment geometry, clicks as
// whole host gestures, the display following the parameter, paint and the gate.
#include "support/CaseName.h"
#include "support/ControlTestSupport.h"
#include "support/GuiTestSupport.h"
#include "support/WidgetRig.h"
#include "ui/Palette.h"
#include "ui/SegmentedControl.h"
#include "ui/TextStyles.h"
#include "ui/ToggleSwitch.h"
#include "ui/VelkhornLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using namespace velkhorn::test;
using velkhorn::ui::Lane;
using velkhorn::ui::SegmentedControl;
using velkhorn::ui::ToggleSwitch;
namespace palette = velkhorn::ui::Palette;

class ControlRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test's body from running, so the tests of this fixture need no
        // check of their own.
        if (! haveDisplay())
            GTEST_SKIP() << "no display";
    }

    // Members are destroyed in reverse order, so the look and feel outlives the rig and the
    // recorder.
    std::shared_ptr<velkhorn::ui::VelkhornLookAndFeel> lookAndFeel { velkhorn::ui::sharedLookAndFeel() };
    WidgetRig rig;
    // Built from the rig, so it must be declared after it.
    HostRecorder host { rig };
};

int textWidth (const char* option)
{
    // Measured in upper case, as the expected widths follow the capitals and not the options as
    // written, and rounded so that segments start on whole pixels.
    return juce::roundToInt (velkhorn::ui::styledTextWidth (velkhorn::ui::TextStyle::segment,
                                                            juce::String (option).toUpperCase()));
}

//==============================================================================
struct GeometryCase
{
    const char* name;
    int margin;
    bool compact;
    int placement;
    // Where the first segment is expected. A caption above moves the row down from y = 1 to 26,
    // one to the left moves it from x = 1 to 57; compact rows are 25 high and the others 29.
    int firstX, y, height;
};

class SegmentGeometry : public ::testing::TestWithParam<GeometryCase>
{
};

TEST_P (SegmentGeometry, SegmentsAreAsWideAsTheirTextsSideBySide)
{
    const auto& c = GetParam();
    // Held for the whole test, so the shared look and feel stays alive while the texts are
    // measured.
    const auto lookAndFeel = velkhorn::ui::sharedLookAndFeel();
    const char* options[] { "Clip", "Tanh", "Linear" };
    SegmentedControl control ("Flavour", { options[0], options[1], options[2] }, Lane::grind, c.margin, c.compact,
                              c.placement);
    // A wide component: the row does not stretch to it.
    control.setSize (600, 60);

    int x = c.firstX;
    for (int i = 0; i < 3; ++i)
    {
        // The margin counts on both sides: a text 30 wide with a margin of 12 gives a segment of
        // 54. In the case without a margin the segment is as wide as its text.
        const int width = textWidth (options[i]) + 2 * c.margin;
        // Exact comparison works here because the positions and sizes are whole numbers.
        EXPECT_EQ (control.getSegmentBounds (i), juce::Rectangle<float> ((float) x, (float) c.y, (float) width,
                                                                         (float) c.height))
            << "segment " << i;
        x += width;
    }
    // After the loop x is the right edge of the last segment; the extra pixel is the rim on that
    // side.
    EXPECT_EQ (control.getPreferredWidth(), x + 1);
}

INSTANTIATE_TEST_SUITE_P (
    Placements, SegmentGeometry,
    ::testing::Values (GeometryCase { "captionAbove", 18, false, SegmentedControl::captionAbove, 1, 26, 29 },
                       GeometryCase { "captionLeftCompact", 12, true, SegmentedControl::captionLeft, 57, 1, 25 },
                       GeometryCase { "noCaption", 10, true, SegmentedControl::noCaption, 1, 1, 25 },
                       GeometryCase { "noMargin", 0, false, SegmentedControl::noCaption, 1, 1, 29 }),
    caseName);

//==============================================================================
TEST_F (ControlRig, SegmentClicksSetTheirValueAsOneGestureAndTheSelectedOneSendsNothing)
{
    SegmentedControl control ("Flavour", { "Clip", "Tanh", "Sine" }, Lane::grind, 10, false,
                              SegmentedControl::captionAbove);
    // The 40 extra pixels leave room inside the component for a click beyond the row. The height
    // is 26 above the segments, 29 for them and 1 for the lower rim.
    control.setSize (control.getPreferredWidth() + 40, 56);
    control.attach (rig.tree, "shape");
    // The selection comes from the parameter as soon as it is attached, without a change having to
    // arrive first.
    EXPECT_EQ (control.getSelected(), 0);
    MouseDriver mouse (control);
    auto& shape = rig.parameter ("shape");

    // The boundary pixel between two segments belongs to the right-hand one.
    const auto second = control.getSegmentBounds (1);
    // This x is the left edge of the second segment and also the right edge of the first, so it
    // shows which of the two owns it.
    mouse.click (control, { second.getX(), second.getCentreY() });
    EXPECT_EQ (shape.convertFrom0to1 (shape.getValue()), 1.0f);
    EXPECT_EQ (control.getSelected(), 1);
    // One click has to appear as a single gesture; a second gesture or a repeated change would
    // give a different string.
    EXPECT_EQ (host.shapeOf (shape), "BCE");

    // The recorder keeps what it has heard, so it is emptied before checking that the next click
    // adds nothing.
    host.clear();
    mouse.click (control, second.getCentre());
    EXPECT_EQ (host.shapeOf (shape), "") << "the value already set";

    // The caption, the rims and the space past the row do nothing.
    const auto last = control.getSegmentBounds (2);
    mouse.click (control, { 5.0f, 5.0f });
    mouse.click (control, { last.getRight() + 5.0f, last.getCentreY() });
    // The segments end at y = 55 and the component at 56, so this click hits the lower rim while
    // still being inside the control.
    mouse.click (control, { last.getCentreX(), last.getBottom() + 0.5f });
    EXPECT_EQ (host.shapeOf (shape), "");

    mouse.click (control, last.getCentre());
    EXPECT_EQ (shape.convertFrom0to1 (shape.getValue()), 2.0f);
    EXPECT_EQ (host.shapeOf (shape), "BCE");
}

TEST_F (ControlRig, SegmentsCountFromTheRangeStartAndClampToTheOptions)
{
    SegmentedControl control ({}, { "3", "4", "5" }, Lane::voice, 12, true, SegmentedControl::noCaption);
    control.setSize (control.getPreferredWidth(), 27);
    control.attach (rig.tree, "count"); // 3..9, default 5
    // The selection is the value less the start of the range: 5 - 3 = 2.
    EXPECT_EQ (control.getSelected(), 2);

    // 9 - 3 = 6 would lie beyond the three options, so the selection stops at 2.
    setPlain (rig, "count", 9.0f);
    EXPECT_EQ (control.getSelected(), 2) << "a value beyond the options selects the last";
    setPlain (rig, "count", 3.0f);
    EXPECT_EQ (control.getSelected(), 0);

    MouseDriver mouse (control);
    mouse.click (control, control.getSegmentBounds (1).getCentre());
    // The way back adds the start again: segment 1 sets 1 + 3 = 4, not 1.
    EXPECT_EQ (rig.parameter ("count").convertFrom0to1 (rig.parameter ("count").getValue()), 4.0f);
}

TEST_F (ControlRig, PaintsTheSelectedSegmentInTheAccentWithItsTextInTheDeepTint)
{
    SegmentedControl control ("Flavour", { "Clip", "Tanh", "Sine" }, Lane::grind, 10, false,
                              SegmentedControl::captionAbove);
    control.setSize (control.getPreferredWidth(), 56);
    control.attach (rig.tree, "shape");
    setPlain (rig, "shape", 2.0f); // as a host sets the last value

    const auto image = snapshotOf (control);
    EXPECT_TRUE (saveScreenshot (image, "segmented-control"));

    const auto selected = control.getSegmentBounds (2).toNearestInt();
    const auto other = control.getSegmentBounds (0).toNearestInt();
    // Two pixels in from the edge lies within the margin of 10, so the fill is probed and not a
    // letter.
    EXPECT_TRUE (pixelIs (image, selected.getX() + 2, selected.getCentreY(), palette::orange, 2));
    EXPECT_TRUE (pixelIs (image, other.getX() + 2, other.getCentreY(), palette::controlBackground, 2));
    // The bottom of the segment is the first row below it, 55, which belongs to the rim.
    EXPECT_TRUE (pixelIs (image, selected.getCentreX(), selected.getBottom(), palette::outlineStrong, 2)) << "outline";

    // Ink of the texts: the darkest of the selected text is the deep tint, the brightest of
    // another is the dim text colour.
    auto extreme = [&] (juce::Rectangle<int> area, bool darkest)
    {
        // The search starts from the centre pixel and leaves out four pixels at each edge, so the
        // outline and the neighbouring segment cannot be taken for ink.
        auto best = image.getPixelAt (area.getCentreX(), area.getCentreY());
        for (int y = area.getY() + 4; y < area.getBottom() - 4; ++y)
            for (int x = area.getX() + 4; x < area.getRight() - 4; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (darkest ? p.getBrightness() < best.getBrightness() : p.getBrightness() > best.getBrightness())
                    best = p;
            }
        return best;
    };
    // Thin strokes are anti-aliased and may not reach the pure colour, so the brightness is
    // compared with some slack.
    EXPECT_LT (std::abs (extreme (selected, true).getBrightness() - palette::orangeDeep.getBrightness()), 0.05f);
    EXPECT_LT (std::abs (extreme (other, false).getBrightness() - palette::textDim.getBrightness()), 0.05f);
}

TEST_F (ControlRig, AClosedSegmentedControlIsDimmedIgnoresClicksAndStillFollowsItsParameter)
{
    SegmentedControl control ({}, { "Clip", "Tanh", "Sine" }, Lane::grind, 10, true, SegmentedControl::noCaption);
    control.setSize (control.getPreferredWidth(), 27);
    control.attach (rig.tree, "shape");
    MouseDriver mouse (control);

    control.setGateOpen (false);
    // A component keeps its alpha in 8 bits, so 0.32 comes back as 82 / 255, about 0.3216; the
    // tolerance is one such step.
    EXPECT_NEAR (control.getAlpha(), 0.32f, 1.0f / 255.0f);
    mouse.click (control, control.getSegmentBounds (1).getCentre());
    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (control.getSelected(), 0);

    // The gate stops input, not the display: a change from outside must still move the selection.
    setPlain (rig, "shape", 1.0f);
    EXPECT_EQ (control.getSelected(), 1);

    control.setGateOpen (true);
    EXPECT_FLOAT_EQ (control.getAlpha(), 1.0f);
    // The same kind of click as the one ignored above, now expected to work, so the gate alone
    // made the difference.
    mouse.click (control, control.getSegmentBounds (2).getCentre());
    EXPECT_EQ (control.getSelected(), 2);
}

//==============================================================================
TEST_F (ControlRig, ASwitchFlipsOnAnyClickAsOneGesture)
{
    ToggleSwitch toggle ("Chorus", Lane::grind);
    toggle.setSize (140, 21);
    toggle.attach (rig.tree, "switch");
    EXPECT_FALSE (toggle.isOn());
    MouseDriver mouse (toggle);
    auto& parameter = rig.parameter ("switch");

    // This click is on the switch itself; the one at x = 100 further down lands on the caption,
    // and both must flip it.
    mouse.click (toggle, { 10.0f, 10.0f });
    EXPECT_TRUE (toggle.isOn());
    EXPECT_EQ (host.shapeOf (parameter), "BCE");

    host.clear();
    mouse.click (toggle, { 100.0f, 10.0f }); // on the caption
    EXPECT_FALSE (toggle.isOn());
    EXPECT_EQ (parameter.getValue(), 0.0f);
    EXPECT_EQ (host.shapeOf (parameter), "BCE");
}

TEST_F (ControlRig, ASwitchPaintsItsTrackAndThumbByItsState)
{
    ToggleSwitch toggle ("Stereo", Lane::grind);
    toggle.setSize (120, 21);
    toggle.attach (rig.tree, "switch");

    auto image = snapshotOf (toggle);
    // When off, the thumb is on the left at x = 10 and the bare track shows at 36. When on, the
    // thumb has moved to 31 and the lit track shows at 6, so the probes change sides.
    EXPECT_TRUE (pixelIs (image, 36, 10, palette::switchTrack, 2));
    EXPECT_TRUE (pixelIs (image, 10, 10, palette::switchThumbOff, 2));

    setPlain (rig, "switch", 1.0f);
    image = snapshotOf (toggle);
    EXPECT_TRUE (saveScreenshot (image, "toggle-switch-on"));
    EXPECT_TRUE (pixelIs (image, 6, 10, palette::orange, 2));
    EXPECT_TRUE (pixelIs (image, 31, 10, palette::switchThumbOn, 2));

    // A lane outside the five lights in the label colour.
    ToggleSwitch neutral ({}, Lane (0));
    neutral.setSize (42, 21);
    neutral.attach (rig.tree, "switch");
    // The parameter is still at 1 from above, so this switch is on from its attachment and its lit
    // track can be probed.
    image = snapshotOf (neutral);
    EXPECT_TRUE (pixelIs (image, 6, 10, palette::textLabel, 2));
}

TEST_F (ControlRig, AClosedSwitchIsDimmedIgnoresClicksAndStillFollowsItsParameter)
{
    ToggleSwitch toggle ({}, Lane::grind);
    toggle.setSize (42, 21);
    toggle.attach (rig.tree, "switch");
    MouseDriver mouse (toggle);

    toggle.setGateOpen (false);
    EXPECT_NEAR (toggle.getAlpha(), 0.32f, 1.0f / 255.0f);
    mouse.click (toggle, { 20.0f, 10.0f });
    EXPECT_FALSE (toggle.isOn());
    EXPECT_TRUE (host.events.empty());

    // Set from outside while the gate is closed; the click before it had no effect, so this is
    // what turns the switch on.
    setPlain (rig, "switch", 1.0f);
    EXPECT_TRUE (toggle.isOn());
    // Closing a gate that is closed already must not dim the switch again; multiplying twice would
    // give about 0.10.
    toggle.setGateOpen (false);
    EXPECT_NEAR (toggle.getAlpha(), 0.32f, 1.0f / 255.0f) << "an unchanged state changes nothing";
}

TEST_F (ControlRig, AnUnknownParameterLeavesBothControlsUnbound)
{
    SegmentedControl control ({}, { "A", "B" }, Lane::mod, 12, true, SegmentedControl::noCaption);
    control.setSize (control.getPreferredWidth(), 27);
    // The tree has no parameter of this name; attaching must leave the control usable but without
    // anything to set.
    control.attach (rig.tree, "nothing");
    ToggleSwitch toggle ({}, Lane::mod);
    toggle.setSize (42, 21);
    toggle.attach (rig.tree, "nothing");

    {
        // The blocks end the first mouse driver before the second control gets its own.
        MouseDriver mouse (control);
        mouse.click (control, control.getSegmentBounds (1).getCentre());
    }
    {
        MouseDriver mouse (toggle);
        mouse.click (toggle, { 20.0f, 10.0f });
    }
    // Without a parameter the clicks do not even change the display, which stays at the first
    // segment and at off.
    EXPECT_EQ (control.getSelected(), 0);
    EXPECT_FALSE (toggle.isOn());
    EXPECT_TRUE (host.events.empty());
}

TEST (WidgetGallery, SegmentsAndSwitchesScreenshot)
{
    // This test does not use ControlRig, so the check for a display does not apply; the sheet is
    // drawn straight into an image without being put on the desktop.
    const auto lookAndFeel = velkhorn::ui::sharedLookAndFeel();
    WidgetRig rig;
    // Set before the controls exist, so they show these values from their attachment on.
    setPlain (rig, "shape", 1.0f);
    setPlain (rig, "switch", 1.0f);

    SectionSheet sheet;
    sheet.setSize (520, 300);

    // Declared after the rig and the sheet, so the controls are deleted first, while the
    // parameters they are attached to and their parent still exist.
    juce::OwnedArray<juce::Component> controls;
    auto addSegmented = [&] (const char* caption, int placement, bool compact, Lane lane, int y)
    {
        auto* control = new SegmentedControl (caption, { "Clip", "Tanh", "Sine" }, lane, 12, compact, placement);
        // The array takes ownership at once; the sheet only shows the control and does not delete
        // it.
        controls.add (control);
        // The height is the row with its two rims, 25 + 2 or 29 + 2, and 25 more for a caption
        // above. The first control thus gets 31 + 25 = 56.
        control->setBounds (20, y, control->getPreferredWidth(),
                            (compact ? 27 : 31) + (placement == SegmentedControl::captionAbove ? 25 : 0));
        control->attach (rig.tree, "shape");
        sheet.addAndMakeVisible (control);
        return control;
    };
    addSegmented ("Flavour", SegmentedControl::captionAbove, false, Lane::voice, 20);
    addSegmented ("Shape", SegmentedControl::captionLeft, true, Lane::mod, 90);
    // Closed through the returned pointer, so the sheet also shows a dimmed control.
    addSegmented ("", SegmentedControl::noCaption, true, Lane::grind, 130)->setGateOpen (false);

    int y = 180;
    for (const auto lane : { Lane::voice, Lane::sub, Lane::grind })
    {
        auto* toggle = new ToggleSwitch (lane == Lane::grind ? "" : "Legato only", lane);
        controls.add (toggle);
        toggle->setBounds (20, y, 160, 21);
        // The sub lane is attached to a name the tree does not have, so its switch stays off and
        // the picture shows that state next to two that are on.
        toggle->attach (rig.tree, lane == Lane::sub ? "nothing" : "switch");
        sheet.addAndMakeVisible (toggle);
        // The switches stand at y = 180, 214 and 248; the last ends at 269, inside the sheet's
        // 300.
        y += 34;
    }

    // Drawn at twice the size, so the sheet of 520 by 300 gives an image of 1040 by 600.
    const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 2.0f);
    EXPECT_TRUE (saveScreenshot (image, "widget-gallery-segments-switches-x2"));
}
} // namespace
