// The gate rules: each watched value on either side of its threshold opens or closes its
// controls (dimmed to 32 %, no mouse), without a fade at start-up and with one on screen,
// while the closed controls' parameters keep working.
#include "support/CaseName.h"
#include "support/ControlTestSupport.h"
#include "support/EditorFixture.h"
#include "support/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
using namespace velkhorn::test;
using velkhorn::ui::Knob;
using velkhorn::ui::SegmentedControl;
using velkhorn::ui::ToggleSwitch;

struct GateCase
{
    const char* name;
    const char* watched;
    float closedValue; // at or just below the threshold
    float openValue;   // the parameter's next step above it
    std::vector<const char*> targets;
};

/** Whether a control's gate is open, and whether it looks and acts so: full opacity and
    mouse taken when open, 32 % and no mouse when closed. */
::testing::AssertionResult gateIs (juce::Component& control, bool open)
{
    bool stateOpen = false, takesMouse = true;
    if (auto* knob = dynamic_cast<Knob*> (&control))
    {
        stateOpen = knob->isGateOpen();
        bool children = false;
        // A closed knob turns the mouse off on its inner slider, so the flag is read from there;
        // the second flag, for the slider's children, plays no part in the result.
        knob->slider.getInterceptsMouseClicks (takesMouse, children);
    }
    else if (auto* segmented = dynamic_cast<SegmentedControl*> (&control))
    {
        stateOpen = segmented->isGateOpen();
        takesMouse = stateOpen; // its clicks are ignored while closed
    }
    else if (auto* toggle = dynamic_cast<ToggleSwitch*> (&control))
    {
        stateOpen = toggle->isGateOpen();
        takesMouse = stateOpen;
    }
    else
    {
        return ::testing::AssertionFailure() << control.getName() << " is no gated control";
    }

    const float alpha = control.getAlpha();
    // JUCE keeps a component's opacity in 8 bits, so 0.32 comes back as 82/255, about 0.3216, and
    // the tolerance takes that up. A control in the middle of a fade counts as neither open nor
    // closed and fails both ways.
    const bool looksOpen = std::abs (alpha - 1.0f) < 0.005f;
    const bool looksClosed = std::abs (alpha - 0.32f) < 0.005f;
    if (stateOpen == open && takesMouse == open && (open ? looksOpen : looksClosed))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << control.getName() << ": gate " << (stateOpen ? "open" : "closed")
                                         << ", opacity " << alpha << ", mouse " << (takesMouse ? "taken" : "ignored");
}

class GateRules : public ::testing::TestWithParam<GateCase>
{
protected:
    void set (const char* id, float plainValue) { setPlain (*fixture.processor, id, plainValue); }

    EditorFixture fixture;
};

TEST_P (GateRules, OpenAboveTheThresholdAndCloseAtIt)
{
    const auto& c = GetParam();
    auto& editor = fixture.openEditor();

    // None of these is a target of a rule in the table below, so they must stay open whatever the
    // watched value does.
    std::vector<juce::Component*> others;
    for (const char* id : { "glideTime", "mode", "softClipOn", "cutoffSemis" })
        others.push_back (findControl (editor, id));

    // Both crossings are tried, opening and closing again, whatever the parameter's default. The
    // editor is not on screen, so the opacity has to be final right after the value is set, with
    // no fade to wait for.
    for (const bool open : { false, true, false })
    {
        set (c.watched, open ? c.openValue : c.closedValue);
        for (const char* id : c.targets)
        {
            auto* control = findControl (editor, id);
            ASSERT_NE (control, nullptr) << id;
            EXPECT_TRUE (gateIs (*control, open)) << c.watched << " at " << (open ? c.openValue : c.closedValue);
        }
        for (auto* other : others)
            EXPECT_TRUE (gateIs (*other, true)) << "untouched by " << c.watched;
    }
}

// Most rules close at 0, but the voice count closes at 1 and the sub level at -60. The open values
// lie close by, such as 0.01 for grindDrop and -59.9 for subLevel, so a gate that opened later
// than the first step would fail.
INSTANTIATE_TEST_SUITE_P (
    Rules, GateRules,
    ::testing::Values (GateCase { "unison", "uniVoices", 1.0f, 2.0f, { "uniDetune", "uniSpread" } },
                       GateCase { "drop", "grindDrop", 0.0f, 0.01f, { "grindDropMs" } },
                       GateCase { "shaper", "shapeMix", 0.0f, 0.1f, { "shapeFlavor", "shapeDrive", "shapeBias" } },
                       GateCase { "chorus", "chorusOn", 0.0f, 1.0f,
                                  { "chorusRate", "chorusDepth", "chorusMix", "chorusStereo" } },
                       GateCase { "widener", "haasMs", 0.0f, 0.01f, { "haasLevel" } },
                       GateCase { "cleanup", "cleanupMode", 0.0f, 1.0f, { "cleanupHz" } },
                       GateCase { "sub", "subLevel", -60.0f, -59.9f, { "subWave", "subOct", "subDrive", "subRelOfs" } }),
    caseName);

