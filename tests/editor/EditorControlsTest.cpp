// The editor's controls: one per parameter, of the right kind, in the right section with
// its label, lane, style and help text; the knobs' drag distances; the mouse gestures a
// musician makes and what the host hears of them; the value texts; the two listeners.
#include "editor/HelpTexts.h"
#include "parameters/ParameterLayout.h"
#include "support/CaseName.h"
#include "support/ControlTestSupport.h"
#include "support/EditorFixture.h"
#include "support/Parameters.h"
#include "ui/TextStyles.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

namespace
{
using namespace velkhorn::test;
using velkhorn::ui::Knob;
using velkhorn::ui::KnobStyle;
using velkhorn::ui::Lane;
using velkhorn::ui::SegmentedControl;
using velkhorn::ui::ToggleSwitch;

//==============================================================================
// What each section holds.
struct Placed
{
    // Both the parameter's ID and the name under which the test looks up the component.
    const char* id;
    char kind; // K knob, S segmented control, T toggle switch
    // Name of the direct parent, not of a section further up. Several parents (osc, filter,
    // shaper, bus) share the grind lane, so parent and lane are checked separately.
    const char* parent;
    // A knob's label, or the caption of a segmented control or switch; empty where the control
    // shows none, as on the matrix knobs.
    const char* label;
    Lane lane;
    // Null for segmented controls and switches; the test dereferences it in the knob branch alone.
    const KnobStyle* style = nullptr;
    bool bipolar = false;
    // This field and those below are read for segmented controls only; K and T leave them at these
    // defaults.
    const char* options = ""; // "|"-separated
    int margin = 0;
    bool compact = false;
    int placement = 0;
};

// Builds a knob's row. It keeps the address of the style, so the argument must outlive the table:
// a temporary passed here would leave a dangling pointer.
Placed K (const char* id, const char* parent, const char* label, Lane lane, const KnobStyle& style, bool bipolar = false)
{
    return { id, 'K', parent, label, lane, &style, bipolar };
}

// Builds a segmented control's row. The initialiser is positional, so the knob fields in the
// middle are filled with null and false to reach the options; a field added to Placed in between
// shifts everything after it.
Placed S (const char* id, const char* parent, const char* caption, Lane lane, const char* options, int margin,
          bool compact, int placement)
{
    return { id, 'S', parent, caption, lane, nullptr, false, options, margin, compact, placement };
}

// Builds a switch's row; the fields after the lane keep their default initialisers.
Placed T (const char* id, const char* parent, const char* caption, Lane lane)
{
    return { id, 'T', parent, caption, lane };
}

// References, not copies, so that K stores the address of the style object itself. The table reads
// no style values while it is built, so the order in which statics are initialised does not matter
// to it.
const auto& standard = KnobStyle::standard;
const auto& large = KnobStyle::large;
const auto& compact = KnobStyle::compact;
const auto& chorus = KnobStyle::chorus;
const auto& medium = KnobStyle::medium;
const auto& matrix = KnobStyle::matrix;
// Where a segmented control's caption sits. The value also enters the expected height: a caption
// above adds 25 px, one at the left or none adds nothing.
constexpr int above = SegmentedControl::captionAbove, left = SegmentedControl::captionLeft,
              none = SegmentedControl::noCaption;
constexpr auto voice = Lane::voice, sub = Lane::sub, grind = Lane::grind, mod = Lane::mod, master = Lane::master;

// One row per parameter, 65 in all: 53 knobs, 7 segmented controls and 5 switches. A new parameter
// needs a row here, and the totals in the tests below, which are written out as numbers, change
// with it.
const Placed placedControls[] {
    S ("mode", "voice", "Voice mode", voice, "Retrig|Legato", 18, false, above),
    T ("glideLegato", "voice", "Legato only", voice),
    K ("glideTime", "voice", "Glide", voice, standard),
    K ("bendRange", "voice", "Bend", voice, standard),
    K ("velocity", "voice", "Velocity", voice, standard),
    K ("outTrim", "master", "Output", master, large, true),
    T ("softClipOn", "master", "Ceiling", voice), // lights in the voice accent
    S ("subWave", "sub", "Wave", sub, "Sine|Tri", 20, false, above),
    S ("subOct", "sub", "Octave", sub, "0|-1", 24, false, above),
    K ("subLevel", "sub", "Level", sub, standard),
    K ("subDrive", "sub", "Saturation", sub, standard),
    K ("subRelOfs", "sub", "Rel offset", sub, standard),
    K ("knock", "sub", "Knock", sub, standard),
    K ("grindPos", "osc", "WT pos", grind, large),
    K ("uniVoices", "osc", "Voices", grind, compact),
    K ("uniDetune", "osc", "Detune", grind, compact),
    K ("uniSpread", "osc", "Spread", grind, compact),
    K ("grindLevel", "osc", "Level", grind, compact),
    K ("grindDrop", "osc", "Drop", grind, compact),
    K ("grindDropMs", "osc", "Time", grind, compact),
    K ("cutoffSemis", "filter", "Cutoff", grind, large, true),
    K ("res", "filter", "Resonance", grind, compact),
    K ("keytrack", "filter", "Keytrack", grind, compact),
    K ("fltDrive", "filter", "Drive", grind, compact),
    S ("shapeFlavor", "shaper", "", grind, "Clip|Tanh|Sine|Linear|Cubic", 10, true, none),
    K ("shapeDrive", "shaper", "Drive", grind, standard),
    K ("shapeBias", "shaper", "Bias", grind, standard, true),
    K ("shapeMix", "shaper", "Mix", grind, standard),
    S ("cleanupMode", "bus", "", grind, "Track|Fixed", 16, false, none),
    K ("cleanupHz", "bus", "Fixed Hz", grind, compact),
    T ("chorusOn", "bus", "Chorus", grind),
    T ("chorusStereo", "bus", "Stereo", grind),
    K ("chorusRate", "bus", "Rate", grind, chorus),
    K ("chorusDepth", "bus", "Depth", grind, chorus),
    K ("chorusMix", "bus", "Mix", grind, chorus),
    K ("haasMs", "bus", "Widener", grind, medium),
    K ("haasLevel", "bus", "Blend", grind, medium),
    K ("lfoToPos", "mod", "", mod, matrix, true),
    K ("lfoToCut", "mod", "", mod, matrix, true),
    K ("lfoToRes", "mod", "", mod, matrix, true),
    K ("lfoToDrv", "mod", "", mod, matrix, true),
    K ("envToPos", "mod", "", mod, matrix, true),
    K ("envToCut", "mod", "", mod, matrix, true),
    K ("envToRes", "mod", "", mod, matrix, true),
    K ("envToDrv", "mod", "", mod, matrix, true),
    K ("wheelToPos", "mod", "", mod, matrix, true),
    K ("wheelToCut", "mod", "", mod, matrix, true),
    K ("wheelToRes", "mod", "", mod, matrix, true),
    K ("wheelToDrv", "mod", "", mod, matrix, true),
    K ("envAttack", "mod", "Attack", mod, standard),
    K ("envDecay", "mod", "Decay", mod, standard),
    K ("envSustain", "mod", "Sustain", mod, standard),
    K ("envRelease", "mod", "Release", mod, standard),
    K ("lfoRate", "mod", "Rate", mod, medium),
    K ("lfoDiv", "mod", "Rate", mod, medium),
    T ("lfoSync", "mod", "Sync", mod),
    S ("lfoTrigger", "mod", "Trigger", mod, "Note|Free", 12, true, left),
    S ("lfoShape", "mod", "Shape", mod, "Tri|Saw|Sqr|Sin", 12, true, left),
    K ("ampAttack", "mod", "Attack", mod, standard),
    K ("ampDecay", "mod", "Decay", mod, standard),
    K ("ampSustain", "mod", "Sustain", mod, standard),
    K ("ampRelease", "mod", "Release", mod, standard),
    K ("tiltSubDb", "mod", "Sub tilt", mod, standard, true),
    K ("tiltGrindDb", "mod", "Grind tilt", mod, standard, true),
    K ("tiltPivot", "mod", "Tilt pivot", mod, standard),
};

// Compares by value, so a knob may hold its own copy of the style. A field added to KnobStyle goes
// unchecked until it is listed here.
bool sameStyle (const KnobStyle& a, const KnobStyle& b)
{
    return a.diameter == b.diameter && a.areaHeight == b.areaHeight && a.labelGap == b.labelGap
           && a.labelLayout == b.labelLayout;
}

// Runs once per row of the table, all rows against one shared editor, since opening one for each
// of 65 cases would be wasteful. The cases therefore only read: a change made in one would show in
// those after it.
class EditorControl : public ::testing::TestWithParam<Placed>
{
protected:
    // Runs once before the first case of the suite.
    static void SetUpTestSuite() { fixture = std::make_unique<EditorFixture>(); fixture->openEditor(); }
    // Destroys the editor and processor here, after the last case, rather than during static
    // destruction at program exit.
    static void TearDownTestSuite() { fixture.reset(); }
    // Valid between suite set-up and tear-down; outside that span the fixture pointer is null.
    static PluginEditor& editor() { return *fixture->getEditor(); }
    inline static std::unique_ptr<EditorFixture> fixture;
};

TEST_P (EditorControl, IsTheOnlyOneOfItsParameterWithItsKindPlaceLabelLaneAndHelp)
{
    const auto& c = GetParam();
    // Checked before the lookup: with two components of one name, the lookup could return either
    // and the checks below would say little.
    ASSERT_EQ (countNamed (editor(), c.id), 1) << c.id;
    auto* control = findControl (editor(), c.id);
    // Assertions, not expectations, where the next lines dereference the pointer.
    ASSERT_NE (control, nullptr);
    ASSERT_NE (control->getParentComponent(), nullptr);
    EXPECT_EQ (control->getParentComponent()->getName(), c.parent);
    // The two rate knobs share one place and the sync switch decides which shows, so either may be
    // hidden here; any other hidden control fails.
    EXPECT_TRUE (control->isVisible() || std::string (c.id) == "lfoRate" || std::string (c.id) == "lfoDiv");
    EXPECT_NE (control->getCachedComponentImage(), nullptr) << "drawn into a cached image";

    // Looked up once and compared below with the control's tooltip, so a control wired to another
    // parameter's text fails. Unknown IDs give an empty text, which the next line rejects.
    const auto help = velkhorn::editor::helpTextFor (c.id);
    EXPECT_TRUE (help.isNotEmpty());

    switch (c.kind)
    {
        case 'K':
        {
            auto* knob = dynamic_cast<Knob*> (control);
            ASSERT_NE (knob, nullptr) << "a knob";
            EXPECT_EQ (knob->getLabel(), c.label);
            EXPECT_EQ (knob->getLane(), c.lane);
            // The style pointer is set in each row made by K, so it can be dereferenced here.
            EXPECT_TRUE (sameStyle (knob->getStyle(), *c.style));
            EXPECT_EQ (knob->isBipolar(), c.bipolar);
            EXPECT_EQ (knob->getTooltip(), help);
            EXPECT_EQ (knob->slider.getTooltip(), help) << "the tip shows over the slider, which has the mouse";
            ASSERT_NE (knob->parameter, nullptr);
            // Proves that the knob drives the parameter it is named after, not just that it
            // carries the name.
            EXPECT_EQ (knob->parameter->getParameterID(), c.id);
            EXPECT_NE (knob->attachment, nullptr);
            break;
        }
        case 'S':
        {
            auto* segmented = dynamic_cast<SegmentedControl*> (control);
            ASSERT_NE (segmented, nullptr) << "a segmented control";
            EXPECT_EQ (segmented->getCaption(), c.label);
            EXPECT_EQ (segmented->getLane(), c.lane);
            // Joining the options checks their number, order and wording in one comparison.
            EXPECT_EQ (segmented->getOptions().joinIntoString ("|"), c.options);
            EXPECT_EQ (segmented->getTextMargin(), c.margin);
            EXPECT_EQ (segmented->isCompact(), c.compact);
            EXPECT_EQ (segmented->getCaptionPlacement(), c.placement);
            EXPECT_EQ (segmented->getTooltip(), help);
            // The layout must give the control the width it asks for, which neither cuts its texts
            // nor stretches its segments.
            EXPECT_EQ (segmented->getWidth(), segmented->getPreferredWidth());
            // 27 px when compact, else 31, plus 25 for a caption above: "mode" is 31 + 25 = 56,
            // "cleanupMode" has no caption and is 31, "lfoShape" is compact with its caption at
            // the left and is 27.
            EXPECT_EQ (segmented->getHeight(), (c.compact ? 27 : 31) + (c.placement == above ? 25 : 0));
            break;
        }
        case 'T':
        {
            auto* toggle = dynamic_cast<ToggleSwitch*> (control);
            ASSERT_NE (toggle, nullptr) << "a toggle switch";
            EXPECT_EQ (toggle->getCaption(), c.label);
            EXPECT_EQ (toggle->getLane(), c.lane);
            EXPECT_EQ (toggle->getTooltip(), help);
            // The caption is measured in upper case, and its width is rounded to whole pixels
            // before the fixed 57 px are added. Measuring the table's mixed-case text would give
            // another width.
            EXPECT_EQ (toggle->getWidth(),
                       juce::roundToInt (velkhorn::ui::styledTextWidth (velkhorn::ui::TextStyle::toggle,
                                                                        juce::String (c.label).toUpperCase()))
                           + 57);
            EXPECT_EQ (toggle->getHeight(), 21);
            break;
        }
        // A mistyped kind letter in the table fails here instead of passing with its specific
        // checks left out.
        default:
            FAIL() << "unknown kind";
    }
}

// Each case is named after its parameter ID. GoogleTest needs these names to be unique, which
// holds as long as no ID stands twice in the table.
INSTANTIATE_TEST_SUITE_P (Sections, EditorControl, ::testing::ValuesIn (placedControls),
                          [] (const ::testing::TestParamInfo<Placed>& caseInfo) { return readableName (caseInfo.param.id); });

// Closes the gaps the row-by-row test leaves: a parameter without a row, a row entered twice, and
// a control in the editor that no row describes.
TEST (EditorControls, EveryParameterHasOneControlAndThereAreNoOthers)
{
    // Holds std::string, so that duplicates are found by their text and not by the address of a
    // literal.
    std::set<std::string> placed;
    for (const auto& row : placedControls)
        EXPECT_TRUE (placed.insert (row.id).second) << row.id << " twice in the table";
    // Looks from the parameters to the table. The opposite gap, a control without a row, shows in
    // the totals below.
    for (const auto* id : velkhorn::parameters::parameterIds)
        EXPECT_EQ (placed.count (id), 1u) << id << " has no control";

    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    int knobs = 0, segmented = 0, toggles = 0;
    // A std::function because the lambda calls itself: it captures the variable by reference,
    // which a lambda stored in an auto variable cannot do in its own initialiser.
    std::function<void (juce::Component&)> count = [&] (juce::Component& component)
    {
        // Visits the whole tree below the editor, including the children of controls, so a control
        // nested inside another would be counted too.
        for (auto* child : component.getChildren())
        {
            knobs += dynamic_cast<Knob*> (child) != nullptr ? 1 : 0;
            segmented += dynamic_cast<SegmentedControl*> (child) != nullptr ? 1 : 0;
            toggles += dynamic_cast<ToggleSwitch*> (child) != nullptr ? 1 : 0;
            count (*child);
        }
    };
    count (editor);
    // 53 + 7 + 5 = 65, the number of rows. With each row found exactly once by the test above,
    // equal totals leave no room for an extra control.
    EXPECT_EQ (knobs, 53);
    EXPECT_EQ (segmented, 7);
    EXPECT_EQ (toggles, 5);
}

TEST (EditorControls, SwitchesAndSegmentedControlsShowTheirParametersAtOnce)
{
    EditorFixture fixture;
    // Set before the editor opens, so the control must fetch the value when it is built; no change
    // arrives later to correct it. Normalised 1.0 is the last of the four shapes, index 3.
    fixture.processor->getParameterTree().getParameter ("lfoShape")->setValueNotifyingHost (1.0f);
    auto& editor = fixture.openEditor();
    // Read straight after opening, with no message loop run in between, so a control that filled
    // itself in by a posted update would fail.
    EXPECT_EQ (findControl<SegmentedControl> (editor, "lfoShape")->getSelected(), 3);
    EXPECT_EQ (findControl<SegmentedControl> (editor, "shapeFlavor")->getSelected(), 1); // Tanh by default
    EXPECT_TRUE (findControl<ToggleSwitch> (editor, "softClipOn")->isOn());
    EXPECT_FALSE (findControl<ToggleSwitch> (editor, "chorusOn")->isOn());
}

//==============================================================================
// Help texts.
TEST (HelpTexts, HoldOneRowPerParameterInPlainAscii)
{
    std::set<std::string> ids;
    for (const auto& row : velkhorn::editor::parameterHelpTexts)
    {
        EXPECT_TRUE (ids.insert (row.parameterId).second) << row.parameterId;
        // A negative index means that no parameter has this ID, for instance after a parameter was
        // renamed and its help text was not.
        EXPECT_GE (velkhorn::parameters::parameterIndex (row.parameterId), 0) << row.parameterId;
        // Accepts 0x20 to 0x7e. Bytes of a UTF-8 sequence fail whether char is signed (they are
        // negative) or unsigned (they are 0x80 or more); a line break or tab fails as well.
        for (const char* c = row.text; *c != 0; ++c)
            EXPECT_TRUE (*c >= 0x20 && *c < 0x7f) << row.parameterId;
    }
    // The IDs are distinct and known by now, so the count shows that none of the 65 parameters
    // lacks a text.
    EXPECT_EQ (ids.size(), 65u);

    EXPECT_EQ (velkhorn::editor::helpTextFor ("bendRange"), "How far the pitch wheel bends, in semitones.");
    EXPECT_EQ (velkhorn::editor::helpTextFor ("softClipOn"),
               "A fixed soft clip at the output, as a safety and a colour. There is no limiter behind it; switch it "
               "off for an unclipped signal.");
    EXPECT_EQ (velkhorn::editor::helpTextFor ("Mode"), "") << "case-sensitive";
    // An unknown ID gives an empty text rather than an error.
    EXPECT_EQ (velkhorn::editor::helpTextFor ("nothing"), "");
}

//==============================================================================
// Drag distances.
struct DragCase
{
    const char* id;
    // The mouse travel in pixels that covers the knob's whole range.
    int pixels;
};

class KnobDragDistance : public ::testing::TestWithParam<DragCase>
{
};

// A knob with few values gets 24 px for each value it can take, counting values and not the steps
// between them: 7 voices make 7 x 24 = 168, 20 divisions make 480. The others cover their range in
// 200 px, however fine their steps.
TEST_P (KnobDragDistance, IsTwentyFourPixelsPerValueOrTwoHundred)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto* knob = findControl<Knob> (editor, GetParam().id);
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->slider.getMouseDragSensitivity(), GetParam().pixels);
}

