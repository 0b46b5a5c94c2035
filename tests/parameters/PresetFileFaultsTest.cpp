// The preset folder when the file system misbehaves: a full disk, folders that
// cannot be written, paths that run through a file, a preset replaced by a
// folder, links that loop, special files, and files that come and go while the
// list is scanned and loaded. Every operation gives a clean result, and no
// existing preset loses a byte. Everything happens below a temporary home.
#include "PresetTestProcessor.h"

#include "parameters/FactoryPresets.h"
#include "parameters/PresetFile.h"
#include "parameters/PresetPaths.h"
#include "parameters/PresetStore.h"
#include "support/FileFaults.h"
#include "support/TemporaryHome.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using velkhorn::test::plain;
using velkhorn::test::setPlain;

namespace
{
namespace params = velkhorn::parameters;
using velkhorn::test::FileSizeLimit;
using velkhorn::test::hiddenFilesBelow;
using velkhorn::test::permissionBitsHold;
using velkhorn::test::ReadOnlyFolders;

// The text depends only on its two arguments, so a test can rebuild it later and compare whole
// files. The cutoff is written with one decimal: 12.0f becomes value="12.0". A single parameter is
// enough to tell the presets apart once loaded.
juce::String presetText (const juce::String& name, float cutoff)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VELKHORN_PRESET name=\"" + name
           + "\" schema=\"2\" version=\"1.0.2\"><VELKHORN><PARAM id=\"cutoffSemis\" value=\""
           + juce::String (cutoff, 1) + "\"/></VELKHORN></VELKHORN_PRESET>\r\n";
}

/** The bytes of every file below a folder (links not followed), by path. */
std::map<juce::String, juce::MemoryBlock> contentsBelow (const juce::File& root)
{
    std::map<juce::String, juce::MemoryBlock> contents;
    // Hidden files are left out of the map, so the tests look for leftover temporary files with
    // hiddenFilesBelow instead. Because links are not followed, a link to a parent folder cannot
    // make the walk endless.
    for (const auto& file : root.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, "*",
                                                 juce::File::FollowSymlinks::no))
    {
        juce::MemoryBlock bytes;
        // The result is ignored on purpose of the comparison: an entry that cannot be read still
        // gets a key, so its presence is compared as well as its bytes.
        file.loadFileAsData (bytes);
        contents[file.getFullPathName()] = bytes;
    }
    return contents;
}

// Gives each test two presets in the user folder, two files outside it and a store over that
// folder. Member order matters: home comes first because dataDirectory() resolves below it, and
// store comes last so that it is destroyed before the processor whose apvts it was given.
class PresetFileFaults : public ::testing::Test
{
public:
    TemporaryHome home;
    juce::File folder = params::dataDirectory().getChildFile ("Presets");
    juce::File keep = folder.getChildFile ("Keep.velkhorn");
    juce::File deep = folder.getChildFile ("Bass/Deep.velkhorn");
    juce::File outside = home.getFolder().getChildFile ("Downloads/Shared.velkhorn");
    // Carries the same name as keep but a cutoff of 60 instead of 12, so an import that went over
    // keep would show in the value.
    juce::File outsideKeep = home.getFolder().getChildFile ("Downloads/Keep.velkhorn");
    PresetTestProcessor processor;
    std::unique_ptr<params::PresetStore> store;

    // The store is built only after the files exist. Each cutoff is different, so a loaded value
    // tells which file it came from.
    void SetUp() override
    {
        write (keep, presetText ("Keep", 12.0f));
        write (deep, presetText ("Deep", 24.0f));
        write (outside, presetText ("Shared", 36.0f));
        write (outsideKeep, presetText ("Keep", 60.0f));
        store = std::make_unique<params::PresetStore> (processor.apvts, folder);
    }

