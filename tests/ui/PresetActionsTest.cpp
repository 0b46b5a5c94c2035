// The preset menu's commands end to end, from the click on the bar to the files in the data
// folder: Save, Save As with its prompt and replace question, Delete, Import, Export and
// the presets folder. Each runs against its own temporary folder, also while another
// instance changes the folder, a file vanishes or the disk is full, and each ends with
// every other preset file as it was.
#include "PresetBarFixture.h"

#include "support/FileFaults.h"

#include <functional>

namespace
{
using namespace velkhorn::test;

// One character, U+2026, not three full stops. The menu items are looked up by these exact texts.
const juce::String ellipsis = juce::String::charToString (0x2026);
const juce::String saveAs = "Save As" + ellipsis;
const juce::String deleteCommand = "Delete" + ellipsis;
const juce::String importCommand = "Import" + ellipsis;
const juce::String exportCommand = "Export" + ellipsis;

const juce::String couldNotSave = "Could not save the preset.";
const juce::String notAPreset = "That file is not a Velkhorn preset.";

// A file that cannot be read gives an empty string, so a comparison with expected content fails
// rather than crashes.
juce::String textIn (const juce::File& file)
{
    return file.loadFileAsString();
}

// Looks for the attribute text itself, with one decimal: 44.0f becomes id="knock" value="44.0".
// The closing quote is part of the match, so a stored 44.05 does not count as 44.0.
bool holdsKnock (const juce::File& file, float knock)
{
    return textIn (file).contains ("id=\"knock\" value=\"" + juce::String (knock, 1) + "\"");
}

/** The name prompt's text field. */
juce::TextEditor* nameField()
{
    // Null both when no alert appears and when the alert has no field called "name", so a question
    // box cannot pass for the name prompt.
    auto* alert = PresetBarTest::waitForAlert();
    return alert != nullptr ? alert->getTextEditor ("name") : nullptr;
}

/** Types into the name prompt and presses OK. */
::testing::AssertionResult typeName (const juce::String& text)
{
    // Reports a missing prompt as a failure the caller can assert on. setText replaces a suggested
    // name instead of adding to it.
    auto* field = nameField();
    if (field == nullptr)
        return ::testing::AssertionFailure() << "no name prompt";
    field->setText (text);
    return PresetBarTest::pressButton ("OK");
}

// Reads the front alert once and checks its four parts with EXPECT, so one run reports each part
// that differs. The buttons are compared in order.
void expectAlert (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                  juce::MessageBoxIconType icon)
{
    const auto shown = PresetBarTest::frontAlertText();
    EXPECT_EQ (shown.title, title);
    EXPECT_EQ (shown.message, message);
    EXPECT_EQ (shown.buttons, buttons);
    EXPECT_EQ (shown.icon, icon);
}

// Save, import and export failures share this box and differ only in the message.
void expectFailure (const juce::String& message)
{
    expectAlert ("Velkhorn", message, { "OK" }, juce::MessageBoxIconType::WarningIcon);
}

// The name is what the command puts in quotes: Save As and Import give the preset's name without
// its folder ("Deep"), Export gives the file's name with its extension ("Patch.velkhorn").
void expectReplaceQuestion (const juce::String& name)
{
    expectAlert ("Replace preset", "\"" + name + "\" already exists. Replace it?", { "Replace", "Cancel" },
                 juce::MessageBoxIconType::QuestionIcon);
}

class PresetActions : public PresetBarTest
{
protected:
    /** Bass/Deep (knock 25) current and edited to knock 44, beside a few other presets. */
    void startFromAnEditedUserPreset()
    {
        // Keep and Saw are bystanders, one at the top and one in another folder, for the
        // comparisons of the whole folder to watch.
        writePreset ("Keep.velkhorn", "Keep", 12.0f);
        writePreset ("Lead/Saw.velkhorn", "Saw", 36.0f);
        deep = writePreset ("Bass/Deep.velkhorn", "Deep", 25.0f);
        makeCurrent (deep);
        // The file holds 25 and the live parameter 44, so a test can tell from the file alone
        // whether a save took place.
        setPlain ("knock", 44.0f);
        ASSERT_TRUE (showsAfterPoll ("Deep *"));
    }

    /** Chooses Import or Export and, in its file chooser, that file. */
    ::testing::AssertionResult importFrom (const juce::File& file)
    {
        // If the menu item cannot be chosen, that failure is handed back and the chooser is not
        // waited for.
        auto chosen = choose (importCommand);
        return chosen ? chooseInChooser (file, "Open") : chosen;
    }

    ::testing::AssertionResult exportTo (const juce::File& file)
    {
        auto chosen = choose (exportCommand);
        return chosen ? chooseInChooser (file, "Save") : chosen;
    }