INSTANTIATE_TEST_SUITE_P (Knobs, KnobDragDistance,
                          ::testing::Values (DragCase { "lfoDiv", 480 }, // 20 divisions
                                             DragCase { "uniVoices", 168 }, // 1 to 7 voices
                                             DragCase { "glideTime", 200 }, DragCase { "lfoToCut", 200 }),
                          [] (const ::testing::TestParamInfo<DragCase>& caseInfo) { return readableName (caseInfo.param.id); });

//==============================================================================
// Gestures through JUCE's mouse input, and what the host hears of them.
class EditorGestures : public ::testing::Test
{
protected:
    // Opens the editor, then attaches the mouse, and the recorder last, so that nothing sent while
    // the editor opens is recorded.
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so the bodies may use the editor,
        // mouse and host without checking them. TearDown still runs.
        if (! haveDisplay())
            GTEST_SKIP() << "no display";
        editor = &fixture.openEditor();
        mouse = std::make_unique<MouseDriver> (*editor);
        host = std::make_unique<HostRecorder> (*fixture.processor);
    }

    // Lets go of the recorder and the mouse driver while the processor and editor they were made
    // from still exist. After a skip both pointers are null and the resets do nothing.
    void TearDown() override
    {
        host.reset();
        mouse.reset();
    }

    // Dereferences the lookup, so the ID must be that of an existing parameter.
    juce::RangedAudioParameter& parameter (const char* id)
    {
        return *fixture.processor->getParameterTree().getParameter (id);
    }

    // The namespace is spelled out because inside the class the bare name finds this member, which
    // hides the free function; setPlain below does the same.
    float plain (const char* id) { return velkhorn::test::plain (*fixture.processor, id); }

    /** Sets a value as the host does, then forgets what the host heard of it. */
    void setPlain (const char* id, float value)
    {
        velkhorn::test::setPlain (*fixture.processor, id, value);
        // Without this the recorder would hold the change just made, and a gesture expected as
        // "BCE" would read with an extra change in front.
        host->clear();
    }

    /** The component that takes the mouse for a control: a knob's slider, else the
        control. The control is raised within its section first, so that whatever the
        section's layout, nothing lies over it. */
    juce::Component& target (const char* id)
    {
        auto* control = findControl (*editor, id);
        // An expectation because GoogleTest's fatal assertions need a function returning void, and
        // this one returns a reference.
        EXPECT_NE (control, nullptr) << id;
        // The false keeps the keyboard focus where it is.
        control->toFront (false);
        if (auto* knob = dynamic_cast<Knob*> (control))
            return knob->slider;
        return *control;
    }

    /** A knob's slider, its parameter set to a value first, checked to take the mouse at
        its centre. */
    juce::Component& knobFrom (const char* id, float value)
    {
        // Set before the reach check, since a parameter's value can close a control to the mouse.
        setPlain (id, value);
        auto& slider = target (id);
        EXPECT_TRUE (reaches (slider, slider.getLocalBounds().getCentre().toFloat()));
        return slider;
    }

    /** Asserts that the mouse at a point of a component reaches that component. */
    ::testing::AssertionResult reaches (juce::Component& component, juce::Point<float> local)
    {
        // Converted to the editor's coordinates and rounded, because the lookup below takes whole
        // pixels.
        const auto inEditor = mouse->inWindow (component, local).roundToInt();
        // Returns the deepest component that accepts the mouse at this point, or null. The
        // comparison is by identity, so a parent, a neighbour or an overlay that takes the mouse
        // counts as a failure and is named in the message.
        auto* hit = editor->getComponentAt (inEditor);
        if (hit == &component)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the mouse at " << inEditor.toString() << " reaches "
                                             << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
    }

    // Presses at the centre, moves vertically by dy and releases. Screen y grows downwards, so a
    // negative dy raises the value.
    void drag (juce::Component& slider, float dy, juce::ModifierKeys keys = {})
    {
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        // A failure leaves this helper only; the calling test goes on and its own checks then fail
        // as well.
        ASSERT_TRUE (reaches (slider, centre));
        mouse->press (slider, centre, keys);
        mouse->dragTo (slider, centre + juce::Point<float> (0.0f, dy));
        mouse->release();
        mouse->pause();
    }

    /** The plain value a drag of dy pixels over the given distance reaches from a value. */
    float draggedTo (const char* id, float from, float dy, float pixels)
    {
        auto& p = parameter (id);
        // The minus turns upward movement into a rise, and the limit matches a knob stopping at
        // its ends. For lfoToCut from 0.5 over -60 of 200 px: 24.5 / 48 = 0.510, plus 0.3 gives
        // 0.810, which is 14.9 st.
        const float position = juce::jlimit (0.0f, 1.0f, p.convertTo0to1 (from) - dy / pixels);
        // Rounds to the parameter's own steps but does not model the snap to zero, so the target
        // of a bipolar knob must lie outside its zero window.
        return p.getNormalisableRange().snapToLegalValue (p.convertFrom0to1 (position));
    }

    // Declared first and so destroyed last: it owns the processor and the editor that the members
    // below refer to.
    EditorFixture fixture;
    // Owned by the fixture; stays null when the test is skipped.
    PluginEditor* editor = nullptr;
    std::unique_ptr<MouseDriver> mouse;
    std::unique_ptr<HostRecorder> host;
};