class GateRuleEffects : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& parameter (const char* id)
    {
        // getParameter returns null for an unknown ID, so the ID must name an existing parameter.
        return *fixture.processor->getParameterTree().getParameter (id);
    }

    void set (const char* id, float plainValue) { setPlain (*fixture.processor, id, plainValue); }

    EditorFixture fixture;
};

TEST_F (GateRuleEffects, ClosedControlsKeepTheirParametersWorkingAndShowThem)
{
    auto& editor = fixture.openEditor();
    // The gates are closed first, with the editor already open, so the values set below reach
    // controls that are dimmed by then.
    set ("subLevel", -60.0f);
    set ("chorusOn", 0.0f);

    // A preset or the host sets the closed controls' parameters: they change, and the
    // dimmed controls show it.
    set ("subDrive", 42.0f);
    set ("subWave", 1.0f);
    set ("chorusStereo", 1.0f);
    // The raw value is in the parameter's own units and not in 0 to 1, so it can be compared with
    // 42 directly.
    EXPECT_FLOAT_EQ (fixture.processor->getParameterTree().getRawParameterValue ("subDrive")->load(), 42.0f);
    EXPECT_EQ (findControl<Knob> (editor, "subDrive")->getValueText(), "42.0 %");
    EXPECT_EQ (findControl<SegmentedControl> (editor, "subWave")->getSelected(), 1);
    EXPECT_TRUE (findControl<ToggleSwitch> (editor, "chorusStereo")->isOn());
    // Setting the closed controls' own parameters has not opened their gates, which follow
    // subLevel and chorusOn.
    EXPECT_TRUE (gateIs (*findControl (editor, "subDrive"), false));
    EXPECT_TRUE (gateIs (*findControl (editor, "chorusStereo"), false));
}

TEST_F (GateRuleEffects, ApplyAtOnceWhenTheEditorOpensAndFadeTheKnobsOnScreen)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    // Chorus off by default: its controls open dimmed, with no fade running.
    auto& editor = fixture.openEditor();
    auto* rate = findControl<Knob> (editor, "chorusRate");
    auto* stereo = findControl<ToggleSwitch> (editor, "chorusStereo");
    EXPECT_TRUE (gateIs (*rate, false));
    EXPECT_FALSE (rate->isTimerRunning());
    EXPECT_TRUE (gateIs (*stereo, false));

    editor.addToDesktop (0);
    editor.setVisible (true);
    // The fades below depend on the knob being on screen; otherwise the opacity would jump to its
    // end value and the timer checks would fail.
    ASSERT_TRUE (rate->isShowing());

    set ("chorusOn", 1.0f);
    // The gate's state changes at once; it is the opacity that follows by timer.
    EXPECT_TRUE (rate->isGateOpen());
    EXPECT_TRUE (rate->isTimerRunning()) << "the knob fades up";
    // Timer callbacks arrive through the message loop, which the test has not run since it set the
    // value, so the opacity is still near 0.32.
    EXPECT_LT (rate->getAlpha(), 0.5f);
    EXPECT_TRUE (gateIs (*stereo, true)) << "the switch is at full opacity at once";

    // The fade moves on while the message loop runs, and the wait ends as soon as the knob's timer
    // stops, so the opacity checked next is the final one.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! rate->isTimerRunning(); }, 2000));
    EXPECT_TRUE (gateIs (*rate, true));
    for (const char* id : { "chorusDepth", "chorusMix" })
        EXPECT_TRUE (gateIs (*findControl (editor, id), true)) << id;

    // And down again.
    set ("chorusOn", 0.0f);
    EXPECT_TRUE (rate->isTimerRunning());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! rate->isTimerRunning(); }, 2000));
    EXPECT_TRUE (gateIs (*rate, false));
    editor.removeFromDesktop();
}

TEST_F (GateRuleEffects, FollowHostAutomationFromAnotherThread)
{
    auto& editor = fixture.openEditor();
    auto* detune = findControl<Knob> (editor, "uniDetune");
    EXPECT_TRUE (gateIs (*detune, false)); // one voice by default

    auto& voices = parameter ("uniVoices");
    // setValueNotifyingHost takes a normalised value, so the 4 voices are converted to the range 0
    // to 1 first.
    std::thread automation ([&voices] { voices.setValueNotifyingHost (voices.convertTo0to1 (4.0f)); });
    automation.join();
    // The join ends the thread's work, but the editor acts on a change from another thread by way
    // of the message loop, so the test runs the loop until the gate opens and does not check at
    // once.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return detune->isGateOpen(); }));
    EXPECT_TRUE (gateIs (*detune, true));
}
} // namespace