    // Set by startFromAnEditedUserPreset; a default File until then.
    juce::File deep;
    // Only paths: the fixtures that need these two folders create them in their SetUp. They are
    // built from home, a base class member, which is constructed before them.
    juce::File downloads = home.getFolder().getChildFile ("Downloads");
    juce::File exports = home.getFolder().getChildFile ("Exports");
};

// ---- Save --------------------------------------------------------------------------------------

TEST_F (PresetActions, SaveRewritesTheCurrentPresetsOwnFileWhileAnotherSortsBeforeIt)
{
    startFromAnEditedUserPreset();
    // The menu opens before the other instance writes, so the click on Save comes from a menu
    // built on the old list.
    ASSERT_NE (openMenuByClick(), nullptr);
    // Another instance files a preset that takes Deep's place in the list.
    otherInstance();
    // Aaa sorts before Deep and moves it down by one. A save that went by the remembered index
    // would overwrite Aaa.
    writePreset ("Bass/Aaa.velkhorn", "Aaa", 90.0f);
    // Taken after Aaa is written, so that Aaa counts among the files that must stay as they are.
    const auto before = filesBelow (home.getFolder());

    ASSERT_TRUE (pressMenuItem ({ "Save" }));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return navigator->getShownText() == "Deep"; }));
    EXPECT_TRUE (holdsKnock (deep, 44.0f));
    EXPECT_EQ (currentDisplayName(), "Bass/Deep");
    EXPECT_EQ (frontModal<juce::Component>(), nullptr);
    expectUnchangedExcept (before, { deep });
}

struct SaveFaultCase
{
    // Becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    /** Puts the fault in place for as long as the result lives; null when it cannot be made here. */
    std::function<std::shared_ptr<void> (PresetActions&, const juce::File& deep)> apply;
    // "Deep *" where the preset's file survives the fault, "(unsaved)" where the file itself has
    // gone.
    const char* shownAfterwards;
};

class SaveFaults : public PresetActions, public ::testing::WithParamInterface<SaveFaultCase>
{
};

TEST_P (SaveFaults, SayItCouldNotSaveThenOfferSaveAs)
{
    const auto& c = GetParam();
    startFromAnEditedUserPreset();
    // Taken before the fault, so whatever the fault or the failed save does to files other than
    // Deep shows up in the comparison below.
    const auto before = filesBelow (home.getFolder());
    ASSERT_NE (openMenuByClick(), nullptr);
    // Held in a local until the test ends: the fault still applies while the prompt is open and
    // while the files are compared. Making it after the menu opened keeps it from changing what
    // the menu offers.
    const auto fault = c.apply (*this, deep);
    if (fault == nullptr)
        GTEST_SKIP() << "this fault cannot be made here (permission bits do not bind root)";

    ASSERT_TRUE (pressMenuItem ({ "Save" }));
    expectFailure (couldNotSave);
    ASSERT_TRUE (pressButton ("OK"));

    // Then the name prompt, suggesting the preset's own path.
    expectAlert ("Save preset as", "Folder/Name files it in a folder.", { "OK", "Cancel" },
                 juce::MessageBoxIconType::NoIcon);
    auto* field = nameField();
    ASSERT_NE (field, nullptr);
    // The failed save must not lose the path, so that a user can save under it again or change it.
    EXPECT_EQ (field->getText(), "Bass/Deep");
    ASSERT_TRUE (pressButton ("Cancel"));

    EXPECT_TRUE (showsAfterPoll (c.shownAfterwards));
    expectUnchangedExcept (before, { deep });
    // In the deletion case there is no file to read. In the others the old 25 must still be there
    // whole, neither the edited 44 nor a half-written file.
    if (deep.existsAsFile())
    {
        EXPECT_TRUE (holdsKnock (deep, 25.0f));
    }
    // A write that was given up must not leave a hidden working file behind either.
    EXPECT_EQ (hiddenFilesBelow (home.getFolder()), juce::StringArray());
}

// Outside the instantiation macro, whose own locals the lambdas' parameters would shadow.
const SaveFaultCase saveFaultCases[] {
    // With a limit of 0 bytes the first byte written already fails. The shared_ptr<void> keeps the
    // deleter of the FileSizeLimit, so letting go of it still runs that type's destructor.
    SaveFaultCase { "full_disk",
                    [] (PresetActions&, const juce::File&) -> std::shared_ptr<void>
                    {
                        auto limit = std::make_shared<FileSizeLimit> (0);
                        return limit->applied ? limit : nullptr;
                    },
                    "Deep *" },
    SaveFaultCase { "read_only_folder",
                    [] (PresetActions& t, const juce::File& file) -> std::shared_ptr<void>
                    {
                        // Tried on a separate probe folder, because root writes to read-only
                        // folders regardless and the test would then see a save that succeeds.
                        if (! permissionBitsHold (t.home.getFolder().getChildFile ("probe-folder")))
                            return nullptr;
                        // Only the folder that holds the preset is made read-only, not the whole
                        // presets folder.
                        return std::make_shared<ReadOnlyFolders> (std::vector<juce::File> { file.getParentDirectory() });
                    },
                    "Deep *" },
    SaveFaultCase { "file_deleted_by_another_instance",
                    [] (PresetActions& t, const juce::File& file) -> std::shared_ptr<void>
                    {
                        t.otherInstance();
                        // The int is only a non-null token: a deletion has nothing to keep alive
                        // or undo, but a null result would skip the test.
                        return file.deleteFile() ? std::make_shared<int> (0) : nullptr;
                    },
                    "(unsaved)" } };