TEST_F (EditorGestures, ADragMovesTheKnobOverTwoHundredPixelsAsOneGesture)
{
    setPlain ("glideTime", 40.0f);
    auto& slider = target ("glideTime");
    // Half of the 200 px, so half of the travel upwards from where 40 lies.
    drag (slider, -100.0f);
    EXPECT_NEAR (plain ("glideTime"), draggedTo ("glideTime", 40.0f, -100.0f, 200.0f), 0.011f);
    // B is the gesture's begin, C a change of value, E its end. A host needs the begin and end
    // around the change to record the drag as one automation move.
    EXPECT_EQ (host->shapeOf (parameter ("glideTime")), "BCE");
    // No other parameter may move along with the one dragged.
    EXPECT_EQ (host->touchedParameters().size(), 1u);

    // The knob's text follows.
    EXPECT_EQ (findControl<Knob> (*editor, "glideTime")->getValueText(), parameter ("glideTime").getCurrentValueAsText() + " ms");
}

TEST_F (EditorGestures, AChoiceKnobTakesTwentyFourPixelsPerValue)
{
    setPlain ("lfoDiv", 12.0f);
    // 48 of 480 px is a tenth of the travel, which has 19 steps between its 20 values: 1.9 steps
    // up from 12 is 13.9, and that rounds to 14.
    drag (target ("lfoDiv"), -48.0f);
    EXPECT_EQ (plain ("lfoDiv"), 14.0f);
    EXPECT_EQ (host->shapeOf (parameter ("lfoDiv")), "BCE");
}

