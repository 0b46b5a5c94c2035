// The knob on its own: its sizes by style, its value texts, its zero snap, what it paints
// (track, value arc, modulation ring) and its gate fade.
#include "support/CaseName.h"
#include "support/ControlTestSupport.h"
#include "support/GuiTestSupport.h"
#include "support/WidgetRig.h"
#include "ui/Knob.h"
#include "ui/Palette.h"
#include "ui/VelkhornLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace velkhorn::test;
using velkhorn::ui::Knob;
using velkhorn::ui::KnobStyle;
using velkhorn::ui::Lane;
namespace palette = velkhorn::ui::Palette;

constexpr float pi = juce::MathConstants<float>::pi;

/** Binds a knob to a rig parameter as the editor's factory does. */
void bind (Knob& knob, WidgetRig& rig, const char* id)
{
    knob.parameter = &rig.parameter (id);
    // The attachment's constructor gives the slider the parameter's range and current value, so
    // the text is refreshed after it. The attachment refers to the rig's tree, so the rig has to
    // outlive the knob: declare it first.
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (rig.tree, id, knob.slider);
    knob.updateValueText();
}

/** A point at a radius from the knob's centre, at an angle clockwise from 12 o'clock. */
juce::Point<int> onCircle (const Knob& knob, float radius, float angle)
{
    const auto& style = knob.getStyle();
    // In layout 2 the dial is a square at the left edge and the rest of the width is not part of
    // it, so its centre lies half the area's height across. In the other layouts the dial is
    // centred in the full width.
    const float across = style.labelLayout == 2 ? (float) style.areaHeight : (float) knob.getWidth();
    const float cx = across / 2.0f, cy = (float) style.areaHeight / 2.0f;
    // Image y grows downwards, so the cosine is subtracted: angle 0 points straight up and pi / 2
    // to the right. Rounding down gives the pixel that contains the point.
    return { (int) std::floor (cx + radius * std::sin (angle)), (int) std::floor (cy - radius * std::cos (angle)) };
}

float brightnessAt (const juce::Image& image, juce::Point<int> p)
{
    return image.getPixelAt (p.x, p.y).getBrightness();
}

// Straight-line distance in RGB with channels of 0 to 255; alpha is left out.
float distance (juce::Colour a, juce::Colour b)
{
    return std::hypot ((float) (a.getRed() - b.getRed()), (float) (a.getGreen() - b.getGreen()),
                       (float) (a.getBlue() - b.getBlue()));
}

/** Whether a pixel is nearer one colour than the other. The body's drop shadow falls over
    the track's inner edge, so the track is told apart by the nearer colour. */
::testing::AssertionResult nearerTo (const juce::Image& image, juce::Point<int> p, juce::Colour wanted, juce::Colour other)
{
    const auto actual = image.getPixelAt (p.x, p.y);
    // A tie counts as a failure, so a pixel midway between the two colours does not pass for
    // either.
    if (distance (actual, wanted) < distance (actual, other))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << p.toString() << " is 0x" << actual.toDisplayString (false)
                                         << ", nearer 0x" << other.toDisplayString (false) << " than 0x"
                                         << wanted.toDisplayString (false);
}

//==============================================================================
struct StyleCase
{
    const char* name;
    // A reference, not a copy, so a case has to name a style object that outlives the tests.
    const KnobStyle& style;
    int width, height;
    // In the knob's own coordinates, not its parent's.
    juce::Rectangle<int> sliderBounds;
};

class KnobSizes : public ::testing::TestWithParam<StyleCase>
{
};

// No bounds are set here, so the sizes and the slider's place have to come from the constructor
// alone.
TEST_P (KnobSizes, FollowTheStyle)
{
    const auto& c = GetParam();
    Knob knob ("Name", Lane::grind, c.style, false);
    EXPECT_EQ (knob.getWidth(), c.width);
    EXPECT_EQ (knob.getHeight(), c.height);
    EXPECT_EQ (knob.slider.getBounds(), c.sliderBounds);
}