    // An ASSERT here leaves only this helper, not its caller. During SetUp that is enough, since
    // gtest does not run a test body after a fatal failure in SetUp; in a test body the test would
    // go on.
    static void write (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        // The null line ending keeps the text's own \r\n, and no byte order mark is written, so
        // the file holds exactly the given text.
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    // An index only has meaning for the list it was taken from, so the folder is scanned first.
    // Tests that want a stale index keep the result and change the disk afterwards.
    int indexOf (const juce::File& file)
    {
        store->rescan();
        return store->indexOfFile (file);
    }

    // Reads the list as it stands, without a rescan, so a test can also check that an operation
    // refreshed the list by itself. Names include the folder, as in "Bass/Deep".
    juce::StringArray userNames()
    {
        juce::StringArray names;
        // The factory bank fills the first factoryPresetCount entries; user presets follow it.
        for (size_t i = params::factoryPresetCount; i < store->entries.size(); ++i)
            names.add (store->displayNameOf ((int) i));
        return names;
    }
};

// ---- Writes that cannot complete ---------------------------------------------------------------

struct WriteFaultCase
{
    const char* name;
    /** Puts the fault in place for as long as the result lives; null when this
        machine cannot have the fault. */
    std::function<std::shared_ptr<void> (PresetFileFaults&)> apply;
};

struct WriteOperation
{
    const char* what;
    // Returns the store's own report of success. The fixture is passed in because the lambdas
    // capture nothing and some need its files.
    std::function<bool (params::PresetStore&, PresetFileFaults&)> run;
};

class WriteFaults : public PresetFileFaults, public ::testing::WithParamInterface<WriteFaultCase>
{
};

// Runs all operations under one fault, then checks the reports and the disk once the fault is
// over. The operations share one store, so a failed one must also leave the store fit for the
// next.
TEST_P (WriteFaults, EveryWriteFailsCleanlyAndNoPresetIsDamaged)
{
    ASSERT_TRUE (store->load (indexOf (keep)));
    // Moves the cutoff from the stored 12 to 48, so a save that did go through would write a
    // different value.
    setPlain (processor, "cutoffSemis", 48.0f);
    const int current = store->currentIndex;

    // Covers the ways a preset gets written: over the current file, over another file, to a new
    // file in a folder or at the top, by import with and without a file to replace, and by export.
    const WriteOperation operations[] {
        { "save the current preset", [] (params::PresetStore& s, PresetFileFaults&) { return s.saveCurrent(); } },
        { "save as an existing name", [] (params::PresetStore& s, PresetFileFaults&) { return s.saveAs ("Bass/Deep"); } },
        { "save as a new name in a folder", [] (params::PresetStore& s, PresetFileFaults&) { return s.saveAs ("Bass/Fresh"); } },
        { "save as a new name at the top", [] (params::PresetStore& s, PresetFileFaults&) { return s.saveAs ("Fresh"); } },
        { "import", [] (params::PresetStore& s, PresetFileFaults& f) { return s.importPreset (f.outside); } },
        { "import over an existing preset", [] (params::PresetStore& s, PresetFileFaults& f)
          { return s.importPreset (f.outsideKeep, f.keep); } },
        { "export into the folder", [] (params::PresetStore& s, PresetFileFaults& f)
          { return s.exportPreset (f.folder.getChildFile ("Bass/Exported.velkhorn")); } },
    };

    const auto before = contentsBelow (home.getFolder());
    std::vector<std::pair<const char*, bool>> results;
    {
        // The fault ends with this block. Results are only collected inside it, so no expectation
        // is evaluated and no failure message printed while the fault is in force.
        const auto fault = GetParam().apply (*this);
        if (fault == nullptr)
            GTEST_SKIP() << "this fault cannot be made here (permission bits do not bind root); "
                            "the other faults of the table cover the same failure";
        for (const auto& operation : operations)
            results.emplace_back (operation.what, operation.run (*store, *this));
    }

    for (const auto& [what, succeeded] : results)
        EXPECT_FALSE (succeeded) << what << " reported success";

    const auto after = contentsBelow (home.getFolder());
    // Equal sizes, together with every old path being found below, mean that both maps hold the
    // same paths.
    EXPECT_EQ (after.size(), before.size()) << "a file appeared or vanished";
    for (const auto& [path, bytes] : before)
    {
        const auto found = after.find (path);
        ASSERT_NE (found, after.end()) << path << " is gone";
        EXPECT_TRUE (found->second == bytes) << path << " was changed";
    }
    EXPECT_EQ (hiddenFilesBelow (home.getFolder()), juce::StringArray()) << "a temporary file was left behind";

    // The store still shows the preset it had, and the folder still works once the fault is gone.
    EXPECT_EQ (store->currentIndex, current);
    EXPECT_EQ (store->currentDisplayName(), "Keep");
    EXPECT_TRUE (store->saveCurrent());
    EXPECT_TRUE (store->load (indexOf (deep)));
    // SetUp wrote 24 to this file. Had the failed save as "Bass/Deep" reached it, the load would
    // give 48.
    EXPECT_FLOAT_EQ (plain (processor, "cutoffSemis"), 24.0f);
}

// Returns null when the limit could not be set, which makes the test skip instead of passing with
// no fault in place.
std::shared_ptr<void> fileSizeLimit (rlim_t bytes)
{
    auto limit = std::make_shared<FileSizeLimit> (bytes);
    return limit->applied ? limit : nullptr;
}

// Root writes regardless of permission bits, so a probe folder is tried first. Both folders are
// listed because creating or replacing a file needs write permission on its direct parent: Presets
// for "Fresh", Bass for "Bass/Fresh".
std::shared_ptr<void> readOnlyFolders (PresetFileFaults& f)
{
    if (! permissionBitsHold (f.home.getFolder().getChildFile ("probe-folder")))
        return nullptr;
    return std::make_shared<ReadOnlyFolders> (std::vector<juce::File> { f.folder, f.folder.getChildFile ("Bass") });
}

// Each row runs the full list of seven operations, so three rows give 21 attempted writes, or 14
// where one fault cannot be made.
INSTANTIATE_TEST_SUITE_P (Table, WriteFaults, ::testing::Values (
    // Each document is far longer than 100 bytes: the write is cut short, and the
    // next one fails, as when a disk fills up in the middle of a file.
    WriteFaultCase { "full_disk_part_fits", [] (PresetFileFaults&) { return fileSizeLimit (100); } },
    WriteFaultCase { "full_disk_nothing_fits", [] (PresetFileFaults&) { return fileSizeLimit (0); } },
    WriteFaultCase { "read_only_folders", readOnlyFolders }), velkhorn::test::caseName);

// ---- Folders and files that are not what they seem ---------------------------------------------

TEST_F (PresetFileFaults, MissingFolderListsTheBankAloneAndASaveCreatesIt)
{
    // The store was built while the folder existed, so it has to notice the loss on the next scan.
    ASSERT_TRUE (folder.deleteRecursively());
    store->rescan();
    EXPECT_EQ ((int) store->entries.size(), params::factoryPresetCount);
    EXPECT_FALSE (store->loadFile (keep));
    EXPECT_FALSE (store->saveCurrent());
    EXPECT_EQ (store->existingPresetFor ("Keep"), juce::File());

    // Two levels are missing here, Presets and Bass, and the save has to create both.
    EXPECT_TRUE (store->saveAs ("Bass/Again"));
    // No rescan comes in between, so saveAs must have put the new preset into the list itself.
    EXPECT_EQ (userNames(), juce::StringArray ({ "Bass/Again" }));
}

// A path that runs through a regular file can be neither opened nor created. Each call must report
// that, and must not clear the file away to make room for a folder.
TEST_F (PresetFileFaults, PresetFolderThatIsAFileIsNeverWrittenThrough)
{
    const auto blocked = home.getFolder().getChildFile ("Blocked");
    write (blocked, "not a folder");
    params::PresetStore onAFile (processor.apvts, blocked);
    const auto before = contentsBelow (home.getFolder());

    EXPECT_EQ ((int) onAFile.rescan().size(), params::factoryPresetCount);
    EXPECT_FALSE (onAFile.saveAs ("Name"));
    EXPECT_FALSE (onAFile.saveAs ("Folder/Name"));
    EXPECT_FALSE (onAFile.importPreset (outside));
    EXPECT_FALSE (onAFile.loadFile (blocked.getChildFile ("Name.velkhorn")));
    EXPECT_FALSE (onAFile.exportPreset (blocked.getChildFile ("Out.velkhorn")));
    // Calls the low-level write directly, without the checks the store may make before it.
    EXPECT_FALSE (params::replaceFileAtomically (blocked.getChildFile ("x"), juce::String ("x")));

    EXPECT_TRUE (contentsBelow (home.getFolder()) == before);
    EXPECT_EQ (hiddenFilesBelow (home.getFolder()), juce::StringArray());
}

TEST_F (PresetFileFaults, CategoryThatIsAFileIsRefused)
{
    const auto stray = folder.getChildFile ("Lead");
    write (stray, "a stray file where a folder would go");
    const auto before = contentsBelow (home.getFolder());

    EXPECT_FALSE (store->saveAs ("Lead/Name"));
    // Here the stray file blocks a middle element of the path, not the direct parent of the new
    // preset.
    EXPECT_FALSE (store->saveAs ("Lead/Deeper/Name"));
    EXPECT_TRUE (contentsBelow (home.getFolder()) == before);
    EXPECT_EQ (hiddenFilesBelow (home.getFolder()), juce::StringArray());
}

TEST_F (PresetFileFaults, PresetReplacedByAFolderIsNeitherLoadedNorWrittenOver)
{
    // Taken before the swap and used after it without a rescan, so the load below works from a
    // list that still shows a file.
    const int index = indexOf (keep);
    ASSERT_TRUE (store->load (index));
    setPlain (processor, "cutoffSemis", 50.0f);

    // Another program swaps the file for a folder of its own.
    ASSERT_TRUE (keep.deleteFile());
    // Creating the parent of inner.txt makes a folder named Keep.velkhorn, at the very path the
    // current preset came from.
    write (keep.getChildFile ("inner.txt"), "someone else's data");
    const auto before = contentsBelow (home.getFolder());

    EXPECT_FALSE (store->load (index));
    EXPECT_FALSE (store->loadFile (keep));
    EXPECT_FALSE (store->saveCurrent());
    // The refused loads must not have touched any sound setting: the value is still the 50 set
    // above, not the 12 of the old file.
    EXPECT_FLOAT_EQ (plain (processor, "cutoffSemis"), 50.0f);
    // userNames does not rescan, so the refused calls above must have dropped the entry from the
    // list.
    EXPECT_FALSE (userNames().contains ("Keep"));
    EXPECT_EQ (params::loadPresetXml (keep), nullptr);

    // Saving under the name again goes to a file beside the folder, never into or over it.
    EXPECT_TRUE (store->saveAs ("Keep"));
    EXPECT_TRUE (keep.isDirectory());
    const auto after = contentsBelow (home.getFolder());
    for (const auto& [path, bytes] : before)
        EXPECT_TRUE (after.at (path) == bytes) << path;
    EXPECT_TRUE (store->currentFile().existsAsFile());
    // Only the fact that another file was chosen is checked here, not its number.
    EXPECT_NE (store->currentFile(), keep);
}

TEST_F (PresetFileFaults, LinksThatLoopAreSkipped)
{
    const auto self = folder.getChildFile ("Self.velkhorn");
    const auto a = folder.getChildFile ("A.velkhorn");
    const auto b = folder.getChildFile ("B.velkhorn");
    // The second argument is the link to create. Its target need not exist yet, so a link can name
    // itself, and A can point to B before B is there.
    ASSERT_EQ (::symlink (self.getFullPathName().toRawUTF8(), self.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (b.getFullPathName().toRawUTF8(), a.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (a.getFullPathName().toRawUTF8(), b.getFullPathName().toRawUTF8()), 0);
    // A relative target is resolved from the folder holding the link, so Up leads from Bass back
    // to Presets. A scan that followed it would meet Bass/Up again at every level.
    ASSERT_EQ (::symlink ("..", folder.getChildFile ("Bass/Up").getFullPathName().toRawUTF8()), 0);
    const auto before = contentsBelow (home.getFolder());

    store->rescan();
    // Each preset is listed once. Following Up would add the same files again under longer names
    // such as "Bass/Up/Keep".
    EXPECT_EQ (userNames(), juce::StringArray ({ "Keep", "Bass/Deep" }));
    for (const auto& link : { self, a, b })
    {
        EXPECT_EQ (params::loadPresetXml (link), nullptr);
        EXPECT_EQ (params::readPresetName (link), juce::String());
        EXPECT_FALSE (store->loadFile (link));
    }
    EXPECT_TRUE (store->load (indexOf (deep)));
    EXPECT_TRUE (store->saveCurrent());

    EXPECT_TRUE (contentsBelow (home.getFolder()) == before);
    for (const auto& link : { self, a, b })
        EXPECT_TRUE (link.isSymbolicLink()) << link.getFileName();
}

TEST_F (PresetFileFaults, PipesAndDevicesAreNeverOpened)
{
    // Opening a named pipe blocks until someone writes to it: a scan that opened
    // one would hang the host.
    const auto pipe = folder.getChildFile ("Pipe.velkhorn");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    // A read from this device never reaches an end, so a loader that followed the link and read to
    // the end would not return.
    ASSERT_EQ (::symlink ("/dev/zero", folder.getChildFile ("Bass/Zero.velkhorn").getFullPathName().toRawUTF8()), 0);

    std::atomic<bool> finished { false };
    juce::StringArray names;
    // The scan has its own thread so that the test can time it out. Expectations stay on the main
    // thread, and names is read only after the join, which makes the plain array safe to share.
    std::thread scan ([&]
    {
        store->rescan();
        names = userNames();
        names.add (params::readPresetName (pipe));
        finished.store (true);
    });

    // Bounded wait for the scan; if it is stuck on the pipe, a writer releases it.
    for (int i = 0; i < 1000 && ! finished.load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // Noted before the release loop starts, so a scan that finishes only with help still counts as
    // blocked.
    const bool blocked = ! finished.load();
    while (! finished.load())
    {
        // On Linux, opening a pipe for reading and writing does not wait for the other end, and it
        // lets a reader stuck in its own open go on. The loop repeats because the scan could open
        // the pipe more than once.
        const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    scan.join();

    EXPECT_FALSE (blocked) << "the scan opened the pipe and waited for a writer";
    // The last, empty name is the direct readPresetName call on the pipe. Neither Pipe nor Zero
    // appears among the listed presets.
    EXPECT_EQ (names, juce::StringArray ({ "Keep", "Bass/Deep", "" }));
}

TEST_F (PresetFileFaults, FilesComingAndGoingDuringScansAndLoads)
{
    // Another instance (or a sync tool) writes, truncates, deletes and replaces
    // files by folders while this one scans and loads.
    const auto churned = folder.getChildFile ("Bass/Churn.velkhorn");
    std::atomic<bool> stop { false };
    std::thread churn ([&]
    {
        const auto full = presetText ("Churn", 30.0f);
        for (int round = 0; ! stop.load(); ++round)
        {
            // The file goes through five states: complete, cut in half, gone, a folder, and gone
            // again. The last step clears the folder so that the next round can write a file
            // there.
            switch (round % 5)
            {
                case 0: churned.replaceWithText (full, false, false, nullptr); break;
                // The full text has 176 characters; the cut at 88 falls inside the root's start
                // tag, so this half holds no cutoff at all.
                case 1: churned.replaceWithText (full.substring (0, full.length() / 2), false, false, nullptr); break;
                case 2: churned.deleteFile(); break;
                case 3: churned.createDirectory(); break;
                default: churned.deleteRecursively(); break;
            }
            std::this_thread::yield();
        }
        // The loop can stop in any of the five states, so whatever is left is removed here.
        churned.deleteRecursively();
    });

    int loaded = 0;
    int refused = 0;
    for (int round = 0; round < 300; ++round)
    {
        store->rescan();
        const int index = store->indexOfFile (churned);
        // The file can change between the scan and the load, so a valid index may still fail to
        // load. Both outcomes are allowed; only a load that reports success is checked further.
        if (index >= 0 && store->load (index))
        {
            ++loaded;
            // Keep, loaded at the end of the previous round, left 12 behind. A load that claimed
            // success without applying the file would show that value instead of 30.
            EXPECT_FLOAT_EQ (plain (processor, "cutoffSemis"), 30.0f);
        }
        else
        {
            ++refused;
        }
        // The presets nobody touches are there and load every time.
        ASSERT_TRUE (store->load (store->indexOfFile (keep))) << "round " << round;
        ASSERT_FLOAT_EQ (plain (processor, "cutoffSemis"), 12.0f);
    }
    stop.store (true);
    churn.join();

    EXPECT_EQ (loaded + refused, 300);
    // Scanning and loading must write nothing: both files still equal the text SetUp gave them,
    // byte for byte.
    EXPECT_EQ (keep.loadFileAsString(), presetText ("Keep", 12.0f));
    EXPECT_EQ (deep.loadFileAsString(), presetText ("Deep", 24.0f));
}
} // namespace