TEST_F (EditorGestures, AFineDragWithTheModifierMovesLessAndIsNeverSnapped)
{
    // lfoToCut: -24..24 st in 0.01 steps; its zero window is 0.96 st either side. From
    // 0.5, a drag with the mode-swapping key held moves by the mouse's speed, not by its
    // distance, and stays clear of the snap.
    setPlain ("lfoToCut", 0.5f);
    // Ctrl is among the keys that make a JUCE slider swap between dragging by distance and
    // dragging by speed.
    drag (target ("lfoToCut"), -60.0f, juce::ModifierKeys::ctrlModifier);
    const float fine = plain ("lfoToCut");
    // The accepted span, 0.5 to 0.96, lies inside the zero window. A snap would therefore give 0
    // and fail this check, and a drag that did nothing would fail it too.
    EXPECT_GT (fine, 0.5f);
    EXPECT_LT (fine, 0.96f) << "far less than the 14.4 st of a plain drag, and not snapped to 0";
    EXPECT_EQ (host->shapeOf (parameter ("lfoToCut")), "BCE");

    // The same hand movement without the key.
    setPlain ("lfoToCut", 0.5f);
    // 60 of 200 px is 0.3 of a 48 st range, 14.4 st, so the knob ends near 14.9, far outside the
    // zero window. The tolerance is just over one 0.01 step.
    drag (target ("lfoToCut"), -60.0f);
    EXPECT_NEAR (plain ("lfoToCut"), draggedTo ("lfoToCut", 0.5f, -60.0f, 200.0f), 0.011f);
}