INSTANTIATE_TEST_SUITE_P (Table, SaveFaults, ::testing::ValuesIn (saveFaultCases), velkhorn::test::caseName);

// ---- Save As -----------------------------------------------------------------------------------

TEST_F (PresetActions, SaveAsFromAFactoryPresetStartsEmptyAndFilesIntoTheTypedFolder)
{
    writePreset ("Keep.velkhorn", "Keep", 12.0f);
    // No preset was made current, so the edit is made to the factory preset the editor starts
    // with.
    setPlain ("knock", 61.0f);
    const auto before = filesBelow (home.getFolder());
    ASSERT_TRUE (choose (saveAs));

    auto* field = nameField();
    ASSERT_NE (field, nullptr);
    // A factory preset has no file of its own whose path could be suggested.
    EXPECT_EQ (field->getText(), "");
    // Typing goes into the field however the prompt's window gets the focus: straight away,
    // or later from the window system (another program on the display may hold it now).
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    // Asks the focus traverser where focus would go instead of who has it now, so the result does
    // not depend on the display's active window.
    EXPECT_EQ (alert->createKeyboardFocusTraverser()->getDefaultComponent (alert), field);
    ASSERT_TRUE (typeName ("Bass/Deep"));

    const auto written = presets.getChildFile ("Bass/Deep.velkhorn");
    ASSERT_TRUE (written.existsAsFile());
    // The typed path is split: "Bass" becomes the folder, and only "Deep" is stored as the name.
    EXPECT_EQ (velkhorn::parameters::readPresetName (written), "Deep");
    EXPECT_TRUE (holdsKnock (written, 61.0f));
    EXPECT_EQ (navigator->getShownText(), "Deep");
    EXPECT_EQ (currentDisplayName(), "Bass/Deep");
    // Checked again after a poll, which must neither mark the fresh preset as edited nor lose it.
    EXPECT_TRUE (showsAfterPoll ("Deep"));
    expectUnchangedExcept (before, { written });
}

TEST_F (PresetActions, SaveAsFromAUserPresetSuggestsItsPathAllSelected)
{
    startFromAnEditedUserPreset();
    const auto before = filesBelow (home.getFolder());
    ASSERT_TRUE (choose (saveAs));
    auto* field = nameField();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "Bass/Deep");
    // "Bass/Deep" has nine characters, so the range 0 to 9 is the whole text and the first key
    // typed replaces it.
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 9));
    EXPECT_TRUE (saveScreenshot (snapshotOf (*waitForAlert()), "preset-save-as-prompt"));

    // Escape is Cancel: nothing is written.
    ASSERT_NE (waitForAlert(), nullptr);
    // The key goes straight to the alert, so the test needs no keyboard focus. Called through
    // Component, the virtual call still runs the alert's own key handling.
    EXPECT_TRUE (static_cast<juce::Component*> (waitForAlert())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The window may close on a later message, so the loop runs until nothing is modal before the
    // check.
    runMessageLoopUntil ([] { return frontModal<juce::Component>() == nullptr; });
    EXPECT_EQ (frontModal<juce::Component>(), nullptr);
    expectUnchangedExcept (before);
}

TEST_F (PresetActions, SaveAsOverAnExistingNameAsksAndReplacesThatVeryFile)
{
    writePreset ("Keep.velkhorn", "Keep", 12.0f);
    // The preset Deep lives in a file named otherwise.
    const auto existing = writePreset ("Bass/Old Name.velkhorn", "Deep", 25.0f);
    setPlain ("knock", 70.0f);
    const auto before = filesBelow (home.getFolder());

    ASSERT_TRUE (choose (saveAs));
    ASSERT_TRUE (typeName ("Bass/Deep"));
    // The question comes although no file Bass/Deep.velkhorn exists: the clash is found by the
    // name stored in the files of that folder, not by file name.
    expectReplaceQuestion ("Deep");
    EXPECT_TRUE (saveScreenshot (snapshotOf (*waitForAlert()), "preset-replace-question"));
    ASSERT_TRUE (pressButton ("Cancel"));
    expectUnchangedExcept (before);
    // Index 0 is where the editor started, so Cancel has not switched to the preset it asked
    // about.
    EXPECT_EQ (currentIndex(), 0);

    ASSERT_TRUE (choose (saveAs));
    ASSERT_TRUE (typeName ("Bass/Deep"));
    expectReplaceQuestion ("Deep");
    ASSERT_TRUE (pressButton ("Replace"));
    EXPECT_TRUE (holdsKnock (existing, 70.0f));
    // The new content goes into Old Name.velkhorn. A second file would leave two presets called
    // Deep in one folder.
    EXPECT_FALSE (presets.getChildFile ("Bass/Deep.velkhorn").exists());
    EXPECT_EQ (currentDisplayName(), "Bass/Deep");
    EXPECT_EQ (navigator->getShownText(), "Deep");
    expectUnchangedExcept (before, { existing });
}

