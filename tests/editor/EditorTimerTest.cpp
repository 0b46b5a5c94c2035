// The editor's 33 ms tick: the held note in the VOICE subtitle, what an editor shows of
// analysis published before it opened, and which sections a tick repaints.
#include "support/EditorFixture.h"
#include "support/Parameters.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace
{
using namespace velkhorn::test;

struct NoteCase
{
    const char* name;
    int note;
    const char* text;
};

class HeldNoteText : public ::testing::TestWithParam<NoteCase>
{
};

TEST_P (HeldNoteText, NamesTheNoteAndItsFrequency)
{
    EXPECT_EQ (PluginEditor::heldNoteText (GetParam().note), juce::String::fromUTF8 (GetParam().text));
}

// The bytes \xc2\xb7 are a middle dot in UTF-8, which is why the test reads the texts with
// fromUTF8. The frequencies follow equal temperament from A4: note 43 gives 440 x 2^((43 - 69) /
// 12) = 97.999, still below 100 and so shown with two decimals as 98.00.
INSTANTIATE_TEST_SUITE_P (
    Notes, HeldNoteText,
    ::testing::Values (NoteCase { "a4", 69, "A4 \xc2\xb7 440.0 Hz" },
                       // Two decimals below 100 Hz.
                       NoteCase { "e1", 28, "E1 \xc2\xb7 41.20 Hz" },
                       NoteCase { "c2", 36, "C2 \xc2\xb7 65.41 Hz" },
                       NoteCase { "g2JustBelow100Hz", 43, "G2 \xc2\xb7 98.00 Hz" },
                       NoteCase { "a2", 45, "A2 \xc2\xb7 110.0 Hz" },
                       NoteCase { "lowest", 0, "C-1 \xc2\xb7 8.18 Hz" },
                       NoteCase { "highest", 127, "G9 \xc2\xb7 12543.9 Hz" },
                       NoteCase { "none", -1, "no note" }),
    caseName);

/** An editor whose timer the test runs by hand, one tick at a time. */
class EditorTimer : public ::testing::Test
{
protected:
    void SetUp() override { open(); }

    void open()
    {
        editor = &fixture.openEditor();
        // From here on tick() alone runs the callback, so a test decides what is published between
        // two ticks.
        editor->stopTimer();
        voice = dynamic_cast<PluginEditor::Section*> (findNamed (*editor, "voice"));
        ASSERT_NE (voice, nullptr);
    }

    // Called through juce::Timer, where timerCallback is public, so it works whatever access the
    // editor gives its override.
    void tick() { static_cast<juce::Timer&> (*editor).timerCallback(); }

    void publishNote (int note)
    {
        MeterSnapshot snapshot;
        snapshot.heldNote = note;
        fixture.processor->getMeterFeed().publish (snapshot);
    }

    EditorFixture fixture;
    // This and the section pointer below lead into the open editor and own nothing, so after
    // closeEditor() they must not be used until open() has set them again.
    PluginEditor* editor = nullptr;
    PluginEditor::Section* voice = nullptr;
};

TEST_F (EditorTimer, VoiceSubtitleFollowsTheHeldNote)
{
    EXPECT_EQ (voice->subtitle, "no note");
    tick();
    EXPECT_EQ (voice->subtitle, "no note");

    // 28 comes twice for a tick with an unchanged note, and -1 stands between two notes so that
    // the subtitle is seen to go back to "no note" and on again.
    for (const int note : { 69, 28, 28, -1, 36 })
    {
        publishNote (note);
        tick();
        EXPECT_EQ (voice->subtitle, PluginEditor::heldNoteText (note));
    }

    // A note that starts and ends between two ticks never shows.
    publishNote (50);
    publishNote (-1);
    tick();
    EXPECT_EQ (voice->subtitle, "no note");
}

TEST_F (EditorTimer, AReopenedEditorShowsNoNoteFromBeforeItOpened)
{
    publishNote (69);
    tick();
    ASSERT_EQ (voice->subtitle, PluginEditor::heldNoteText (69));

    fixture.closeEditor();
    open();
    tick();
    EXPECT_EQ (voice->subtitle, "no note");

    // Equal in value to the note from before, yet published after the editor opened, so this one
    // has to show.
    publishNote (69);
    tick();
    EXPECT_EQ (voice->subtitle, PluginEditor::heldNoteText (69));
}

TEST_F (EditorTimer, ModulationRingsFollowTheLiveModulationOfTheirKnobs)
{
    auto& processor = *fixture.processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    // The mod wheel at full, each destination by its own depth.
    setPlain (processor, "wheelToPos", 50.0f);
    setPlain (processor, "wheelToCut", 24.0f);
    setPlain (processor, "wheelToRes", -40.0f);
    setPlain (processor, "wheelToDrv", 80.0f);
    // 40 blocks of 512 samples are about 0.43 s at 48 kHz. The wheel and the note come at the
    // start of the first block, so the modulation has that time to settle before it is read.
    auto play = [&processor] (int wheel)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
        for (int block = 0; block < 40; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, wheel), 0);
                midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
            }
            processor.processBlock (buffer, midi);
        }
    };

    // The order must match that of the live modulation values, since the knob of knobIds[i] is
    // compared with live[i].
    const char* const knobIds[] { "grindPos", "cutoffSemis", "res", "shapeDrive" };
    auto knob = [this] (const char* id) { return dynamic_cast<velkhorn::ui::Knob*> (findNamed (*editor, id)); };
    for (const auto* id : knobIds)
        ASSERT_NE (knob (id), nullptr) << id;

    play (127);
    const auto& live = processor.getLiveModulation();
    // Values clearly off zero keep the comparison after the tick from passing with rings that were
    // never set. The abs is needed because wheelToRes has a negative depth.
    for (size_t i = 0; i < 4; ++i)
        ASSERT_GT (std::abs (live[i].load()), 0.05f) << knobIds[i];

    tick();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (knob (knobIds[i])->getModulation(), live[i].load()) << knobIds[i];

    // Back to rest: every ring goes.
    play (0);
    tick();
    for (const auto* id : knobIds)
        EXPECT_EQ (knob (id)->getModulation(), 0.0f) << id;
    processor.releaseResources();
}