/** A fine drag: the mode-swapping key held and the mouse moved down in even steps of
    10 px, as a hand moves it slowly (down, so that it stays on the screen: JUCE moves
    the pointer back when it leaves). */
struct FineDragCase
{
    const char* name;
    const char* id;
    // The plain value set before the press.
    float startValue;
    // The value after the whole drag, already rounded to the parameter's step where that step is
    // coarse.
    float expected;
};

// Lets GoogleTest print the case by its name; without it a failure would list the struct's raw
// bytes.
std::ostream& operator<< (std::ostream& stream, const FineDragCase& dragCase)
{
    return stream << dragCase.name;
}

// Adds the parameter through WithParamInterface because EditorGestures is already a test class;
// TestWithParam would bring in a second ::testing::Test base.
class KnobFineDrag : public EditorGestures, public ::testing::WithParamInterface<FineDragCase>
{
};

// Guards against rounding after every mouse move. One 10 px step moves bendRange by about 0.048 of
// a semitone; rounded to whole semitones each time, the knob would stay at 12 for ever instead of
// reaching 9.
TEST_P (KnobFineDrag, KeepsMovingOverCoarseStepsAsOneGesture)
{
    const auto& c = GetParam();
    auto& slider = knobFrom (c.id, c.startValue);
    const auto centre = slider.getLocalBounds().getCentre().toFloat();

    mouse->press (slider, centre, juce::ModifierKeys::ctrlModifier);
    auto at = centre;
    // 600 px in all, three times the travel of a plain drag, which would run each of these knobs
    // to its lower end. By speed it covers about 12 %.
    for (int i = 0; i < 60; ++i)
    {
        at.y += 10.0f;
        // In this mode JUCE weighs the distance of each move, not the total, so the size of the
        // steps decides the result: fewer, larger moves over the same 600 px would end elsewhere.
        mouse->dragTo (slider, at, 1);
    }
    mouse->release();

    // JUCE's velocity curve moves each 10 px step by 0.2 x (1 - cos (pi x 9 / 200)) of the
    // travel, 11.97 % in all; none of it may be lost to the parameter's steps.
    const float interval = parameter (c.id).getNormalisableRange().interval;
    // Half a step allows for rounding to the nearest legal value, the rest for float error. For
    // bendRange, 12 - 2.88 = 9.12 is stored as 9; for uniVoices, 7 - 0.72 = 6.28 is stored as 6.
    EXPECT_NEAR (plain (c.id), c.expected, 0.5f * interval + 1.0e-3f);
    // Sixty moves with many changes still read "BCE": a run of changes counts as one C, while a
    // gesture restarted on the way would show further B and E letters.
    EXPECT_EQ (host->shapeOf (parameter (c.id)), "BCE");
}

INSTANTIATE_TEST_SUITE_P (
    Knobs, KnobFineDrag,
    ::testing::Values (
        // 0..100 % in 0.01 steps.
        FineDragCase { "continuous", "grindPos", 50.0f, 38.03f },
        // 0..24 st in whole semitones: 2.88 st down.
        FineDragCase { "semitoneSteps", "bendRange", 12.0f, 9.0f },
        // 1..7 voices: 0.72 of a voice down.
        FineDragCase { "voices", "uniVoices", 7.0f, 6.0f },
        // -100..100 % in 0.5 steps, across 0 without sticking to it: 23.96 down from 10.
        FineDragCase { "bipolarThroughZero", "lfoToPos", 10.0f, -14.0f }),
    caseName);

TEST_F (EditorGestures, ABipolarKnobLandsOnZeroWithinTwoPercentAndAPlainOneDoesNot)
{
    // lfoToPos: -100..100, so 2 % of the range is 4. From 50, a drag down towards +2.
    setPlain ("lfoToPos", 50.0f);
    auto& slider = target ("lfoToPos");
    // The pixels that bring the knob from 50 down to 2: positions 0.75 and 0.51 differ by 0.24,
    // times 200 px makes 48. The value 2 lies within 4 of zero.
    const float dy = (parameter ("lfoToPos").convertTo0to1 (50.0f) - parameter ("lfoToPos").convertTo0to1 (2.0f)) * 200.0f;
    drag (slider, dy);
    // Exactly zero, with no tolerance: the snap must set the value, not merely come near it.
    EXPECT_EQ (plain ("lfoToPos"), 0.0f);
    EXPECT_EQ (host->shapeOf (parameter ("lfoToPos")), "BCE");

    // Just outside the window the drag keeps its value.
    setPlain ("lfoToPos", 50.0f);
    // Aims at 6, two beyond the window's edge: 0.75 - 0.53 = 0.22 of the travel, 44 px down.
    const float dyOutside = (parameter ("lfoToPos").convertTo0to1 (50.0f) - parameter ("lfoToPos").convertTo0to1 (6.0f)) * 200.0f;
    drag (slider, dyOutside);
    EXPECT_NEAR (plain ("lfoToPos"), 6.0f, 0.5f);

    // velocity is not bipolar: 2 stays 2.
    setPlain ("velocity", 50.0f);
    // The same target, 2, on a knob without the snap, so a snap applied to all knobs alike would
    // show here.
    drag (target ("velocity"), (parameter ("velocity").convertTo0to1 (50.0f) - parameter ("velocity").convertTo0to1 (2.0f)) * 200.0f);
    EXPECT_NEAR (plain ("velocity"), 2.0f, 0.5f);
}