TEST_F (PresetActions, SaveAsAsksAboutANameAnotherInstanceFiledWhileThePromptWasOpen)
{
    setPlain ("knock", 70.0f);
    ASSERT_TRUE (choose (saveAs));
    // Written while the prompt is already open, so the question below can only come if the clash
    // is looked up when OK is pressed.
    otherInstance();
    const auto theirs = writePreset ("Bass/Deep.velkhorn", "Deep", 25.0f);
    const auto before = filesBelow (home.getFolder());

    ASSERT_TRUE (typeName ("Bass/Deep"));
    expectReplaceQuestion ("Deep");
    ASSERT_TRUE (pressButton ("Cancel"));
    expectUnchangedExcept (before);
    EXPECT_TRUE (holdsKnock (theirs, 25.0f));
}

TEST_F (PresetActions, SaveAsLeavesAFileThatChangedWhileTheQuestionWasOpen)
{
    const auto existing = writePreset ("Bass/Old Name.velkhorn", "Deep", 25.0f);
    setPlain ("knock", 70.0f);
    ASSERT_TRUE (choose (saveAs));
    ASSERT_TRUE (typeName ("Bass/Deep"));
    expectReplaceQuestion ("Deep");

    // Another instance puts a different preset into the file the question is about.
    otherInstance();
    // The same path now holds a preset called Other. Agreeing to replace "Deep" does not cover it,
    // so the answer must be checked against the file again.
    writePreset ("Bass/Old Name.velkhorn", "Other", 30.0f);
    const auto before = filesBelow (home.getFolder());

    ASSERT_TRUE (pressButton ("Replace"));
    // With Other in the old file, no preset called Deep is left to replace, and the save makes a
    // new file under the typed name.
    const auto written = presets.getChildFile ("Bass/Deep.velkhorn");
    EXPECT_TRUE (holdsKnock (written, 70.0f));
    EXPECT_EQ (velkhorn::parameters::readPresetName (existing), "Other");
    EXPECT_EQ (currentDisplayName(), "Bass/Deep");
    expectUnchangedExcept (before, { written });
}

struct TypedNameCase
{
    const char* name;
    const char* typed;
    const char* savedAs;   // null: "Could not save the preset."
};

class SaveAsTypedNames : public PresetActions, public ::testing::WithParamInterface<TypedNameCase>
{
};

TEST_P (SaveAsTypedNames, StayInsideThePresetsFolder)
{
    const auto& c = GetParam();
    writePreset ("Keep.velkhorn", "Keep", 12.0f);
    const auto before = filesBelow (home.getFolder());
    ASSERT_TRUE (choose (saveAs));
    // The typed text replaces the empty suggestion and is cleaned by the command, not by the
    // prompt.
    ASSERT_TRUE (typeName (juce::String::fromUTF8 (c.typed)));

    if (c.savedAs == nullptr)
    {
        expectFailure (couldNotSave);
        ASSERT_TRUE (pressButton ("OK"));
        // A refused name leaves the starting preset current, as if the command had been cancelled.
        EXPECT_EQ (currentIndex(), 0);
        expectUnchangedExcept (before);
        return;
    }
    const auto written = presets.getChildFile (c.savedAs);
    EXPECT_TRUE (written.existsAsFile()) << written.getFullPathName();
    // Compares folders only: a display name "Bass/Deep" gives presets/Bass and "Escape" gives the
    // presets folder itself. The preset must be listed in the folder its file is in.
    EXPECT_EQ (presets.getChildFile (currentDisplayName()).getParentDirectory(), written.getParentDirectory());
    // The snapshot spans the whole home folder, not just the presets, so a file that landed in a
    // neighbouring folder would be found.
    expectUnchangedExcept (before, { written });
}

