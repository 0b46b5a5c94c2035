// The preset bar itself: where a click lands, the arrows with their wrap-around, the name
// it shows after whatever changed the preset, the host's program notice, and its paint.
#include "PresetBarFixture.h"

#include "ui/Palette.h"

#include <functional>

namespace
{
using namespace velkhorn::test;
using velkhorn::ui::PresetNavigator;
namespace palette = velkhorn::ui::Palette;

// ---- Clicks ------------------------------------------------------------------------------------

enum class Reaction
{
    previous,
    next,
    menu
};

// The position is in the bar's own coordinates, where the previous arrow ends at x = 34 and the
// next arrow begins at x = 334.
struct HitCase
{
    const char* name;
    float x, y;
    juce::ModifierKeys buttons;
    Reaction reaction;
};

class PresetBarHit : public PresetBarTest, public ::testing::WithParamInterface<HitCase>
{
};

TEST_P (PresetBarHit, ClickLandsInItsZone)
{
    const auto& c = GetParam();
    {
        const juce::ScopedLock lock (processor->getPresetLock());
        // Entry 4 has neighbours on both sides, so neither arrow wraps and the resulting index
        // tells the three reactions apart: 3, 5, or still 4 for the menu.
        ASSERT_TRUE (store().load (4));
    }

    clickAt ({ c.x, c.y }, c.buttons);

    // The menu's window, even if it has closed itself again at once (the program may not
    // hold the keyboard focus while other test processes share the display).
    const bool menuOpened = newestMenuWindow (true) != nullptr;
    // Checked for the arrows too: a click on one of them must not open the menu besides stepping.
    EXPECT_EQ (menuOpened, c.reaction == Reaction::menu);
    const int expected = c.reaction == Reaction::previous ? 3 : c.reaction == Reaction::next ? 5 : 4;
    EXPECT_EQ (currentIndex(), expected);
}

// The edges are tested in pairs: 33.9 still belongs to the arrow and 34.0 to the name, 333.9 to
// the name and 334.0 to the next arrow. The last two rows show that the right and middle buttons
// act as the left one does.
INSTANTIATE_TEST_SUITE_P (Table, PresetBarHit, ::testing::Values (
    HitCase { "previous_left_edge", 0.0f, 0.0f, juce::ModifierKeys::leftButtonModifier, Reaction::previous },
    HitCase { "previous_right_edge", 33.9f, 17.0f, juce::ModifierKeys::leftButtonModifier, Reaction::previous },
    HitCase { "name_left_edge", 34.0f, 17.0f, juce::ModifierKeys::leftButtonModifier, Reaction::menu },
    // The desktop finds the component under a whole-pixel position, so 33.4 is the lowest row.
    HitCase { "name_right_edge", 333.9f, 33.4f, juce::ModifierKeys::leftButtonModifier, Reaction::menu },
    HitCase { "next_left_edge", 334.0f, 17.0f, juce::ModifierKeys::leftButtonModifier, Reaction::next },
    HitCase { "next_bottom_right", 367.4f, 33.4f, juce::ModifierKeys::leftButtonModifier, Reaction::next },
    HitCase { "right_button_on_previous", 10.0f, 17.0f, juce::ModifierKeys::rightButtonModifier, Reaction::previous },
    HitCase { "middle_button_on_name", 200.0f, 17.0f, juce::ModifierKeys::middleButtonModifier, Reaction::menu }),
    velkhorn::test::caseName);

// ---- Arrows ------------------------------------------------------------------------------------

struct StepCase
{
    const char* name;
    bool withUserPresets;   // two of them, after the bank
    // The last index depends on the bank and on the files written, so the table uses 99 and the
    // test puts the real index in its place.
    int start;              // -1: no current preset; 99: the last entry
    int direction;
    int expected;           // 99: the last entry
};

class PresetBarStep : public PresetBarTest, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P (PresetBarStep, WrapsAroundTheWholeList)
{
    const auto& c = GetParam();
    if (c.withUserPresets)
    {
        writePreset ("Alpha.velkhorn", "Alpha", 10.0f);
        // Filed in a folder, so the wrap is tried on a list that runs on past the top-level user
        // presets.
        writePreset ("Bass/Beta.velkhorn", "Beta", 20.0f);
    }
    int last = 0;
    {
        const juce::ScopedLock lock (processor->getPresetLock());
        // The index of the last entry: 33 with the bank alone, 35 with the two user presets. The
        // rescan is needed first, for the files were written behind the store's back.
        last = (int) store().rescan().size() - 1;
        if (c.start >= 0)
            ASSERT_TRUE (store().load (c.start == 99 ? last : c.start));
        else
            store().setCurrentIndex (-1);
    }