struct ClickCase
{
    const char* name;
    const char* id;
    float startValue;
    // Which mouse action the case performs on the slider's centre.
    enum Action { doubleClick, altClick, altDoubleClick, wheelUp } action;
    float expected;
    const char* shape; // what the host hears
};

class KnobClicks : public EditorGestures, public ::testing::WithParamInterface<ClickCase>
{
};

// Checks both the value reached and the exact sequence the host hears, since a reset sent without
// its begin and end would still show the right value.
TEST_P (KnobClicks, ReturnToTheDefaultOrToZeroAsWholeGestures)
{
    const auto& c = GetParam();
    auto& slider = knobFrom (c.id, c.startValue);
    const auto centre = slider.getLocalBounds().getCentre().toFloat();

    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
    switch (c.action)
    {
        case ClickCase::doubleClick: mouse->doubleClick (slider, centre); break;
        case ClickCase::altClick: mouse->click (slider, centre, alt); break;
        // On outTrim, from -12: the first Alt press goes to the default -6 ("BCE"), the second
        // finds it there already ("BE"), and the double-click then goes on to 0 ("BCE"). On a
        // plain knob the last part stays at the default and is "BE".
        case ClickCase::altDoubleClick: mouse->doubleClick (slider, centre, alt); break;
        // 0.2 of a wheel unit at 15 % per unit is 3 % of the travel, which takes velocity from 50
        // to 53.
        case ClickCase::wheelUp: mouse->wheel (slider, centre, 0.2f); break;
    }

    EXPECT_NEAR (plain (c.id), c.expected, 1.0e-4f);
    EXPECT_EQ (host->shapeOf (parameter (c.id)), c.shape);
}

// A press on a knob begins a drag gesture and its release ends it, whether or not the value
// moves ("BE"). An Alt press returns to the default at once. On the second release of a
// double-click the slider's double-click comes.
INSTANTIATE_TEST_SUITE_P (
    Gestures, KnobClicks,
    ::testing::Values (
        ClickCase { "doubleClickToTheDefault", "glideTime", 500.0f, ClickCase::doubleClick, 40.0f, "BEBEBCE" },
        ClickCase { "altClickToTheDefault", "glideTime", 500.0f, ClickCase::altClick, 40.0f, "BCE" },
        ClickCase { "altDoubleClickOnAPlainKnobToTheDefault", "glideTime", 500.0f, ClickCase::altDoubleClick, 40.0f,
                    "BCEBEBE" },
        ClickCase { "doubleClickOnABipolarKnobToTheDefault", "outTrim", -12.0f, ClickCase::doubleClick, -6.0f,
                    "BEBEBCE" },
        ClickCase { "altDoubleClickOnABipolarKnobToZero", "outTrim", -12.0f, ClickCase::altDoubleClick, 0.0f,
                    "BCEBEBCE" },
        ClickCase { "altDoubleClickAtTheDefaultToZero", "tiltSubDb", -3.0f, ClickCase::altDoubleClick, 0.0f,
                    "BEBEBCE" },
        // JUCE's own step: 15 % of the travel per unit of wheel, here 3 %.
        ClickCase { "wheelStepsUp", "velocity", 50.0f, ClickCase::wheelUp, 53.0f, "BCE" }),
    caseName);

TEST_F (EditorGestures, SegmentClicksAreWholeGesturesAndTheCurrentSegmentSendsNothing)
{
    // Casting to a reference throws if the control is of another type, so the test fails here
    // instead of using a wrong pointer.
    auto& mode = dynamic_cast<SegmentedControl&> (target ("mode"));
    const auto legato = mode.getSegmentBounds (1).getCentre();
    // Checked first, so that a covered control is reported as such and not as a click without
    // effect.
    ASSERT_TRUE (reaches (mode, legato));
    mouse->click (mode, legato);
    EXPECT_EQ (plain ("mode"), 1.0f);
    EXPECT_EQ (mode.getSelected(), 1);
    EXPECT_EQ (host->shapeOf (parameter ("mode")), "BCE");

    // Empties the record, so that the check below covers the second click alone.
    host->clear();
    mouse->click (mode, legato);
    // Not even an empty begin and end: a host that is recording would take those as a touch of the
    // parameter.
    EXPECT_TRUE (host->events.empty());

    // A caption at the left takes no clicks; the segments after it do.
    auto& shape = dynamic_cast<SegmentedControl&> (target ("lfoShape"));
    // This point lies on the caption, left of the first segment.
    mouse->click (shape, { 20.0f, 12.0f });
    EXPECT_EQ (plain ("lfoShape"), 0.0f);
    mouse->click (shape, shape.getSegmentBounds (3).getCentre());
    EXPECT_EQ (plain ("lfoShape"), 3.0f);
    // The recorder was last cleared before the caption was clicked, so one single "BCE" also
    // proves that the caption sent nothing to the host.
    EXPECT_EQ (host->shapeOf (parameter ("lfoShape")), "BCE");
}

TEST_F (EditorGestures, SwitchClicksAreWholeGestures)
{
    auto& legato = target ("glideLegato");
    ASSERT_TRUE (reaches (legato, { 10.0f, 10.0f }));
    // Near the left end, on the switch itself. The parameter is on by default, so the first click
    // turns it off.
    mouse->click (legato, { 10.0f, 10.0f });
    EXPECT_EQ (plain ("glideLegato"), 0.0f);
    // Unlike a segmented control's caption, a switch's caption is part of what can be clicked;
    // this point is 5 px inside its right edge.
    mouse->click (legato, { (float) legato.getWidth() - 5.0f, 10.0f }); // on the caption
    EXPECT_EQ (plain ("glideLegato"), 1.0f);
    // Two complete gestures, one per click.
    EXPECT_EQ (host->shapeOf (parameter ("glideLegato")), "BCEBCE");
}