// Except in the compact style, the slider is centred across the width: the standard one has (70 -
// 56) / 2 = 7 on either side, the chorus one (46 - 44) / 2 = 1.
INSTANTIATE_TEST_SUITE_P (
    Styles, KnobSizes,
    ::testing::Values (StyleCase { "standard", KnobStyle::standard, 70, 114, { 7, 7, 56, 56 } },
                       StyleCase { "large", KnobStyle::large, 96, 140, { 4, 4, 88, 88 } },
                       StyleCase { "compact", KnobStyle::compact, 138, 44, { 0, 0, 44, 44 } },
                       StyleCase { "chorus", KnobStyle::chorus, 46, 90, { 1, 1, 44, 44 } },
                       StyleCase { "medium", KnobStyle::medium, 56, 100, { 0, 0, 56, 56 } },
                       StyleCase { "matrix", KnobStyle::matrix, 52, 71, { 3, 3, 46, 46 } }),
    caseName);

TEST (Knob, CentresItsSliderInAWiderPlaceAndKeepsTheCompactOneLeft)
{
    Knob standard ("Glide", Lane::voice, KnobStyle::standard, false);
    // The slider keeps its 56 pixels and moves to (92 - 56) / 2 = 18. The knob's own origin of
    // 100, 50 must not show up in the slider's bounds.
    standard.setBounds (100, 50, 92, 114);
    EXPECT_EQ (standard.slider.getBounds(), juce::Rectangle<int> (18, 7, 56, 56));

    Knob compact ("Level", Lane::grind, KnobStyle::compact, false);
    // Narrower than the style's 138, which must take nothing from the slider: it stays 44 wide at
    // the left edge.
    compact.setBounds (0, 0, 114, 44);
    EXPECT_EQ (compact.slider.getBounds(), juce::Rectangle<int> (0, 0, 44, 44));

    // The constructor keeps the knob's position.
    Knob moved ("Name", Lane::voice, KnobStyle::standard, false);
    EXPECT_EQ (moved.getPosition(), juce::Point<int> (0, 0));
}

TEST (Knob, SetsUpItsSliderAsAVerticalDragWithNoLookOfItsOwn)
{
    Knob knob ("Name", Lane::voice, KnobStyle::standard, true);
    const auto& slider = knob.slider;
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    // The number of pixels of vertical drag that cover the full range.
    EXPECT_EQ (slider.getMouseDragSensitivity(), 200);
    // With velocity mode on, drags would arrive as velocityDrag, which the zero snap passes
    // through unchanged.
    EXPECT_FALSE (slider.getVelocityBasedMode());
    EXPECT_FALSE (slider.getWantsKeyboardFocus());
    const auto rotary = slider.getRotaryParameters();
    // Angles run clockwise from 12 o'clock, so the travel is 1.5 pi, or 270 degrees, from half
    // past seven over the top at 2 pi to half past four. The arc and ring tests below take their
    // probe angles from these two ends.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * pi);
    EXPECT_TRUE (rotary.stopAtEnd);
    // Transparent colours keep the stock slider drawing from showing along with what the knob
    // paints.
    for (auto id : { juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId,
                     juce::Slider::thumbColourId })
        EXPECT_EQ (slider.findColour (id), juce::Colours::transparentBlack);
    // Both zero behaviours are expected because the knob was constructed as bipolar, the last
    // argument.
    EXPECT_TRUE (slider.snapToZero);
    EXPECT_TRUE (slider.zeroOnAltDoubleClick);

    // Both flags start at the opposite of what is expected, so a call that left them alone would
    // fail. The knob lets clicks through to what lies behind it while its slider still takes them.
    bool clicks = true, childClicks = false;
    knob.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_TRUE (childClicks);

    // The mouse rests on the slider rather than on the knob, so the tip has to be passed on to be
    // seen.
    knob.setTooltip ("A tip");
    EXPECT_EQ (knob.getTooltip(), "A tip");
    EXPECT_EQ (knob.slider.getTooltip(), "A tip");
}

//==============================================================================
struct TextCase
{
    const char* name;
    const char* parameterId;
    float value;
    // Installs a formatter that turns 0 into -0.01, which rounds to a negative zero at one
    // decimal.
    bool formatterGivesMinusZero;
    const char* expected;
};