// Dot elements are dropped, not resolved: "../../Escape" becomes "Escape" at the top, and
// Bass\..\..\Deep, split at its backslashes, keeps Bass and Deep. Resolving them would climb out
// of the presets folder. A leading slash is dropped too, so "/tmp/Escape" makes a folder tmp
// inside the presets.
INSTANTIATE_TEST_SUITE_P (Table, SaveAsTypedNames, ::testing::Values (
    TypedNameCase { "blanks_and_slashes", "  //  ", nullptr },
    TypedNameCase { "two_dots", "..", nullptr },
    // A folder element that names a home folder keeps no "~".
    TypedNameCase { "home_folder", "~/Escape", "Preset/Escape.velkhorn" },
    TypedNameCase { "parent_folders", "../../Escape", "Escape.velkhorn" },
    TypedNameCase { "absolute_path", "/tmp/Escape", "tmp/Escape.velkhorn" },
    TypedNameCase { "backslashes", "Bass\\..\\..\\Deep", "Bass/Deep.velkhorn" }),
    velkhorn::test::caseName);

TEST_F (PresetActions, SaveAsOnAFullDiskSaysItCouldNotSave)
{
    startFromAnEditedUserPreset();
    const auto before = filesBelow (home.getFolder());
    ASSERT_TRUE (choose (saveAs));
    {
        // The limit covers only the save and its message; the block ends it before the files are
        // read and compared.
        FileSizeLimit full (0);
        ASSERT_TRUE (full.applied);
        ASSERT_TRUE (typeName ("Bass/Deep"));
        // The typed path is the preset's own, so saving over itself asks as well.
        expectReplaceQuestion ("Deep");
        ASSERT_TRUE (pressButton ("Replace"));
        expectFailure (couldNotSave);
    }
    ASSERT_TRUE (pressButton ("OK"));
    EXPECT_EQ (currentDisplayName(), "Bass/Deep");
    // The star stays: the edits are still unsaved. No file is excepted in the comparison below, so
    // Deep must still have its old content.
    EXPECT_EQ (navigator->getShownText(), "Deep *");
    expectUnchangedExcept (before);
    EXPECT_EQ (hiddenFilesBelow (home.getFolder()), juce::StringArray());
}

// ---- Delete ------------------------------------------------------------------------------------

TEST_F (PresetActions, DeleteAsksThenRemovesOnlyTheFileItNamed)
{
    startFromAnEditedUserPreset();
    // Serves the Cancel half only. The second half needs its own snapshot, since another file
    // arrives in between.
    const auto untouched = filesBelow (home.getFolder());
    ASSERT_TRUE (choose (deleteCommand));
    expectAlert ("Delete preset", "Delete \"Deep\"? This removes the file.", { "Delete", "Cancel" },
                 juce::MessageBoxIconType::QuestionIcon);
    ASSERT_TRUE (pressButton ("Cancel"));
    expectUnchangedExcept (untouched);
    EXPECT_EQ (currentDisplayName(), "Bass/Deep");

    ASSERT_TRUE (choose (deleteCommand));
    // The question must be open before the folder changes, so that it was asked about Deep at its
    // old place.
    ASSERT_NE (waitForAlert(), nullptr);
    // Another instance files a preset that takes Deep's place in the list meanwhile.
    otherInstance();
    // A delete that went by index would now remove Aaa.
    writePreset ("Bass/Aaa.velkhorn", "Aaa", 90.0f);
    const auto before = filesBelow (home.getFolder());
    ASSERT_TRUE (pressButton ("Delete"));

    EXPECT_FALSE (deep.exists());
    expectUnchangedExcept (before, { deep });
    // -1 means that no preset is current. The deletion does not move on to a neighbour.
    EXPECT_EQ (currentIndex(), -1);
    EXPECT_EQ (navigator->getShownText(), "(unsaved)");
    EXPECT_TRUE (showsAfterPoll ("(unsaved)"));

    clickNext();
    // From no current preset the next arrow goes to index 1, not to index 0 where the editor
    // starts.
    EXPECT_EQ (currentIndex(), 1);
}

TEST_F (PresetActions, DeleteOfAFileThatVanishedMeanwhileRemovesNothingElse)
{
    startFromAnEditedUserPreset();
    ASSERT_TRUE (choose (deleteCommand));
    ASSERT_NE (waitForAlert(), nullptr);
    otherInstance();
    ASSERT_TRUE (deep.deleteFile());
    // A different file with the same preset name. A delete that searched by name would find and
    // remove it.
    writePreset ("Bass/Deep 2.velkhorn", "Deep", 80.0f);
    // Taken after the file has gone and its namesake has come, so nothing at all may change from
    // here on.
    const auto before = filesBelow (home.getFolder());

    ASSERT_TRUE (pressButton ("Delete"));
    expectUnchangedExcept (before);
    EXPECT_EQ (navigator->getShownText(), "(unsaved)");
}

// ---- Import ------------------------------------------------------------------------------------

class PresetImport : public PresetActions
{
protected:
    void SetUp() override
    {
        PresetActions::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before building on it.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE (presets.createDirectory().wasOk());
        ASSERT_TRUE (downloads.createDirectory().wasOk());
        // Lies outside the presets folder, so importing it has to make a copy.
        chosen = downloads.getChildFile ("Gift.velkhorn");
        ASSERT_TRUE (chosen.replaceWithText (presetFileText ("Gift", 66.0f)));
    }