/** Counts the paints of a section by wrapping its underlay. */
void countPaints (PluginEditor::Section& section, int& count)
{
    // The earlier underlay is copied and called after the counting, so the section still draws the
    // same. The counter is held by reference and has to outlive the section's painting.
    auto original = section.underlay;
    section.underlay = [original, &count] (juce::Graphics& g)
    {
        ++count;
        if (original)
            original (g);
    };
}

TEST (EditorTimerOnScreen, RepaintsTheVoiceSectionOnlyWhenTheNoteChangesAndNothingWhileAllIsQuiet)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display";

    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto* voice = dynamic_cast<PluginEditor::Section*> (findNamed (editor, "voice"));
    auto* sub = dynamic_cast<PluginEditor::Section*> (findNamed (editor, "sub"));
    auto* grind = dynamic_cast<PluginEditor::Section*> (findNamed (editor, "grind"));
    ASSERT_TRUE (voice != nullptr && sub != nullptr && grind != nullptr);

    editor.addToDesktop (0);
    editor.setVisible (true);
    runMessageLoopFor (300);

    int voicePaints = 0, subPaints = 0, grindPaints = 0;
    countPaints (*voice, voicePaints);
    countPaints (*sub, subPaints);
    countPaints (*grind, grindPaints);

    // Silent scopes, empty glows, no note: the ticks repaint none of the sections.
    runMessageLoopFor (400);
    // 400 ms hold about twelve ticks of 33 ms, so a section that repainted on each of them would
    // show up here.
    EXPECT_EQ (voicePaints, 0);
    EXPECT_EQ (subPaints, 0);
    EXPECT_EQ (grindPaints, 0);

    MeterSnapshot snapshot;
    snapshot.heldNote = 69;
    fixture.processor->getMeterFeed().publish (snapshot);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return voicePaints > 0; }));
    EXPECT_EQ (voice->subtitle, PluginEditor::heldNoteText (69));

    // The same note on later ticks: no more repaints.
    runMessageLoopFor (100);
    // Reset after a pause, so that the repaint for the new note is not counted. The other two
    // counters are not reset and so also cover the tick at which the note changed.
    voicePaints = 0;
    runMessageLoopFor (300);
    EXPECT_EQ (voicePaints, 0);
    EXPECT_EQ (subPaints, 0);
    EXPECT_EQ (grindPaints, 0);
}
} // namespace