TEST_F (EditorGestures, AClosedKnobIgnoresDragsAndDoubleClicks)
{
    // The knob reacts within this call: the reach check below runs with no message loop in
    // between.
    setPlain ("subLevel", -60.0f); // closes the sub's saturation
    setPlain ("subDrive", 30.0f);
    auto& slider = target ("subDrive");
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    // A closed knob no longer takes the mouse at all, so the component found at its centre is
    // another one.
    EXPECT_FALSE (reaches (slider, centre));

    mouse->press (slider, centre);
    // 80 px up would move an open knob by 0.4 of its travel.
    mouse->dragTo (slider, centre - juce::Point<float> (0.0f, 80.0f));
    mouse->release();
    mouse->pause();
    // The double-click and the Alt click would both reset an open knob to its default.
    mouse->doubleClick (slider, centre);
    mouse->click (slider, centre, juce::ModifierKeys::altModifier);
    // The clicks fall through to whatever lies under the knob; none reaches its parameter.
    EXPECT_EQ (plain ("subDrive"), 30.0f);
    // No begin or end either, so the host does not see the knob as touched.
    EXPECT_EQ (host->shapeOf (parameter ("subDrive")), "");

    // A closed segmented control ignores its clicks too.
    auto& wave = dynamic_cast<SegmentedControl&> (target ("subWave"));
    // Other than the knob, a closed segmented control still takes the mouse; it has to drop the
    // click itself.
    ASSERT_TRUE (reaches (wave, wave.getSegmentBounds (1).getCentre()));
    mouse->click (wave, wave.getSegmentBounds (1).getCentre());
    EXPECT_EQ (plain ("subWave"), 0.0f);
    EXPECT_EQ (host->shapeOf (parameter ("subWave")), "");
}

//==============================================================================
// Value texts.
struct FormatCase
{
    const char* name;
    // A plain function pointer, so a case can name a free function or a static member, but not a
    // lambda with captures.
    juce::String (*format) (double);
    double value;
    const char* expected;
};

// Forwards with exactly the signature FormatCase::format asks for; a function pointer allows no
// conversion of its argument or result. The next function does the same for the wavetable frames.
juce::String interval (double v) { return velkhorn::editor::intervalName (v); }
juce::String frame (double v) { return velkhorn::editor::wavetableFrameName (v); }

class ValueTexts : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (ValueTexts, ReadAsTheMusicianExpects)
{
    const auto& c = GetParam();
    // The formatters are called directly, without an editor or a processor, so these cases need no
    // display.
    EXPECT_EQ (c.format (c.value), c.expected);
}

// Halves round away from zero: 0.5 is "m2", -0.5 is "-m2", 0.49 still "P1". Each octave adds 7 to
// an interval's number, so 19 semitones are P5 + 7 = "P12" and 60 are 1 + 35 = "P36". The drop
// shows one decimal below 10 and none from there on. The cutoff's plus sign goes by the value
// before rounding: 0 gives "+0 st", -0.3 gives "0 st".
INSTANTIATE_TEST_SUITE_P (
    Formatters, ValueTexts,
    ::testing::Values (FormatCase { "unison", interval, 0.0, "P1" }, FormatCase { "fifth", interval, 7.0, "P5" },
                       FormatCase { "octave", interval, 12.0, "P8" }, FormatCase { "minorNinth", interval, 13.0, "m9" },
                       FormatCase { "tritone", interval, 6.0, "TT" }, FormatCase { "octaveTritone", interval, 18.0, "TT11" },
                       FormatCase { "twelfth", interval, 19.0, "P12" }, FormatCase { "twoOctaves", interval, 24.0, "P15" },
                       FormatCase { "majorThird", interval, 4.0, "M3" }, FormatCase { "minorSeventh", interval, 10.0, "m7" },
                       FormatCase { "fifthBelow", interval, -7.0, "-P5" }, FormatCase { "halfBelow", interval, -0.5, "-m2" },
                       FormatCase { "halfAbove", interval, 0.5, "m2" }, FormatCase { "justBelowHalf", interval, 0.49, "P1" },
                       FormatCase { "fiveOctaves", interval, 60.0, "P36" },
                       FormatCase { "frameSaw", frame, 0.0, "saw" }, FormatCase { "frameFold", frame, 49.0, "fold" },
                       FormatCase { "frameSquare", frame, 50.0, "square" }, FormatCase { "frameTri", frame, 100.0, "tri" },
                       FormatCase { "dropZero", PluginEditor::dropValueText, 0.0, "0.0 st" },
                       FormatCase { "dropSmall", PluginEditor::dropValueText, 3.5, "+3.5 st" },
                       FormatCase { "dropJustBelowTen", PluginEditor::dropValueText, 9.94, "+9.9 st" },
                       FormatCase { "dropWhole", PluginEditor::dropValueText, 12.0, "+12 st" },
                       FormatCase { "dropNoDecimals", PluginEditor::dropValueText, 12.34, "+12 st" },
                       FormatCase { "dropRoundsUp", PluginEditor::dropValueText, 12.5, "+13 st" },
                       FormatCase { "cutoffZero", PluginEditor::cutoffValueText, 0.0, "+0 st" },
                       FormatCase { "cutoffFifth", PluginEditor::cutoffValueText, 7.0, "+7 st" },
                       FormatCase { "cutoffBelow", PluginEditor::cutoffValueText, -12.0, "-12 st" },
                       FormatCase { "cutoffJustBelowZero", PluginEditor::cutoffValueText, -0.3, "0 st" },
                       FormatCase { "cutoffFraction", PluginEditor::cutoffValueText, 23.87, "+24 st" },
                       // The value text and the interval beside it round a half alike.
                       FormatCase { "cutoffHalf", PluginEditor::cutoffValueText, 0.5, "+1 st" },
                       FormatCase { "cutoffHalfBelow", PluginEditor::cutoffValueText, -0.5, "-1 st" },
                       FormatCase { "cutoffInterval", PluginEditor::cutoffIntervalText, 24.0, "P15" }),
    caseName);