    juce::File chosen;
};

TEST_F (PresetImport, ChooserOpensOnThePresetsFolderAndCancelChangesNothing)
{
    const auto before = filesBelow (home.getFolder());
    ASSERT_TRUE (choose (importCommand));
    auto* box = waitForChooser();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Import preset");
    auto* browser = browserOf (*box);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), presets);
    EXPECT_FALSE (browser->isSaveMode());
    EXPECT_TRUE (saveScreenshot (snapshotOf (*box), "preset-import-chooser"));
    ASSERT_TRUE (pressButton ("Cancel"));
    // Gives a late answer from the closed chooser time to open a window or write a file before the
    // checks.
    runMessageLoopFor (50);
    EXPECT_EQ (frontModal<juce::Component>(), nullptr);
    expectUnchangedExcept (before);
}

TEST_F (PresetImport, AFileThatIsNoPresetIsRefused)
{
    // The extension is right and only the content is wrong, so the refusal has to come from
    // reading the file.
    const auto junk = downloads.getChildFile ("junk.velkhorn");
    ASSERT_TRUE (junk.replaceWithText ("not a preset"));
    setPlain ("knock", 5.0f);
    const auto before = filesBelow (home.getFolder());
    ASSERT_TRUE (importFrom (junk));
    expectFailure (notAPreset);
    ASSERT_TRUE (pressButton ("OK"));
    EXPECT_EQ (currentIndex(), 0);
    // The edited value survives: the refused file has not touched the live parameters.
    EXPECT_FLOAT_EQ (plain ("knock"), 5.0f);
    expectUnchangedExcept (before);
}

TEST_F (PresetImport, CopiesToTheTopOfTheFolderAndLoads)
{
    const auto before = filesBelow (home.getFolder());
    ASSERT_TRUE (importFrom (chosen));
    const auto copy = presets.getChildFile ("Gift.velkhorn");
    // The copy and the load may finish on a later message, so wait for the new current preset
    // before looking at the file.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return currentDisplayName() == "Gift"; }));
    // The text is the same as in the source: with a name that needs no cleaning, the file is
    // copied as it is.
    EXPECT_EQ (textIn (copy), textIn (chosen));
    EXPECT_FLOAT_EQ (plain ("knock"), 66.0f);
    EXPECT_EQ (navigator->getShownText(), "Gift");
    expectUnchangedExcept (before, { copy });
}

TEST_F (PresetImport, ANameThatNeedsCleaningIsCleanedAsATypedOne)
{
    // Here the path is in the preset's stored name, not in a file name. Slashes are removed rather
    // than read as folders, so "../Bass/Deep" becomes "..BassDeep" and no folder Bass appears.
    ASSERT_TRUE (chosen.replaceWithText (presetFileText ("../Bass/Deep", 66.0f)));
    const auto before = filesBelow (home.getFolder());
    ASSERT_TRUE (importFrom (chosen));
    const auto copy = presets.getChildFile ("..BassDeep.velkhorn");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return currentDisplayName() == "..BassDeep"; }));
    // The name inside the copy is cleaned too, so it agrees with its file name.
    EXPECT_EQ (velkhorn::parameters::readPresetName (copy), "..BassDeep");
    EXPECT_FALSE (presets.getChildFile ("Bass").exists());
    expectUnchangedExcept (before, { copy });
}

TEST_F (PresetImport, OverAnExistingPresetAsksAboutTheFileItWillWrite)
{
    // The file name differs from the preset name, so the question has to come from the stored name
    // "Gift", and Replace has to write to this file, not to a new Gift.velkhorn.
    const auto existing = writePreset ("My Gift.velkhorn", "Gift", 1.0f);
    const auto before = filesBelow (home.getFolder());

    ASSERT_TRUE (importFrom (chosen));
    expectReplaceQuestion ("Gift");
    ASSERT_TRUE (pressButton ("Cancel"));
    expectUnchangedExcept (before);
    EXPECT_EQ (currentIndex(), 0);

    ASSERT_TRUE (importFrom (chosen));
    expectReplaceQuestion ("Gift");
    ASSERT_TRUE (pressButton ("Replace"));
    EXPECT_EQ (textIn (existing), textIn (chosen));
    EXPECT_EQ (currentDisplayName(), "Gift");
    EXPECT_FLOAT_EQ (plain ("knock"), 66.0f);
    expectUnchangedExcept (before, { existing });
}