    // The lock's scope has ended, so the click is handled without the test holding the preset
    // lock.
    if (c.direction < 0)
        clickPrevious();
    else
        clickNext();

    EXPECT_EQ (currentIndex(), c.expected == 99 ? last : c.expected);
}

// With 36 entries, one back from 0 gives 35 and one on from 35 gives 0. Having no current preset
// steps as if from entry 0: next gives 1 and previous gives the last.
INSTANTIATE_TEST_SUITE_P (Table, PresetBarStep, ::testing::Values (
    StepCase { "previous_from_init_goes_to_the_last_user_preset", true, 0, -1, 99 },
    StepCase { "next_from_the_last_user_preset_goes_to_init", true, 99, +1, 0 },
    StepCase { "previous_from_init_without_user_presets_goes_to_the_last_factory_preset", false, 0, -1, 33 },
    StepCase { "next_into_the_user_presets", true, 33, +1, 34 },
    StepCase { "next_with_no_current_preset_goes_to_entry_1", true, -1, +1, 1 },
    StepCase { "previous_with_no_current_preset_goes_to_the_last_entry", true, -1, -1, 99 }),
    velkhorn::test::caseName);

TEST_F (PresetBarTest, StepActsOnTheListAsItIsAtTheClick)
{
    const auto beta = writePreset ("Beta.velkhorn", "Beta", 20.0f);
    writePreset ("Delta.velkhorn", "Delta", 40.0f);
    {
        const juce::ScopedLock lock (processor->getPresetLock());
        store().rescan();
        // Entry 33 is the last of the bank, so the next step goes to the first user preset, which
        // is Beta at this moment.
        ASSERT_TRUE (store().load (33));
    }
    // Another instance files a preset that sorts first; the next entry is now that one.
    otherInstance();
    // Index 34 is now Alpha rather than Beta. The knocks differ, 10 against 20, so the checks tell
    // which file was really loaded.
    writePreset ("Alpha.velkhorn", "Alpha", 10.0f);
    clickNext();
    EXPECT_EQ (currentDisplayName(), "Alpha");
    EXPECT_FLOAT_EQ (plain ("knock"), 10.0f);

    // The current preset's file is gone: there is no current preset, and next starts over
    // at entry 1 rather than taking whatever entry moved to the old index.
    clickNext();
    ASSERT_EQ (currentDisplayName(), "Beta");
    // Alpha, Beta and Delta stood at 34, 35 and 36. With Beta's file gone Delta moves to 35, so
    // stepping on from the old index would stay among the user presets or wrap, not give 1.
    ASSERT_TRUE (beta.deleteFile());
    clickNext();
    EXPECT_EQ (currentIndex(), 1);
}

// ---- The name ----------------------------------------------------------------------------------

class PresetBarName;

// The change takes the fixture by reference, and the fixture in turn is parameterised by this
// struct; hence the forward declaration above.
struct NameCase
{
    const char* name;
    // Run inside the test's body, when the fixture is set up; the table itself is built before any
    // fixture exists.
    std::function<void (PresetBarName&)> change;
    // Factory names are read from the bank when the test runs, so a row cannot hold this one as a
    // literal.
    const char* shown;   // null: the name of factory preset 5
};

class PresetBarName : public PresetBarTest, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P (PresetBarName, FollowsTheStoreWithinOnePoll)
{
    const auto& c = GetParam();
    // A knock of 25 is what the saved preset holds. The cases below measure against it: 25 shows
    // the plain name, 50 or 70 the name with its mark.
    writePreset ("Bass/Deep.velkhorn", "Deep", 25.0f);
    c.change (*this);
    const juce::String expected = c.shown != nullptr ? juce::String (c.shown) : velkhorn::parameters::factoryPresets()[5].name;
    EXPECT_TRUE (showsAfterPoll (expected));
}

/** The state blob of another instance with Bass/Deep current, its knock at that value. */
void restoreDeepFromAnotherInstance (PresetBarName& t, float knock)
{
    // The blob is made by a second processor, so the one under test learns of the preset through
    // its saved state alone.
    auto& source = t.otherInstance();
    {
        const juce::ScopedLock lock (source.getPresetLock());
        source.getPresetStore().rescan();
        // An assertion that fails here leaves this helper, not the test that called it.
        ASSERT_TRUE (source.getPresetStore().loadFile (source.getPresetStore().userFolder.getChildFile ("Bass/Deep.velkhorn")));
    }
    auto* knockParameter = source.getParameterTree().getParameter ("knock");
    // The parameter takes a value from 0 to 1, so the plain knock is converted first. It is set
    // after the load, which would otherwise put the preset's own 25 back.
    knockParameter->setValueNotifyingHost (knockParameter->convertTo0to1 (knock));
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    t.processor->setStateInformation (blob.getData(), (int) blob.getSize());
}

juce::File deepFile (PresetBarName& t)
{
    // Asked of the store at the time of the call, since the folder belongs to the running fixture
    // and is not known when the table is built.
    return t.store().userFolder.getChildFile ("Bass/Deep.velkhorn");
}

// The lambdas capture nothing and get all they need from the fixture passed in. Each row starts
// with Deep already on disk but Init still current.
INSTANTIATE_TEST_SUITE_P (Table, PresetBarName, ::testing::Values (
    NameCase { "init_at_start", [] (PresetBarName&) {}, "Init" },
    NameCase { "host_program_change", [] (PresetBarName& t) { t.processor->setCurrentProgram (5); },
               nullptr },
    NameCase { "host_program_change_to_an_author_preset", [] (PresetBarName& t) { t.processor->setCurrentProgram (33); },
               "SubWa" },
    NameCase { "state_restore_with_a_user_preset", [] (PresetBarName& t) { restoreDeepFromAnotherInstance (t, 25.0f); },
               "Deep" },
    NameCase { "state_restore_with_an_edited_user_preset",
               [] (PresetBarName& t) { restoreDeepFromAnotherInstance (t, 70.0f); }, "Deep *" },
    NameCase { "user_preset_in_a_folder_shows_its_name_alone", [] (PresetBarName& t) { t.makeCurrent (deepFile (t)); },
               "Deep" },
    NameCase { "edit_marks_it_modified",
               [] (PresetBarName& t)
               {
                   // Loading comes first: it sets the knock to 25, so an edit made before it would
                   // be overwritten.
                   t.makeCurrent (deepFile (t));
                   t.setPlain ("knock", 50.0f);
               },
               "Deep *" },
    NameCase { "edit_set_back_clears_the_mark",
               [] (PresetBarName& t)
               {
                   t.makeCurrent (deepFile (t));
                   t.setPlain ("knock", 50.0f);
                   // The bar polls from a timer, which needs the message loop. Without this pause
                   // the edit would be undone before the bar could see it, and the clearing of the
                   // mark would go untested.
                   velkhorn::test::runMessageLoopFor (200);
                   t.setPlain ("knock", 25.0f);
               },
               "Deep" },
    NameCase { "current_preset_gone_shows_unsaved_without_mark",
               [] (PresetBarName& t)
               {
                   t.makeCurrent (deepFile (t));
                   // This edit would put a mark after the name of a current preset; with none
                   // current there is nothing to differ from, so none is expected.
                   t.setPlain ("knock", 50.0f);
                   // Taken only now, so it covers the change of index and not the load or the edit
                   // before it.
                   const juce::ScopedLock lock (t.processor->getPresetLock());
                   t.store().setCurrentIndex (-1);
               },
               "(unsaved)" }),
    velkhorn::test::caseName);

TEST_F (PresetBarTest, NewEditorShowsTheCurrentPresetAtOnceAndItsMarkAfterThePoll)
{
    const auto deep = writePreset ("Bass/Deep.velkhorn", "Deep", 25.0f);
    // Closed before the preset changes, so the new editor has to get the name from the store and
    // not from anything it saw happen.
    closeEditor();
    makeCurrent (deep);
    setPlain ("knock", 60.0f);

    openEditor();
    // Read before the test runs the message loop again: the name is there from the start, while
    // the mark for 60 against the saved 25 is left to the poll.
    EXPECT_EQ (navigator->getShownText(), "Deep");
    EXPECT_TRUE (navigator->isTimerRunning());
    EXPECT_EQ (navigator->getTimerInterval(), PresetNavigator::pollIntervalMs);
    // The width is the two arrows of 34 and the name field of 300, 368 in all.
    EXPECT_EQ (navigator->getBounds(), juce::Rectangle<int> (671, 11, 368, 34));
    EXPECT_TRUE (showsAfterPoll ("Deep *"));
}

// ---- The host ----------------------------------------------------------------------------------

TEST_F (PresetBarTest, TellsTheHostOnceForEveryPresetItLoads)
{
    writePreset ("Alpha.velkhorn", "Alpha", 10.0f);
    {
        const juce::ScopedLock lock (processor->getPresetLock());
        store().rescan();
        ASSERT_TRUE (store().load (4));
    }
    ProgramChangeCounter host;
    processor->addListener (&host);

    clickNext();
    EXPECT_EQ (currentIndex(), 5);
    EXPECT_EQ (host.programChanges, 1);
    // A host that asks after the notice learns the program now shown.
    EXPECT_EQ (processor->getCurrentProgram(), 5);

    // A user preset stands as the last host program; its load is told once too.
    {
        const juce::ScopedLock lock (processor->getPresetLock());
        // The last bank entry, so the click below steps on to Alpha at index 34.
        ASSERT_TRUE (store().load (33));
    }
    // Cleared after the load above, so that only what the click causes is counted.
    host.programChanges = 0;
    clickNext();
    EXPECT_EQ (currentDisplayName(), "Alpha");
    EXPECT_EQ (host.programChanges, 1);

    // The poll never tells the host anything, whatever changed.
    host.programChanges = 0;
    processor->setCurrentProgram (7);
    // The program change may itself cause a notice, so the count right after it is the baseline;
    // only what the poll adds would fail the check.
    const int toldByTheProgramChange = host.programChanges;
    EXPECT_TRUE (showsAfterPoll (velkhorn::parameters::factoryPresets()[7].name));
    EXPECT_EQ (host.programChanges, toldByTheProgramChange);

    processor->removeListener (&host);
}

// ---- Paint -------------------------------------------------------------------------------------

/** The brightest pixel of a column range, over the bar's height. */
float brightestIn (const juce::Image& image, int fromX, int toX)
{
    // Brightness runs from 0 to 1, and toX is excluded. The two rows at the top and at the bottom
    // are skipped, because the outline at y = 0 and 33 would otherwise count as ink.
    float brightest = 0.0f;
    for (int x = fromX; x < toX; ++x)
        for (int y = 2; y < image.getHeight() - 2; ++y)
            brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
    return brightest;
}

TEST_F (PresetBarTest, PaintsTheBarInItsColours)
{
    const auto image = snapshotOf (*navigator);
    // The probes below use fixed pixel positions, so a bar of another size must stop the test
    // here.
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 368, 34));
    EXPECT_TRUE (saveScreenshot (image, "preset-navigator"));

    struct Probe
    {
        const char* what;
        int x, y;
        juce::Colour colour;
    };
    // The separators sit on the first column of the name field and of the next arrow, x = 34 and
    // 334. The triangle is probed at mid-height and again seven rows lower, where the background
    // must show already.
    const Probe probes[] {
        { "background", 200, 4, palette::controlBackground },  { "top outline", 184, 0, palette::navigatorLine },
        { "bottom outline", 184, 33, palette::navigatorLine }, { "left separator", 34, 17, palette::navigatorLine },
        { "right separator", 334, 17, palette::navigatorLine }, { "menu triangle", 317, 17, palette::arrow },
        { "under the triangle", 317, 24, palette::controlBackground },
    };
    for (const auto& probe : probes)
        EXPECT_TRUE (pixelIs (image, probe.x, probe.y, probe.colour, 1)) << probe.what;

    // The arrows in their grey, the name in near-white from x = 48.
    EXPECT_GT (brightestIn (image, 8, 26), palette::controlBackground.getBrightness() + 0.2f);
    // The upper bound keeps the arrows from being painted as bright as the name.
    EXPECT_LT (brightestIn (image, 8, 26), palette::arrow.getBrightness() + 0.05f);
    EXPECT_GT (brightestIn (image, 342, 360), palette::controlBackground.getBrightness() + 0.2f);
    EXPECT_GT (brightestIn (image, 48, 80), 0.8f);
    // The columns between the left separator and the text must stay empty.
    EXPECT_LT (brightestIn (image, 36, 47), palette::controlBackground.getBrightness() + 0.02f);

    // The header around it, as the editor paints it.
    const auto header = snapshotOf (*editor).getClippedImage ({ 560, 0, 590, 56 });
    // The cut starts at x = 560, so the bar at 671 lies 111 pixels into it. The picture is for the
    // eye; its colours are not compared.
    EXPECT_TRUE (saveScreenshot (header, "preset-navigator-in-header"));
}