class KnobValueText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (KnobValueText, ComesFromTheParameterOrTheFormatter)
{
    const auto& c = GetParam();
    WidgetRig rig;
    Knob knob ("Name", Lane::sub, KnobStyle::standard, false);
    // Bound before the value is set, so the text has to follow a change of the parameter and not
    // just its state at binding.
    bind (knob, rig, c.parameterId);
    setPlain (rig, c.parameterId, c.value);

    // The formatter comes after the last value change, so the new text has to appear without
    // another one. For 0 it yields "-0.0", and the expected text has no sign.
    if (c.formatterGivesMinusZero)
        knob.setValueFormatter ([] (double v) { return juce::String (v - 0.01, 1); });

    EXPECT_EQ (knob.getValueText(), c.expected);
}

// The unit is added after a blank unless the parameter's text already ends in it, whatever the
// case: "2.00 hz" must not become "2.00 hz Hz". A parameter without a unit gets no blank either,
// and a real negative such as -0.50 keeps its sign.
INSTANTIATE_TEST_SUITE_P (
    Texts, KnobValueText,
    ::testing::Values (TextCase { "parameterTextAndUnit", "level", -6.0f, false, "-6.0 dB" },
                       TextCase { "unitAlreadyThereInAnotherCase", "rate", 2.0f, false, "2.00 hz" },
                       TextCase { "noUnitNoTrailingBlank", "plain", 0.5f, false, "0.50" },
                       TextCase { "negativeKeepsItsSign", "plain", -0.5f, false, "-0.50" },
                       TextCase { "minusZeroLosesItsSign", "plain", 0.0f, true, "0.0" }),
    caseName);

TEST (Knob, FollowsItsParameterAndItsSecondaryFormatter)
{
    WidgetRig rig;
    Knob knob ("Name", Lane::sub, KnobStyle::standard, true);
    bind (knob, rig, "bias");
    // The formatter sees the plain value, not the normalised one: the default of 10 gives "up" at
    // once, and -20 below gives "down". Normalised, -20 would be 0.4 and still "up".
    knob.setSecondaryFormatter ([] (double v) { return v > 0.0 ? juce::String ("up") : juce::String ("down"); });
    EXPECT_EQ (knob.getValueText(), "10.0 %");
    EXPECT_EQ (knob.getSecondaryText(), "up");

    setPlain (rig, "bias", -20.0f);
    EXPECT_EQ (knob.getValueText(), "-20.0 %");
    EXPECT_EQ (knob.getSecondaryText(), "down");

    // An empty function removes the second text instead of leaving the last one standing.
    knob.setSecondaryFormatter ({});
    EXPECT_EQ (knob.getSecondaryText(), "");
}

//==============================================================================
struct SnapCase
{
    const char* name;
    bool snapOn;
    double attempted;
    // Tells snapValue where the change comes from; a wheel step arrives as notDragging.
    juce::Slider::DragMode mode;
    double expected;
};

class KnobZeroSnap : public ::testing::TestWithParam<SnapCase>
{
};

// Calls the slider's snapping directly, without a knob or a mouse. The comparison is exact because
// a value is either replaced by 0 or handed back untouched.
TEST_P (KnobZeroSnap, OnlyOnAbsoluteDragsNearZero)
{
    const auto& c = GetParam();
    Knob::BipolarSlider slider;
    slider.setRange (-100.0, 100.0);
    slider.snapToZero = c.snapOn;
    EXPECT_EQ (slider.snapValue (c.attempted, c.mode), c.expected);
}

// Within 2 % of the 200-wide range: |value| < 4.
INSTANTIATE_TEST_SUITE_P (
    Drags, KnobZeroSnap,
    ::testing::Values (SnapCase { "justInside", true, 3.9, juce::Slider::absoluteDrag, 0.0 },
                       SnapCase { "justInsideBelow", true, -3.9, juce::Slider::absoluteDrag, 0.0 },
                       SnapCase { "atTheEdge", true, 4.0, juce::Slider::absoluteDrag, 4.0 },
                       SnapCase { "outside", true, -4.1, juce::Slider::absoluteDrag, -4.1 },
                       SnapCase { "velocityDrag", true, 1.0, juce::Slider::velocityDrag, 1.0 },
                       SnapCase { "wheel", true, 1.0, juce::Slider::notDragging, 1.0 },
                       SnapCase { "snapOff", false, 1.0, juce::Slider::absoluteDrag, 1.0 }),
    caseName);

