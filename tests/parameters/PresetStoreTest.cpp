// The preset list: its order, user files found below the folder, loading by
// index and by file, the modified mark, and the preset bar's file operations.
#include "PresetTestProcessor.h"

#include "parameters/FactoryPresets.h"
#include "parameters/PresetFile.h"
#include "parameters/PresetPaths.h"
#include "parameters/PresetStore.h"
#include "support/TemporaryHome.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>

using velkhorn::test::plain;
using velkhorn::test::setPlain;

namespace
{
namespace params = velkhorn::parameters;

// Checks preset ordering and the store that lists, loads, saves, imports, exports and deletes
// presets. The order table runs on its own. The fixture tests write files under a temporary home,
// call rescan() so the store lists them, act on an index or a file, and then compare parameters,
// current entry and disk contents. User presets follow the factory bank in the list, so
// factoryPresetCount is the index of the first user preset. Many tests change the folder after the
// last rescan, as a second instance would, to show that an operation sticks to the chosen file and
// not to its old position. One test runs two stores on two threads.
struct OrderCase
{
    const char* what;
    const char* categoryA;
    const char* nameA;
    const char* categoryB;
    const char* nameB;
    int expected;   // -1: A first, +1: B first, 0: neither
};

class PresetOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P (PresetOrder, ComparesCategoriesThenNames)
{
    const auto& c = GetParam();
    // Asking in both directions separates "comes second" from "neither comes first". For "bass"
    // and "Bass" both calls must return false, as a strict ordering for a sort requires of equal
    // items.
    const bool aFirst = params::presetOrder (c.categoryA, c.nameA, c.categoryB, c.nameB);
    const bool bFirst = params::presetOrder (c.categoryB, c.nameB, c.categoryA, c.nameA);
    EXPECT_EQ (aFirst, c.expected < 0) << c.what;
    EXPECT_EQ (bFirst, c.expected > 0) << c.what;
}

// The names are picked so that a plain byte comparison would fail: 'R' sorts before 'o' by code,
// which would put "GRIND IT IN" ahead of "Go Away", and 'W' before 'm' would put "BooWa" ahead of
// "BoomPluck". The row with Bass, Z against Bass/Deep, A shows that the category decides before
// the name is looked at.
INSTANTIATE_TEST_SUITE_P (Table, PresetOrder, ::testing::Values (
    OrderCase { "names ignore case", "", "Go Away", "", "GRIND IT IN", -1 },
    OrderCase { "names ignore case 2", "ZEPH", "BoomPluck", "ZEPH", "BooWa", -1 },
    OrderCase { "equal names are unordered", "", "bass", "", "Bass", 0 },
    OrderCase { "categories ignore case", "Bass/Deep", "A", "bass/deep", "A", 0 },
    OrderCase { "empty parts dropped", "Bass//Deep/", "A", "Bass/Deep", "A", 0 },
    OrderCase { "folder before its sub-folder", "Bass", "Z", "Bass/Deep", "A", -1 },
    OrderCase { "top level before any folder", "", "Zzz", "Aaa", "A", -1 },
    OrderCase { "spaces only count as top level", "   ", "B", "", "A", 1 },
    OrderCase { "blank part dropped", "Bass/ /Deep", "A", "Bass/Deep", "A", 0 },
    OrderCase { "folders by name", "Bass", "Z", "Lead", "A", -1 },
    OrderCase { "top level before ZEPH", "", "Wire Brush", "ZEPH", "BoomPluck", -1 }), velkhorn::test::caseName);

// Both arguments go into the XML unescaped, so a caller must pass a name that is already valid
// inside an attribute, and whole PARAM elements. With no params the preset stores no values, and
// loading it gives every parameter its default.
juce::String presetText (const juce::String& name, const juce::String& params = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VELKHORN_PRESET name=\"" + name
           + "\" schema=\"2\" version=\"1.0.2\"><VELKHORN>" + params + "</VELKHORN></VELKHORN_PRESET>\r\n";
}

class PresetStoreTest : public ::testing::Test
{
protected:
    TemporaryHome home;
    // Members are built in the order they are declared, so the temporary home is in place before
    // dataDirectory() is asked for the path. Destruction runs the other way and ends the store
    // before the processor whose tree it was given.
    juce::File folder = params::dataDirectory().getChildFile ("Presets");
    PresetTestProcessor processor;
    std::unique_ptr<params::PresetStore> store;