TEST_F (PresetBarTest, LongNameEndsInAnEllipsisBeforeTheTriangle)
{
    const juce::String longName ("A preset name sixty-four characters long runs past the bar's end");
    ASSERT_EQ (longName.length(), 64);
    makeCurrent (writePreset ("Long.velkhorn", longName, 10.0f));
    // The edit adds " *", so the text grows to 66 characters. The shown text is expected whole, as
    // the shortening happens only in the painting.
    setPlain ("knock", 90.0f);
    ASSERT_TRUE (showsAfterPoll (longName + " *"));

    const auto image = snapshotOf (*navigator);
    EXPECT_TRUE (saveScreenshot (image, "preset-navigator-long-name"));
    // The text box ends at x = 306: there must be ink just before that, and none in the six
    // columns after it, which keep the name clear of the triangle.
    EXPECT_GT (brightestIn (image, 290, 306), 0.5f) << "the text runs up to its box's end";
    EXPECT_LT (brightestIn (image, 306, 312), palette::controlBackground.getBrightness() + 0.02f);
}

TEST_F (PresetBarTest, NoCurrentPresetShowsUnsaved)
{
    {
        const juce::ScopedLock lock (processor->getPresetLock());
        store().setCurrentIndex (-1);
    }
    // The index was changed in the store directly, so the bar is given a poll to notice it.
    ASSERT_TRUE (showsAfterPoll ("(unsaved)"));
    EXPECT_TRUE (saveScreenshot (snapshotOf (*navigator), "preset-navigator-unsaved"));
}
} // namespace