//==============================================================================
class KnobPaint : public ::testing::Test
{
protected:
    // Holding the shared look and feel in the fixture keeps it alive for the whole test, beyond
    // the knobs, which are locals of the test bodies.
    KnobPaint() : lookAndFeel (velkhorn::ui::sharedLookAndFeel()) {}

    juce::Image paintAt (Knob& knob, const char* id, float value)
    {
        bind (knob, rig, id);
        // Tests run on the message thread, where the attachment passes a parameter change to the
        // slider at once, so the snapshot already shows the new value.
        setPlain (rig, id, value);
        return snapshotOf (knob);
    }

    std::shared_ptr<velkhorn::ui::VelkhornLookAndFeel> lookAndFeel;
    WidgetRig rig;
};

struct ArcCase
{
    const char* name;
    const char* parameterId;
    bool bipolar;
    float value;
    // In units of pi; the test multiplies it out.
    float angle; // where the track is probed, clockwise from 12 o'clock
    bool accent; // the value arc covers it
};

class KnobValueArc : public KnobPaint, public ::testing::WithParamInterface<ArcCase>
{
};

// Probes one pixel of the track. The slider's angle is 1.25 pi + 1.5 pi times the travel: level at
// 0 dB is 60 / 72 = 5/6 of the way, so its arc ends at 2.5 pi, covering 2.4 pi but not 2.7 pi. A
// bipolar arc starts at 2 pi instead: bias at -50 is a quarter of the way, so its arc runs from
// 1.625 pi to 2 pi, and at 50 it ends at 2.375 pi.
TEST_P (KnobValueArc, RunsFromTheOriginToTheValue)
{
    const auto& c = GetParam();
    Knob knob ("Level", Lane::sub, KnobStyle::standard, c.bipolar);
    const auto image = paintAt (knob, c.parameterId, c.value);
    // 26.5 pixels from the centre, 1.5 inside the edge of the 56-pixel slider, where the track
    // runs.
    const auto probe = onCircle (knob, 56.0f / 2.0f - 1.5f, c.angle * pi);
    if (c.accent)
        EXPECT_TRUE (nearerTo (image, probe, palette::blue, palette::knobTrack));
    else
        EXPECT_TRUE (nearerTo (image, probe, palette::knobTrack, palette::blue));
}

// level: -60..12 dB (0 dB sits at 5/6 of the travel); bias: -100..100 %, 0 in the middle.
INSTANTIATE_TEST_SUITE_P (
    Arcs, KnobValueArc,
    ::testing::Values (ArcCase { "unipolarAtMinimumHasNone", "level", false, -60.0f, 1.3f, false },
                       ArcCase { "unipolarFromTheStart", "level", false, 0.0f, 1.3f, true },
                       ArcCase { "unipolarUpToTheValue", "level", false, 0.0f, 2.4f, true },
                       ArcCase { "unipolarNotPastTheValue", "level", false, 0.0f, 2.7f, false },
                       ArcCase { "bipolarAtZeroHasNone", "bias", true, 0.0f, 1.9f, false },
                       ArcCase { "bipolarNegativeToZero", "bias", true, -50.0f, 1.8f, true },
                       ArcCase { "bipolarNegativeNotBeforeTheValue", "bias", true, -50.0f, 1.5f, false },
                       ArcCase { "bipolarNegativeNotPastZero", "bias", true, -50.0f, 2.2f, false },
                       ArcCase { "bipolarPositiveFromZero", "bias", true, 50.0f, 2.2f, true }),
    caseName);