TEST_F (PresetImport, OfThePresetItselfAsksThenLoadsIt)
{
    // Source and target are one file. Emptying the target before reading the source would destroy
    // the preset.
    const auto own = writePreset ("Gift.velkhorn", "Gift", 3.0f);
    const auto before = filesBelow (home.getFolder());
    ASSERT_TRUE (importFrom (own));
    expectReplaceQuestion ("Gift");
    ASSERT_TRUE (pressButton ("Replace"));
    EXPECT_EQ (currentDisplayName(), "Gift");
    EXPECT_FLOAT_EQ (plain ("knock"), 3.0f);
    // No file is excepted: replacing the preset with itself must leave the same content.
    expectUnchangedExcept (before);
}

TEST_F (PresetImport, OnAFullDiskKeepsTheExistingPresetWhole)
{
    const auto existing = writePreset ("Gift.velkhorn", "Gift", 1.0f);
    const auto before = filesBelow (home.getFolder());
    ASSERT_TRUE (importFrom (chosen));
    expectReplaceQuestion ("Gift");
    {
        // 100 bytes rather than 0 lets a write begin and break off partway, so copying straight
        // onto the existing file would leave it cut short.
        FileSizeLimit full (100);
        ASSERT_TRUE (full.applied);
        ASSERT_TRUE (pressButton ("Replace"));
        // Import has one failure message, so a failed write is reported like a file that is no
        // preset.
        expectFailure (notAPreset);
    }
    ASSERT_TRUE (pressButton ("OK"));
    EXPECT_TRUE (holdsKnock (existing, 1.0f));
    EXPECT_EQ (currentIndex(), 0);
    expectUnchangedExcept (before);
    EXPECT_EQ (hiddenFilesBelow (home.getFolder()), juce::StringArray());
}

TEST_F (PresetImport, WhoseChosenFileVanishesWhileTheQuestionIsOpenKeepsTheExistingPreset)
{
    const auto existing = writePreset ("Gift.velkhorn", "Gift", 1.0f);
    ASSERT_TRUE (importFrom (chosen));
    expectReplaceQuestion ("Gift");
    ASSERT_TRUE (chosen.deleteFile());
    // Taken after the deletion, so the missing Gift in Downloads does not count as a change.
    const auto before = filesBelow (home.getFolder());

    ASSERT_TRUE (pressButton ("Replace"));
    // The source is read when Replace is pressed; the check made before the question does not
    // stand in for it.
    expectFailure (notAPreset);
    ASSERT_TRUE (pressButton ("OK"));
    EXPECT_TRUE (holdsKnock (existing, 1.0f));
    expectUnchangedExcept (before);
}

// ---- Export ------------------------------------------------------------------------------------

class PresetExport : public PresetActions
{
protected:
    void SetUp() override
    {
        PresetActions::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE (exports.createDirectory().wasOk());
        // Comes after the exports folder is made, so each export test starts with Deep current and
        // edited to 44.
        startFromAnEditedUserPreset();
    }
};

TEST_F (PresetExport, ChooserStartsAtTheCurrentPresetsNameAndCancelChangesNothing)
{
    const auto before = filesBelow (home.getFolder());
    ASSERT_TRUE (choose (exportCommand));
    auto* box = waitForChooser();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Export preset");
    auto* browser = browserOf (*box);
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isSaveMode());
    // Only the name is suggested, at the top of the presets folder; Deep's own file is in Bass.
    EXPECT_EQ (browser->getSelectedFile (0), presets.getChildFile ("Deep.velkhorn"));
    EXPECT_TRUE (saveScreenshot (snapshotOf (*box), "preset-export-chooser"));
    ASSERT_TRUE (pressButton ("Cancel"));
    expectUnchangedExcept (before);
}

TEST_F (PresetExport, TakesThePresetExtensionAndTheFilesName)
{
    const auto before = filesBelow (home.getFolder());
    // The extension is replaced, not added to: Patch.txt is written as Patch.velkhorn.
    ASSERT_TRUE (exportTo (exports.getChildFile ("Patch.txt")));
    const auto written = exports.getChildFile ("Patch.velkhorn");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return written.existsAsFile(); }));
    // The exported preset is named after the chosen file, not after Deep.
    EXPECT_EQ (velkhorn::parameters::readPresetName (written), "Patch");
    // What is exported is the edited state (44), not the saved file (25).
    EXPECT_TRUE (holdsKnock (written, 44.0f));
    EXPECT_FALSE (exports.getChildFile ("Patch.txt").exists());
    // An export is a copy: Deep stays current and its edits stay unsaved.
    EXPECT_EQ (currentDisplayName(), "Bass/Deep");
    EXPECT_TRUE (showsAfterPoll ("Deep *"));
    expectUnchangedExcept (before, { written });
}