    void SetUp() override
    {
        folder.createDirectory();
        // The store is made here without a rescan, so a test must call rescan() to see the files
        // it writes beforehand.
        store = std::make_unique<params::PresetStore> (processor.apvts, folder);
    }

    juce::File writeUser (const juce::String& path, const juce::String& text)
    {
        auto file = folder.getChildFile (path);
        // The path may name sub-folders, as in "Bass/Deep/Low.velkhorn", so these have to be made
        // before the file is written.
        file.getParentDirectory().createDirectory();
        // The null line ending makes JUCE write the text unchanged. Later tests compare a file's
        // contents with presetText() to prove that it was not touched, which needs this exact
        // round trip.
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
        return file;
    }

    juce::StringArray userNames()
    {
        juce::StringArray names;
        // Skips the factory bank, so the result holds user presets alone, in list order.
        for (size_t i = params::factoryPresetCount; i < store->entries.size(); ++i)
            names.add (store->displayNameOf ((int) i));
        return names;
    }

    /** Every file below the home folder, for checks that nothing leaves the preset folder. */
    juce::StringArray filesOutsidePresets()
    {
        juce::StringArray outside;
        // The search is recursive and does not follow links, so it cannot leave the home folder or
        // run in circles through one.
        for (const auto& f : home.getFolder().findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            if (! f.isAChildOf (folder))
                outside.add (f.getFullPathName());
        return outside;
    }
};

TEST_F (PresetStoreTest, FreshStoreHoldsTheBankAndIsAtInit)
{
    // No rescan has happened yet, so the list is exactly the factory bank.
    EXPECT_EQ ((int) store->entries.size(), params::factoryPresetCount);
    EXPECT_EQ (store->currentIndex, 0);
    EXPECT_EQ (store->currentDisplayName(), "Init");
    EXPECT_FALSE (store->isModified());
}

TEST_F (PresetStoreTest, RescanFindsUserFilesInFolderOrder)
{
    writeUser ("Zed.velkhorn", presetText ("Zed"));
    writeUser ("alpha.velkhorn", presetText ("alpha"));
    writeUser ("Bass/Deep/Low.velkhorn", presetText ("Low"));
    writeUser ("Bass/Mid.velkhorn", presetText ("Mid"));
    writeUser ("bass/Other.velkhorn", presetText ("Other"));
    // The file stem and the stored name differ on purpose: the list must show the name from inside
    // the file.
    writeUser ("Lead/Named Differently.velkhorn", presetText ("Shown Name"));
    // The last 20 characters are the 18 of the closing root tag plus the line end, so what remains
    // is XML with an unclosed root element, which must be left out of the list.
    writeUser ("Lead/Broken.velkhorn", presetText ("Broken").dropLastCharacters (20));
    writeUser ("Lead/NotAPreset.velkhorn", "<SOMETHING name=\"x\"/>");
    writeUser ("Lead/Ignored.txt", presetText ("Ignored"));

    store->rescan();
    // Top-level presets come first, and "alpha" precedes "Zed" because case is ignored. "Bass" and
    // "bass" count as one category, so Mid and Other are ordered by name but keep their own
    // spelling. The sub-folder Bass/Deep comes after them. The broken file, the foreign root
    // element and the .txt file are absent.
    EXPECT_EQ (userNames(), juce::StringArray ({ "alpha", "Zed", "Bass/Mid", "bass/Other", "Bass/Deep/Low", "Lead/Shown Name" }));
}

TEST_F (PresetStoreTest, RescanSurvivesASymbolicLinkCycle)
{
    writeUser ("Loop/Inside.velkhorn", presetText ("Inside"));
    // The link inside Loop points back at the preset folder itself, so a scan that followed links
    // without a limit would go through Loop/Back/Loop/Back without end. The assertion stops the
    // test if the link could not be made, since the rest would then prove nothing.
    ASSERT_EQ (::symlink (folder.getFullPathName().toRawUTF8(), folder.getChildFile ("Loop/Back").getFullPathName().toRawUTF8()), 0);
    store->rescan();
    EXPECT_TRUE (userNames().contains ("Loop/Inside"));
    // There is one real preset. The bound leaves room for it to be seen again through the link,
    // but not for a list that grows with the cycle.
    EXPECT_LT (userNames().size(), 4);
}

TEST_F (PresetStoreTest, FactoryLoadResetsEveryParameterThenSetsItsValues)
{
    // Moves a parameter off its default first, otherwise the reset by load (0) could not be seen.
    setPlain (processor, "knock", 55.0f);
    ASSERT_TRUE (store->load (0));
    EXPECT_FLOAT_EQ (plain (processor, "knock"), 0.0f);
    for (auto* parameter : processor.getParameters())
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (40);
    EXPECT_FALSE (store->isModified());

    NotificationCounter counter;
    // Attached after the first load, so only the notifications of load (1) are counted.
    processor.addListener (&counter);
    ASSERT_TRUE (store->load (1));
    // A parameter named by the preset may notify twice, once for the reset and once for its value,
    // so the preset's value count is added to the base figure. This is a lower bound; further
    // notifications are allowed.
    EXPECT_GE (counter.total, 65 + (int) params::factoryPresets()[1].values.size());
    // The counter is local while the processor belongs to the fixture, so it must be unregistered
    // before it goes out of scope.
    processor.removeListener (&counter);
    EXPECT_EQ (store->currentIndex, 1);
}

TEST_F (PresetStoreTest, LoadOfABadIndexChangesNothing)
{
    setPlain (processor, "knock", 55.0f);
    EXPECT_FALSE (store->load (-1));
    // The size is the first index past the end, the nearest bad value above the range.
    EXPECT_FALSE (store->load ((int) store->entries.size()));
    EXPECT_FLOAT_EQ (plain (processor, "knock"), 55.0f);
    EXPECT_EQ (store->currentIndex, 0);
}

TEST_F (PresetStoreTest, UserPresetLacksAParameterWhichTakesItsDefault)
{
    setPlain (processor, "knock", 55.0f);
    // The preset names cutoffSemis only. The knock value of 55 set above must not survive the
    // load, or a preset would sound different depending on what was loaded before it.
    writeUser ("Partial.velkhorn", presetText ("Partial", "<PARAM id=\"cutoffSemis\" value=\"40.0\"/>"));
    store->rescan();
    ASSERT_TRUE (store->load (params::factoryPresetCount));
    EXPECT_FLOAT_EQ (plain (processor, "knock"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "cutoffSemis"), 40.0f);
    EXPECT_EQ (store->currentDisplayName(), "Partial");
    EXPECT_FALSE (store->isModified());
}

TEST_F (PresetStoreTest, ModifiedAfterAChangeAndNotAfterUndoingIt)
{
    writeUser ("Deep.velkhorn", presetText ("Deep", "<PARAM id=\"res\" value=\"30.06\"/>"));
    store->rescan();
    ASSERT_TRUE (store->load (params::factoryPresetCount));
    EXPECT_FALSE (store->isModified());

    setPlain (processor, "res", 31.0f);
    EXPECT_TRUE (store->isModified());
    // Returning to the stored value clears the mark, so the state is compared with the preset by
    // value; a flag set on the first change would stay on.
    setPlain (processor, "res", 30.06f);
    EXPECT_FALSE (store->isModified());

    setPlain (processor, "lfoDiv", 3.0f);
    EXPECT_TRUE (store->isModified());
    // The file stores no lfoDiv, so the load gave it its default. Going back to 12 counts as
    // unmodified, which means parameters missing from the file are compared with their defaults.
    setPlain (processor, "lfoDiv", 12.0f);
    EXPECT_FALSE (store->isModified());
}

TEST_F (PresetStoreTest, LoadActsOnTheChosenFileAfterAnotherInstanceAddedOneBefore)
{
    writeUser ("Mid.velkhorn", presetText ("Mid", "<PARAM id=\"knock\" value=\"20.0\"/>"));
    store->rescan();
    // The index is taken from the list as it stands before the second file appears.
    const int chosen = params::factoryPresetCount;
    ASSERT_EQ (store->displayNameOf (chosen), "Mid");

    // Another instance saves a preset that sorts before the chosen one.
    writeUser ("Aardvark.velkhorn", presetText ("Aardvark", "<PARAM id=\"knock\" value=\"90.0\"/>"));

    ASSERT_TRUE (store->load (chosen));
    // On disk Aardvark now sorts into the chosen position. Reading 20 and not 90 shows that load()
    // took the file the list had shown there.
    EXPECT_FLOAT_EQ (plain (processor, "knock"), 20.0f);
    EXPECT_EQ (store->currentDisplayName(), "Mid");
    // The list was refreshed during the load: Aardvark holds the old index and Mid has moved up by
    // one, with the current index following it.
    EXPECT_EQ (store->currentIndex, chosen + 1);
}

TEST_F (PresetStoreTest, LoadOfAFileDeletedMeanwhileFailsAndKeepsTheCurrentPreset)
{
    const auto doomed = writeUser ("Doomed.velkhorn", presetText ("Doomed", "<PARAM id=\"knock\" value=\"20.0\"/>"));
    writeUser ("Later.velkhorn", presetText ("Later", "<PARAM id=\"knock\" value=\"90.0\"/>"));
    store->rescan();
    // A factory preset is made current so that the failed load has something distinct to preserve:
    // index 3 and, from the next line, a knock of 33.
    ASSERT_TRUE (store->load (3));
    setPlain (processor, "knock", 33.0f);
    ASSERT_TRUE (doomed.deleteFile());

    // The list still shows the deleted file at that index; "Later" has moved up meanwhile.
    EXPECT_FALSE (store->load (params::factoryPresetCount));
    EXPECT_EQ (store->currentIndex, 3);
    EXPECT_FLOAT_EQ (plain (processor, "knock"), 33.0f);
    // Loading by file fails in the same way when the file is gone.
    EXPECT_FALSE (store->loadFile (doomed));
}

TEST_F (PresetStoreTest, CurrentUserPresetFollowsItsFileThroughARescan)
{
    const auto deep = writeUser ("Deep.velkhorn", presetText ("Deep"));
    store->rescan();
    ASSERT_TRUE (store->loadFile (deep));
    // Aaa sorts before Deep, so the rescan moves Deep to a higher index; the name check proves
    // that the current entry follows the file and not the number.
    writeUser ("Aaa.velkhorn", presetText ("Aaa"));
    store->rescan();
    EXPECT_EQ (store->currentDisplayName(), "Deep");

    deep.deleteFile();
    store->rescan();
    // With its file gone the current preset has no entry, which is shown by index -1 and an empty
    // name. It does not fall to a neighbour in the list.
    EXPECT_EQ (store->currentIndex, -1);
    EXPECT_EQ (store->currentDisplayName(), "");
}

TEST_F (PresetStoreTest, HostileFileValuesNeverReachAParameter)
{
    // One value for each way a number can be unusable or odd: "nan" and "1e999", which overflows a
    // double, fall back to the defaults 0 and 24; 1e30 is finite and is clamped to 100; the
    // unknown id is passed over; of the two outTrim values the later one, -9, counts.
    writeUser ("Hostile.velkhorn", presetText ("Hostile",
                                               "<PARAM id=\"knock\" value=\"nan\"/>"
                                               "<PARAM id=\"cutoffSemis\" value=\"1e999\"/>"
                                               "<PARAM id=\"res\" value=\"1e30\"/>"
                                               "<PARAM id=\"unknownId\" value=\"5\"/>"
                                               "<PARAM id=\"outTrim\" value=\"-3\"/><PARAM id=\"outTrim\" value=\"-9\"/>"));
    setPlain (processor, "knock", 40.0f);
    store->rescan();
    ASSERT_TRUE (store->load (params::factoryPresetCount));
    EXPECT_FLOAT_EQ (plain (processor, "knock"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "cutoffSemis"), 24.0f);
    EXPECT_FLOAT_EQ (plain (processor, "res"), 100.0f);
    EXPECT_FLOAT_EQ (plain (processor, "outTrim"), -9.0f);
    // The comparison must use the values as they were cleaned on loading. Against the raw text, a
    // preset with an out-of-range value would appear modified at once.
    EXPECT_FALSE (store->isModified());
}

TEST_F (PresetStoreTest, SaveAsFilesIntoFoldersAndNumbersClashingStems)
{
    setPlain (processor, "knock", 12.0f);
    // A slash separates folder from name, and blanks around each part are trimmed, giving the
    // folder Bass and the name Deep.
    ASSERT_TRUE (store->saveAs (" Bass / Deep "));
    EXPECT_TRUE (folder.getChildFile ("Bass/Deep.velkhorn").existsAsFile());
    EXPECT_EQ (store->currentDisplayName(), "Bass/Deep");
    EXPECT_FALSE (store->isModified());

    // Same stem, different name: a numbered file.
    ASSERT_TRUE (store->saveAs ("Bass/Deep?"));
    // The question mark is left out of the file name but kept in the stored name, so "Deep?" wants
    // the same stem as "Deep". The number 2 keeps the two presets apart.
    EXPECT_TRUE (folder.getChildFile ("Bass/Deep 2.velkhorn").existsAsFile());
    EXPECT_EQ (store->currentDisplayName(), "Bass/Deep?");

    // Same name again: the file that carries it is replaced.
    setPlain (processor, "knock", 30.0f);
    // The lookup goes by the name stored in the file, so it finds Deep.velkhorn and not the
    // numbered file with the similar name.
    EXPECT_EQ (store->existingPresetFor ("Bass/Deep"), folder.getChildFile ("Bass/Deep.velkhorn"));
    ASSERT_TRUE (store->saveAs ("Bass/Deep"));
    EXPECT_FALSE (folder.getChildFile ("Bass/Deep 3.velkhorn").exists());
    EXPECT_TRUE (params::loadPresetXml (folder.getChildFile ("Bass/Deep.velkhorn"))->toString().contains ("id=\"knock\" value=\"30.0\""));

    // Nothing but separators and blanks leaves no part to use as a name, so the save is refused.
    EXPECT_FALSE (store->saveAs ("  //  "));
}

// Two instances saving into a user folder that does not exist yet both make it (and its parents)
// in the same instant: the one whose making finds the folder already there still saves.
TEST (PresetStoreFolders, TwoInstancesMakingTheFolderAtOnceBothSave)
{
    TemporaryHome home;
    const auto base = params::dataDirectory().getChildFile ("Racing");
    // Whether the two threads collide depends on timing, so the attempt is repeated. Each round
    // has a new path, because the folders must be missing for both stores to try to make them.
    for (int round = 0; round < 60; ++round)
    {
        const auto folder = base.getChildFile ("Round " + juce::String (round)).getChildFile ("Presets");
        PresetTestProcessor first, second;
        // Each store has a processor of its own, so the folder on disk is the only thing the two
        // threads compete for.
        params::PresetStore firstStore (first.apvts, folder), secondStore (second.apvts, folder);

        std::atomic<int> ready { 0 };
        bool firstSaved = false, secondSaved = false;
        const auto saveOnCue = [&ready] (params::PresetStore& store, const char* name, bool& saved)
        {
            ready.fetch_add (1);
            // Each thread adds one and then spins until both have arrived, which brings the two
            // saves as close together as possible.
            while (ready.load() < 2)
                std::this_thread::yield();
            saved = store.saveAs (name);
        };
        // std::thread copies its arguments, so references need std::ref; without it the lambda
        // could not take the store and the flag by reference.
        std::thread a (saveOnCue, std::ref (firstStore), "Deep/One", std::ref (firstSaved));
        std::thread b (saveOnCue, std::ref (secondStore), "Deep/Two", std::ref (secondSaved));
        // Joining before the flags are read is what lets them be plain bools: each is written by
        // one thread and read after that thread has ended.
        a.join();
        b.join();

        ASSERT_TRUE (firstSaved) << "round " << round;
        ASSERT_TRUE (secondSaved) << "round " << round;
        EXPECT_TRUE (folder.getChildFile ("Deep/One.velkhorn").existsAsFile());
        EXPECT_TRUE (folder.getChildFile ("Deep/Two.velkhorn").existsAsFile());
    }
}

TEST_F (PresetStoreTest, SaveRewritesOnlyTheCurrentPresetsOwnFile)
{
    writeUser ("Deep.velkhorn", presetText ("Deep"));
    store->rescan();
    ASSERT_TRUE (store->load (params::factoryPresetCount));
    // On disk Aaa now takes the position where the store's list still has Deep. A save that went
    // by position would overwrite the wrong preset.
    writeUser ("Aaa.velkhorn", presetText ("Aaa"));   // another instance, sorting first

    setPlain (processor, "knock", 44.0f);
    EXPECT_TRUE (store->isModified());
    ASSERT_TRUE (store->saveCurrent());
    EXPECT_FALSE (store->isModified());
    EXPECT_TRUE (params::loadPresetXml (folder.getChildFile ("Deep.velkhorn"))->toString().contains ("id=\"knock\" value=\"44.0\""));
    // Aaa was written without any parameters, so finding knock in it would mean that the save had
    // landed there.
    EXPECT_EQ (params::loadPresetXml (folder.getChildFile ("Aaa.velkhorn"))->toString().contains ("knock"), false);

    ASSERT_TRUE (store->load (0));
    EXPECT_FALSE (store->saveCurrent()) << "a factory preset has no file";
}

TEST_F (PresetStoreTest, DeleteRemovesOnlyTheNamedFile)
{
    const auto deep = writeUser ("Deep.velkhorn", presetText ("Deep"));
    const auto other = writeUser ("Other.velkhorn", presetText ("Other"));
    store->rescan();
    ASSERT_TRUE (store->loadFile (other));
    // Shifts the positions once more before the delete, which is given a file and so must not
    // depend on them.
    writeUser ("Aaa.velkhorn", presetText ("Aaa"));

    ASSERT_TRUE (store->deletePreset (deep));
    EXPECT_FALSE (deep.exists());
    EXPECT_TRUE (other.existsAsFile());
    // Deleting another preset leaves the current one current, even though its index may have
    // changed.
    EXPECT_EQ (store->currentDisplayName(), "Other");

    ASSERT_TRUE (store->deletePreset (other));
    // Deleting the current preset leaves none current.
    EXPECT_EQ (store->currentIndex, -1);

    const auto outside = home.getFolder().getChildFile ("outside.velkhorn");
    outside.replaceWithText (presetText ("Outside"));
    // A file outside the preset folder is refused even though it is a valid preset.
    EXPECT_FALSE (store->deletePreset (outside));
    EXPECT_TRUE (outside.existsAsFile());
}

TEST_F (PresetStoreTest, HostileTypedNamesNeverWriteOutsideTheFolder)
{
    for (const auto* typed : { "~/escape", "~", "../escape", "../../escape", "/tmp/escape", "~root/escape",
                               "..\\..\\escape", "Bass/../../escape", "\x01\x02/\x7f" })
    {
        // The result is ignored because a name may be refused or saved in a cleaned form. What
        // matters here is only where a file ends up.
        store->saveAs (typed);
        if (store->currentIndex >= 0)
        {
            // A factory preset has no file and gives an empty File, which is allowed; any real
            // file must lie below the preset folder.
            EXPECT_TRUE (store->currentFile() == juce::File() || store->currentFile().isAChildOf (folder)) << typed;
        }
    }
    EXPECT_TRUE (filesOutsidePresets().isEmpty()) << filesOutsidePresets().joinIntoString ("\n");
}

TEST_F (PresetStoreTest, ImportCopiesAPresetToTheTopAndLoadsIt)
{
    const auto chosen = home.getFolder().getChildFile ("Downloads/Gift.velkhorn");
    chosen.getParentDirectory().createDirectory();
    chosen.replaceWithText (presetText ("Gift", "<PARAM id=\"knock\" value=\"66.0\"/>"));

    ASSERT_TRUE (store->importPreset (chosen));
    EXPECT_TRUE (folder.getChildFile ("Gift.velkhorn").existsAsFile());
    EXPECT_EQ (store->currentDisplayName(), "Gift");
    EXPECT_FLOAT_EQ (plain (processor, "knock"), 66.0f);

    const auto junk = home.getFolder().getChildFile ("Downloads/junk.velkhorn");
    junk.replaceWithText ("not a preset");
    EXPECT_FALSE (store->importPreset (junk));
    // A refused import leaves the earlier preset current.
    EXPECT_EQ (store->currentDisplayName(), "Gift");
}

TEST_F (PresetStoreTest, SaveAsReplacesOnlyTheFileTheUserAgreedToReplace)
{
    const auto deep = writeUser ("Bass/Deep.velkhorn", presetText ("Deep"));
    // Same stored name but a different folder, so it is a different preset from Bass/Deep.
    const auto topDeep = writeUser ("Deep.velkhorn", presetText ("Deep"));
    const auto original = deep.loadFileAsString();
    store->rescan();
    ASSERT_EQ (store->existingPresetFor ("Bass/Deep"), deep);
    setPlain (processor, "knock", 21.0f);

    // Nothing was there when the name was asked for; a preset of that name that appeared
    // meanwhile is kept, and the save goes to a file of its own.
    ASSERT_TRUE (store->saveAs ("Bass/Deep", {}));
    // The empty second argument means that no replacement was agreed. The existing file keeps its
    // bytes, and because its stem is taken the save goes to "Deep 2".
    EXPECT_EQ (deep.loadFileAsString(), original);
    EXPECT_EQ (store->currentFile(), folder.getChildFile ("Bass/Deep 2.velkhorn"));

    // A confirmed file in another folder, or one that no longer carries the name, is not replaced.
    EXPECT_TRUE (store->saveAs ("Bass/Deep", topDeep));
    EXPECT_EQ (topDeep.loadFileAsString(), presetText ("Deep"));
    writeUser ("Bass/Deep.velkhorn", presetText ("Renamed Meanwhile"));
    EXPECT_TRUE (store->saveAs ("Bass/Deep", deep));
    // The stored name is read from the file at the time of saving. Since it is no longer Deep, the
    // agreement given for that path does not hold and the file is kept.
    EXPECT_EQ (params::readPresetName (deep), "Renamed Meanwhile");

    // The confirmed file itself is replaced, and stays the file of that preset.
    writeUser ("Bass/Deep.velkhorn", presetText ("Deep"));
    ASSERT_TRUE (store->saveAs ("Bass/Deep", deep));
    EXPECT_EQ (store->currentFile(), deep);
    EXPECT_TRUE (params::loadPresetXml (deep)->toString().contains ("id=\"knock\" value=\"21.0\""));
    EXPECT_FALSE (store->isModified());
}

TEST_F (PresetStoreTest, SaveOfAnExpectedFileOnlyWhileItIsCurrent)
{
    const auto deep = writeUser ("Deep.velkhorn", presetText ("Deep"));
    const auto other = writeUser ("Other.velkhorn", presetText ("Other"));
    store->rescan();
    ASSERT_TRUE (store->loadFile (deep));
    // Deep was current a moment ago and Other is now, the situation where a save requested for
    // Deep arrives too late.
    ASSERT_TRUE (store->loadFile (other));
    setPlain (processor, "knock", 5.0f);

    EXPECT_FALSE (store->saveCurrent (deep));
    EXPECT_EQ (deep.loadFileAsString(), presetText ("Deep"));
    EXPECT_EQ (other.loadFileAsString(), presetText ("Other"));
    // The refused save writes neither file and leaves the modified mark on.
    EXPECT_TRUE (store->isModified());

    EXPECT_TRUE (store->saveCurrent (other));
    EXPECT_FALSE (store->isModified());
}

TEST_F (PresetStoreTest, ImportCleansTheNameAndStaysAtTheTopOfTheFolder)
{
    const auto downloads = home.getFolder().getChildFile ("Downloads");
    downloads.createDirectory();
    struct Case
    {
        const char* stored;
        const char* shown;   // empty: refused
    };
    // Unlike a typed name, a slash in an imported name makes no folder; it is dropped along with
    // control characters. So "../../x" becomes "....x", which is an ordinary name, while ".." is
    // refused.
    const Case cases[] { { " Bass/Deep\tOne ", "BassDeepOne" }, { "~", "~" },   { "..", "" },
                         { "/etc/passwd", "etcpasswd" },         { "../../x", "....x" }, { "", "" } };
    for (const auto& c : cases)
    {
        const auto chosen = downloads.getChildFile ("chosen.velkhorn");
        // The tab is written as a character reference, which stands for a tab inside an XML
        // attribute.
        chosen.replaceWithText (presetText (juce::String (c.stored).replace ("\t", "&#9;"), "<PARAM id=\"knock\" value=\"7.0\"/>"));
        // Asked before the import, so that the announced target can be compared with the file the
        // import really makes current.
        const auto target = store->importTargetFor (chosen);
        const bool imported = store->importPreset (chosen);
        EXPECT_EQ (imported, juce::String (c.shown).isNotEmpty()) << c.stored;
        if (! imported)
        {
            EXPECT_EQ (target, juce::File()) << c.stored;
            continue;
        }
        EXPECT_EQ (target.getParentDirectory(), folder) << c.stored;
        EXPECT_EQ (store->currentFile(), target) << c.stored;
        EXPECT_EQ (store->currentDisplayName(), c.shown) << c.stored;
        EXPECT_EQ (params::readPresetName (target), c.shown) << c.stored;
    }
    // Each round overwrites the same chosen file, so it should be the one file outside the preset
    // folder at the end.
    EXPECT_TRUE (filesOutsidePresets() == juce::StringArray ({ downloads.getChildFile ("chosen.velkhorn").getFullPathName() }))
        << filesOutsidePresets().joinIntoString ("\n");
}

TEST_F (PresetStoreTest, ImportReplacesOnlyTheFileTheUserAgreedToReplace)
{
    const auto gift = writeUser ("Gift.velkhorn", presetText ("Gift", "<PARAM id=\"knock\" value=\"1.0\"/>"));
    const auto chosen = home.getFolder().getChildFile ("Downloads/Gift.velkhorn");
    chosen.getParentDirectory().createDirectory();
    chosen.replaceWithText (presetText ("Gift", "<PARAM id=\"knock\" value=\"66.0\"/>"));
    ASSERT_EQ (store->importTargetFor (chosen), gift);

    // Not agreed: the copy goes beside the existing preset.
    const auto beside = store->copyToUserFolder (chosen, {});
    EXPECT_EQ (beside, folder.getChildFile ("Gift 2.velkhorn"));
    EXPECT_EQ (gift.loadFileAsString(), presetText ("Gift", "<PARAM id=\"knock\" value=\"1.0\"/>"));
    // Removed so that the final list check expects Gift alone.
    ASSERT_TRUE (beside.deleteFile());

    // Agreed: that very file takes the chosen file's bytes.
    ASSERT_TRUE (store->importPreset (chosen, gift));
    EXPECT_EQ (gift.loadFileAsString(), chosen.loadFileAsString());
    EXPECT_FLOAT_EQ (plain (processor, "knock"), 66.0f);

    // The chosen file is the preset itself: nothing is copied, it loads.
    setPlain (processor, "knock", 3.0f);
    ASSERT_EQ (store->importTargetFor (gift), gift);
    ASSERT_TRUE (store->importPreset (gift, gift));
    EXPECT_FLOAT_EQ (plain (processor, "knock"), 66.0f);
    EXPECT_EQ (userNames(), juce::StringArray ({ "Gift" }));
}

TEST_F (PresetStoreTest, ExportTakesThePresetExtensionAndTheFilesName)
{
    const auto elsewhere = home.getFolder().getChildFile ("Exports");
    elsewhere.createDirectory();
    ASSERT_TRUE (store->exportPreset (elsewhere.getChildFile ("Patch.txt")));
    EXPECT_FALSE (elsewhere.getChildFile ("Patch.txt").exists());
    // The new preset is named after the file, Patch, and not after the current preset, Init.
    EXPECT_EQ (params::readPresetName (elsewhere.getChildFile ("Patch.velkhorn")), "Patch");
    EXPECT_EQ (store->currentIndex, 0);

    // A stem of blanks gives no usable name, so nothing is written.
    EXPECT_FALSE (store->exportPreset (elsewhere.getChildFile (" .velkhorn")));
    EXPECT_FALSE (elsewhere.getChildFile (" .velkhorn").exists());
}

TEST_F (PresetStoreTest, DisplayNameIsEmptyOutOfRange)
{
    store->setCurrentIndex (-1);
    EXPECT_EQ (store->currentDisplayName(), "");
    store->setCurrentIndex ((int) store->entries.size());
    EXPECT_EQ (store->currentDisplayName(), "");
    // No user files exist here, so index 33 is a factory preset, shown as category, slash and
    // name.
    store->setCurrentIndex (33);
    EXPECT_EQ (store->currentDisplayName(), "ZEPH/SubWa");
}
} // namespace