TEST_F (KnobPaint, DrawsNoLabelsOnAMatrixKnobAndTheNameOnAStandardOne)
{
    Knob standard ("Glide", Lane::voice, KnobStyle::standard, false);
    auto image = paintAt (standard, "level", 0.0f);
    EXPECT_TRUE (saveScreenshot (image, "knob-standard"));
    // Takes the brightest pixel of the whole strip under the dial, so the check does not depend on
    // the font or on where exactly the letters fall.
    float brightest = 0.0f;
    for (int x = 0; x < 70; ++x)
        for (int y = 80; y < 94; ++y)
            brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
    EXPECT_GT (brightest, 0.4f) << "the name under the knob";

    // Layout 1: only the value line, right below the area.
    Knob matrix ({}, Lane::mod, KnobStyle::matrix, true);
    // The knob has no name, so bright pixels in the strip below the dial can come from the value
    // line.
    image = paintAt (matrix, "bias", 10.0f);
    EXPECT_TRUE (saveScreenshot (image, "knob-matrix"));
    brightest = 0.0f;
    for (int x = 0; x < 52; ++x)
        for (int y = 56; y < 71; ++y)
            brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
    EXPECT_GT (brightest, 0.4f) << "the value under the matrix knob";
}

TEST_F (KnobPaint, DrawsTheModulationRingOnlyWithinTheTrack)
{
    Knob knob ("Level", Lane::sub, KnobStyle::standard, false);
    bind (knob, rig, "level");
    setPlain (rig, "level", 0.0f); // 5/6 of the travel, at 2.5 pi
    // 22 pixels from the centre, further in than the 26.5 of the value arc, so the two do not get
    // mixed up.
    const float ringRadius = 56.0f / 2.0f - 6.0f;

    // Modulation is a share of the travel, added to the value: 5/6 + 0.5 lies past the end, so the
    // ring has to stop at 2.75 pi. Of the probes, 2.65 pi lies on it, 2.85 pi beyond the end and
    // 2.2 pi before the value.
    knob.setModulation (0.5f);
    auto image = snapshotOf (knob);
    EXPECT_TRUE (saveScreenshot (image, "knob-modulated"));
    EXPECT_GT (brightnessAt (image, onCircle (knob, ringRadius, 2.65f * pi)), 0.6f) << "ring up to the track's end";
    EXPECT_LT (brightnessAt (image, onCircle (knob, ringRadius, 2.85f * pi)), 0.35f) << "no ring past the end";
    EXPECT_LT (brightnessAt (image, onCircle (knob, ringRadius, 2.2f * pi)), 0.35f) << "no ring below the value";

    // The same probe that was bright above must now be dark, so the ring is really gone and not
    // just left unpainted at a new place.
    knob.setModulation (0.0f);
    image = snapshotOf (knob);
    EXPECT_LT (brightnessAt (image, onCircle (knob, ringRadius, 2.65f * pi)), 0.35f) << "no ring at 0";

    // 5/6 - 0.25 = 0.583 of the travel is 2.125 pi, so the ring now runs backwards from 2.5 pi and
    // covers 2.2 pi, which was dark before.
    knob.setModulation (-0.25f);
    image = snapshotOf (knob);
    EXPECT_GT (brightnessAt (image, onCircle (knob, ringRadius, 2.2f * pi)), 0.6f) << "ring down to the modulated place";
}

struct ModulationStep
{
    const char* name;
    float first, second;
    // What getModulation reports after both calls.
    float kept;
};

class KnobModulation : public ::testing::TestWithParam<ModulationStep>
{
};

// The first call sets the state that the second is judged against. A change of 0.001 is dropped
// and one of 0.0025 is taken, but a step to or from exactly 0 counts however small it is;
// otherwise a faint ring could stay behind or never appear. Values are limited to -1 .. 1.
TEST_P (KnobModulation, IgnoresJitterButAlwaysShowsAndHidesTheRing)
{
    const auto& c = GetParam();
    Knob knob ("Name", Lane::grind, KnobStyle::large, false);
    knob.setModulation (c.first);
    knob.setModulation (c.second);
    EXPECT_FLOAT_EQ (knob.getModulation(), c.kept);
}