TEST_F (PresetExport, AsksBeforeReplacingAFileThatOnlyTheNewExtensionNames)
{
    const auto existing = exports.getChildFile ("Patch.velkhorn");
    ASSERT_TRUE (existing.replaceWithText ("someone's file"));
    const auto before = filesBelow (home.getFolder());

    // Patch.txt does not exist, so the chooser has nothing to ask about. The clash only appears
    // once the extension is changed, and the export command has to ask about that final path.
    ASSERT_TRUE (exportTo (exports.getChildFile ("Patch.txt")));
    expectReplaceQuestion ("Patch.velkhorn");
    ASSERT_TRUE (pressButton ("Cancel"));
    expectUnchangedExcept (before);

    ASSERT_TRUE (exportTo (exports.getChildFile ("Patch.txt")));
    expectReplaceQuestion ("Patch.velkhorn");
    ASSERT_TRUE (pressButton ("Replace"));
    EXPECT_EQ (velkhorn::parameters::readPresetName (existing), "Patch");
    expectUnchangedExcept (before, { existing });
}

TEST_F (PresetExport, ANameThatLeavesNothingAndAFullDiskAreRefusedWithAMessage)
{
    const auto before = filesBelow (home.getFolder());
    // Without its extension "..txt" is a single dot, which leaves nothing to use as a name.
    ASSERT_TRUE (exportTo (exports.getChildFile ("..txt")));
    expectFailure ("Could not export the preset.");
    ASSERT_TRUE (pressButton ("OK"));

    ASSERT_TRUE (choose (exportCommand));
    {
        // Starts once the chooser is open, so only the writing of the export meets the full disk.
        FileSizeLimit full (0);
        ASSERT_TRUE (full.applied);
        ASSERT_TRUE (chooseInChooser (exports.getChildFile ("Patch"), "Save"));
        expectFailure ("Could not export the preset.");
    }
    ASSERT_TRUE (pressButton ("OK"));
    expectUnchangedExcept (before);
    EXPECT_EQ (hiddenFilesBelow (home.getFolder()), juce::StringArray());
}

// ---- The presets folder ------------------------------------------------------------------------

TEST_F (PresetActions, ShowPresetsFolderCreatesItAndShowsIt)
{
    // The folder must be missing at first, or the test would not show that the command creates it.
    ASSERT_FALSE (presets.exists());
    ASSERT_TRUE (choose ("Show presets folder"));
    EXPECT_TRUE (presets.isDirectory());
    ASSERT_EQ (desktop.getRevealedFiles().size(), 1u);
    EXPECT_EQ (desktop.getRevealedFiles()[0], presets);
    // The folder is to be revealed as a file, not opened through a URL.
    EXPECT_TRUE (desktop.getOpenedUrls().empty());
}

// ---- Answers that come after the editor has gone ------------------------------------------------

struct LateAnswerCase
{
    const char* name;
    const char* command;
    const char* button;   // pressed once the editor has gone; null: the window must have gone with it
};

class LateAnswers : public PresetActions, public ::testing::WithParamInterface<LateAnswerCase>
{
};

TEST_P (LateAnswers, DoNothingOnceTheEditorHasClosed)
{
    const auto& c = GetParam();
    startFromAnEditedUserPreset();
    const auto before = filesBelow (home.getFolder());
    ASSERT_TRUE (choose (juce::String::fromUTF8 (c.command)));
    ASSERT_NE (frontModal<juce::Component>(), nullptr);
    // Only the Save As case has this field. "Bass/Fresh" is a new name, so a late save would raise
    // no replace question and would show up at once as an added file.
    if (auto* field = frontModal<juce::AlertWindow>() != nullptr ? frontModal<juce::AlertWindow>()->getTextEditor ("name") : nullptr)
        field->setText ("Bass/Fresh");

    closeEditor();
    runMessageLoopFor (50);
    // The alerts outlive the editor and can still be answered, so their callbacks must cope with
    // its absence. The choosers must have closed along with it.
    if (c.button != nullptr)
        ASSERT_TRUE (pressButton (c.button));
    else
        EXPECT_EQ (frontModal<juce::Component>(), nullptr);

    // Lets a late callback run before the files are compared; without this the test could pass too
    // early.
    runMessageLoopFor (100);
    expectUnchangedExcept (before);
    EXPECT_EQ (currentDisplayName(), "Bass/Deep");
}

// The commands are spelled as UTF-8 bytes: e2 80 a6 is the same U+2026 as in the constants at the
// top, which is why the test decodes them with fromUTF8.
INSTANTIATE_TEST_SUITE_P (Table, LateAnswers, ::testing::Values (
    LateAnswerCase { "delete_confirmed", "Delete\xe2\x80\xa6", "Delete" },
    LateAnswerCase { "name_typed", "Save As\xe2\x80\xa6", "OK" },
    LateAnswerCase { "import_chooser_closes_with_the_editor", "Import\xe2\x80\xa6", nullptr },
    LateAnswerCase { "export_chooser_closes_with_the_editor", "Export\xe2\x80\xa6", nullptr }),
    velkhorn::test::caseName);
} // namespace