TEST (EditorValueTexts, KnobsShowTheirFormattedTexts)
{
    EditorFixture fixture;
    // Sets values through the processor, as a host would, so the texts must follow the parameter
    // and not just the mouse.
    auto set = [&] (const char* id, float value) { setPlain (*fixture.processor, id, value); };
    auto& editor = fixture.openEditor();

    // The pointer stays valid for the test, as the editor is not closed before its end.
    auto* position = findControl<Knob> (editor, "grindPos");
    set ("grindPos", 50.0f);
    EXPECT_EQ (position->getValueText(), "50.00 %");
    EXPECT_EQ (position->getSecondaryText(), "square");
    set ("grindPos", 49.0f);
    // The name changes between 49 and 50, which shows that the second text is refreshed along with
    // the value.
    EXPECT_EQ (position->getSecondaryText(), "fold");

    set ("grindDrop", 12.0f);
    EXPECT_EQ (findControl<Knob> (editor, "grindDrop")->getValueText(), "+12 st");

    set ("tiltPivot", 60.0f);
    EXPECT_EQ (findControl<Knob> (editor, "tiltPivot")->getValueText(), "60 st");
    // The pivot is a MIDI note number, and 60 is middle C, written C4 here.
    EXPECT_EQ (findControl<Knob> (editor, "tiltPivot")->getSecondaryText(), "C4");

    // The cutoff knob keeps its arc from 0 but has no zero snap.
    auto* cutoff = findControl<Knob> (editor, "cutoffSemis");
    EXPECT_TRUE (cutoff->isBipolar());
    // Being bipolar sets where the arc starts and does not bring the snap with it; the two are
    // separate settings, and so is the Alt double-click to zero.
    EXPECT_FALSE (cutoff->slider.snapToZero);
    EXPECT_TRUE (cutoff->slider.zeroOnAltDoubleClick);
    EXPECT_EQ (cutoff->getValueText(), "+24 st");
    EXPECT_EQ (cutoff->getSecondaryText(), "P15");
    // The resonance knob shows the interval of the cutoff, not one of its own: 24 semitones,
    // "P15".
    EXPECT_EQ (findControl<Knob> (editor, "res")->getSecondaryText(), "P15");
}

// Both knobs name the cutoff's interval, so the resonance must be refreshed when another knob's
// parameter moves. On the message thread that has to happen before the call returns, or the two
// would disagree for a moment.
TEST (EditorValueTexts, TheResonanceNamesTheNewCutoffInTheSameStep)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto* cutoff = findControl<Knob> (editor, "cutoffSemis");
    auto* resonance = findControl<Knob> (editor, "res");

    // Moving the cutoff knob as a drag moves it, from 0 to 7.
    cutoff->slider.setValue (0.0, juce::sendNotificationSync);
    // The synchronous notification runs the listeners inside setValue, so the texts can be read at
    // once.
    EXPECT_EQ (cutoff->getValueText(), "+0 st");
    EXPECT_EQ (resonance->getSecondaryText(), "P1");
    cutoff->slider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (cutoff->getValueText(), "+7 st");
    EXPECT_EQ (cutoff->getSecondaryText(), "P5");
    EXPECT_EQ (resonance->getSecondaryText(), "P5");

    // The resonance's own moves keep naming the cutoff.
    resonance->slider.setValue (80.0, juce::sendNotificationSync);
    // A refresh caused by the resonance's own value must still take the interval from the cutoff,
    // 7 semitones, and not from the 80 just set.
    EXPECT_EQ (resonance->getSecondaryText(), "P5");

    // Host automation from the audio thread arrives on the message thread later.
    auto* parameter = fixture.processor->getParameterTree().getParameter ("cutoffSemis");
    // Called from a second thread, as a host does from its audio thread, where the controls must
    // not be touched directly.
    std::thread automation ([parameter] { parameter->setValueNotifyingHost (parameter->convertTo0to1 (-12.0f)); });
    // Joined before the loop runs, so the change is complete and what remains is its delivery to
    // the message thread.
    automation.join();
    // The texts change once the message loop delivers the update, so the test runs the loop until
    // the text appears, and a timeout counts as a failure.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return resonance->getSecondaryText() == "-P8"; }));
    EXPECT_EQ (cutoff->getValueText(), "-12 st");
}

//==============================================================================
// The LFO sync listener.
TEST (EditorLfoSync, ShowsTheDivisionKnobWhenSyncedAndTheRateKnobOtherwise)
{
    // The editor listens to the sync parameter and swaps two knobs lying in one place. The test
    // covers both directions of the swap and the state on opening.
    EditorFixture fixture;
    auto* sync = fixture.processor->getParameterTree().getParameter ("lfoSync");
    auto& editor = fixture.openEditor(); // sync is on by default
    auto* rate = findControl<Knob> (editor, "lfoRate");
    auto* division = findControl<Knob> (editor, "lfoDiv");
    EXPECT_TRUE (division->isVisible());
    EXPECT_FALSE (rate->isVisible());

    sync->setValueNotifyingHost (0.0f);
    // Read without running the message loop: a change made on the message thread must swap the
    // knobs at once.
    EXPECT_TRUE (rate->isVisible());
    EXPECT_FALSE (division->isVisible());
    // Equal bounds keep the layout still while the knobs swap.
    EXPECT_EQ (rate->getBounds(), division->getBounds()) << "one place for both";

    sync->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (division->isVisible());
    EXPECT_FALSE (rate->isVisible());

    // Opened with sync off, the rate knob shows at once.
    sync->setValueNotifyingHost (0.0f);
    // Closing the editor destroys its controls, so the two knob pointers above must not be used
    // any more; the checks below look the knobs up again.
    fixture.closeEditor();
    auto& reopened = fixture.openEditor();
    // No change of sync follows the opening, so the new editor must read the current state itself.
    EXPECT_TRUE (findControl<Knob> (reopened, "lfoRate")->isVisible());
    EXPECT_FALSE (findControl<Knob> (reopened, "lfoDiv")->isVisible());
}

//==============================================================================
TEST (EditorControls, ScreenshotAtDesignSize)
{
    // Writes pictures for a person to look at; the checks cover the size and the saving, not what
    // is drawn.
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    // Stops here when the editor has another size, since the file's name promises the design size
    // at scale 1.0.
    ASSERT_EQ (editor.getWidth(), 1711);
    const auto image = snapshotOf (editor);
    EXPECT_TRUE (saveScreenshot (image, "editor-controls-1.0"));

    // Close-ups of each section at twice the size, to look at the controls' drawing.
    for (const char* name : { "voice", "sub", "grind", "mod", "master" })
    {
        auto* section = findControl (editor, name);
        ASSERT_NE (section, nullptr) << name;
        // The scale of 2 makes the components draw at double resolution, so edges and text stay
        // sharp, where enlarging the first picture would blur them.
        EXPECT_TRUE (saveScreenshot (section->createComponentSnapshot (section->getLocalBounds(), true, 2.0f),
                                     juce::String ("editor-controls-") + name + "-x2"));
    }
}
} // namespace