INSTANTIATE_TEST_SUITE_P (
    Steps, KnobModulation,
    ::testing::Values (ModulationStep { "jitter", 0.3f, 0.301f, 0.3f },
                       ModulationStep { "step", 0.3f, 0.3025f, 0.3025f },
                       ModulationStep { "backToZero", 0.001f, 0.0f, 0.0f },
                       ModulationStep { "awayFromZero", 0.0f, 0.001f, 0.001f },
                       ModulationStep { "clampedAbove", 0.0f, 1.7f, 1.0f },
                       ModulationStep { "clampedBelow", 0.0f, -3.0f, -1.0f }),
    caseName);

//==============================================================================
TEST (KnobGate, JumpsWhileNotOnScreen)
{
    // Never added to a window, so the knob is not showing and no fade is started: the alpha has to
    // reach its end value within the call.
    Knob knob ("Name", Lane::grind, KnobStyle::compact, false);
    EXPECT_TRUE (knob.isGateOpen());

    knob.setGateOpen (false);
    EXPECT_FLOAT_EQ (knob.getFadeAlpha(), 0.32f);
    // A component stores its alpha in 8 bits, hence the tolerance of one step; getFadeAlpha gives
    // the unrounded value.
    EXPECT_NEAR (knob.getAlpha(), 0.32f, 1.0f / 255.0f);
    EXPECT_FALSE (knob.isTimerRunning());
    // Both start as true, so the false results must come from the slider. A closed knob cannot be
    // turned.
    bool clicks = true, childClicks = true;
    knob.slider.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    // Closing a closed gate must change nothing.
    knob.setGateOpen (false);
    EXPECT_FLOAT_EQ (knob.getFadeAlpha(), 0.32f);

    knob.setGateOpen (true);
    EXPECT_FLOAT_EQ (knob.getFadeAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (knob.getAlpha(), 1.0f);
    // Both flags are still false from the check above, so true proves that opening gave the slider
    // its clicks back.
    knob.slider.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_TRUE (clicks);
    EXPECT_TRUE (childClicks);
}

TEST (KnobGate, FadesOnScreenInEightTicksAndTurnsARunningFadeAround)
{
    // A component counts as showing when it sits in a real window, which needs a display.
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    Knob knob ("Name", Lane::grind, KnobStyle::compact, false);
    knob.addToDesktop (0);
    knob.setVisible (true);
    ASSERT_TRUE (knob.isShowing());

    knob.setGateOpen (false);
    // Closing starts the timer but does not touch the alpha yet; the first step comes with the
    // first tick.
    EXPECT_TRUE (knob.isTimerRunning());
    EXPECT_EQ (knob.getTimerInterval(), 16);
    EXPECT_FLOAT_EQ (knob.getAlpha(), 1.0f);

    // Seven steps and the final snap.
    for (int tick = 1; tick <= 7; ++tick)
    {
        // Ticks are made by hand. The message loop does not run in between, so the real timer
        // cannot slip in extra ones and the count stays exact.
        knob.timerCallback();
        EXPECT_NEAR (knob.getFadeAlpha(), 1.0f - (float) tick * Knob::fadeStep, 1.0e-4f) << "tick " << tick;
        EXPECT_NEAR (knob.getAlpha(), knob.getFadeAlpha(), 1.0f / 255.0f);
    }
    knob.timerCallback();
    EXPECT_FLOAT_EQ (knob.getFadeAlpha(), 0.32f);
    // A timer left running at the target would keep waking the message thread for nothing.
    EXPECT_FALSE (knob.isTimerRunning());

    // Closed again halfway up, the same running fade turns around.
    knob.setGateOpen (true);
    knob.timerCallback();
    knob.timerCallback();
    // Two steps up, then one down leaves 0.32 + one step, and one up again gives 0.32 + two. The
    // fade goes on from where it is: it neither jumps to an end nor starts over.
    knob.setGateOpen (false);
    EXPECT_TRUE (knob.isTimerRunning());
    knob.timerCallback();
    EXPECT_NEAR (knob.getFadeAlpha(), 0.32f + Knob::fadeStep, 1.0e-4f);
    knob.setGateOpen (true);
    knob.timerCallback();
    EXPECT_NEAR (knob.getFadeAlpha(), 0.32f + 2.0f * Knob::fadeStep, 1.0e-4f);

    // And the message loop's timer finishes it.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! knob.isTimerRunning(); }, 2000));
    EXPECT_FLOAT_EQ (knob.getFadeAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (knob.getAlpha(), 1.0f);
    knob.removeFromDesktop();
}

TEST (Knob, UnboundIsAFreeSliderOverJucesDefaultRange)
{
    // Declared before the knob, so that it outlives it.
    const auto lookAndFeel = velkhorn::ui::sharedLookAndFeel();
    Knob knob ("Free", Lane (9), KnobStyle::standard, false);
    // There is no attachment to trigger the first text, so the test asks for it.
    knob.updateValueText();
    EXPECT_EQ (knob.getValueText(), "0.0");
    // A synchronous notification, so the text is up to date by the next line.
    knob.slider.setValue (7.5, juce::sendNotificationSync);
    EXPECT_EQ (knob.getValueText(), "7.5");

    // A lane outside the five draws its arc in the label colour.
    const auto image = snapshotOf (knob);
    // 7.5 of the default range 0 .. 10 puts the end of the arc at 2.375 pi, well past this probe
    // at 1.5 pi.
    const auto probe = onCircle (knob, 56.0f / 2.0f - 1.5f, 1.5f * pi);
    EXPECT_TRUE (nearerTo (image, probe, palette::textLabel, palette::knobTrack));
}

//==============================================================================
// A sheet of every widget style on a section background, at twice the size, for people to
// look at.
TEST (WidgetGallery, Screenshot)
{
    const auto lookAndFeel = velkhorn::ui::sharedLookAndFeel();
    WidgetRig rig;
    // Set before any knob exists; each attachment picks the current value up when it is bound.
    // Several knobs may share one parameter.
    setPlain (rig, "level", 0.0f);
    setPlain (rig, "bias", -40.0f);

    // Declared before the knobs, so they are destroyed first and leave the sheet while it still
    // exists.
    SectionSheet sheet;
    sheet.setSize (760, 420);

    juce::OwnedArray<Knob> knobs;
    const std::pair<const KnobStyle*, const char*> styles[] { { &KnobStyle::standard, "Standard" },
                                                              { &KnobStyle::large, "Large" },
                                                              { &KnobStyle::compact, "Compact" },
                                                              { &KnobStyle::chorus, "Chorus" },
                                                              { &KnobStyle::medium, "Medium" },
                                                              { &KnobStyle::matrix, "" } };
    int x = 20;
    for (const auto& [style, label] : styles)
    {
        // Styles are told apart by address. The matrix one is the bipolar knob of the row, bound
        // to bias, and has no label.
        auto* knob = knobs.add (std::make_unique<Knob> (label, Lane::grind, *style, style == &KnobStyle::matrix));
        bind (*knob, rig, style == &KnobStyle::matrix ? "bias" : "level");
        if (style == &KnobStyle::large)
            knob->setSecondaryFormatter ([] (double) { return juce::String ("square"); });
        // From 5/6 of the travel the ring runs back to 0.633, so the sheet shows a modulated knob
        // as well.
        if (style == &KnobStyle::compact)
            knob->setModulation (-0.2f);
        knob->setTopLeftPosition (x, 20);
        sheet.addAndMakeVisible (knob);
        // The six widths with gaps of 20 end at 578, inside the sheet's 760. The tallest knob, the
        // large one, ends at 160, above the second row at 200.
        x += knob->getWidth() + 20;
    }

    // Closed, on the second row.
    auto* closed = knobs.add (std::make_unique<Knob> ("Closed", Lane::mod, KnobStyle::standard, true));
    bind (*closed, rig, "bias");
    // The sheet is not on the screen, so the gate closes without a fade and the picture shows the
    // finished dimmed state.
    closed->setGateOpen (false);
    closed->setTopLeftPosition (20, 200);
    sheet.addAndMakeVisible (closed);

    // A scale of 2 renders the 760 x 420 sheet as 1520 x 840 pixels.
    const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 2.0f);
    EXPECT_TRUE (saveScreenshot (image, "widget-gallery-knobs-x2"));
}
} // namespace
