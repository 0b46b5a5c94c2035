// Turning typed text into preset names, folders and file paths that never
// leave the user preset folder, and where the per-user data lives.
#include "parameters/PresetPaths.h"

#include "parameters/PresetFile.h"
#include "support/TemporaryHome.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace
{
namespace params = velkhorn::parameters;

// Holds the typed text, the name shown to the user and the stem used for the file. The last two
// differ where a character is fine to show but not to use in a file name.
struct NameCase
{
    const char* what;
    juce::String text;
    juce::String name;
    juce::String stem;
};

class PresetNames : public ::testing::TestWithParam<NameCase> {};

// Both functions get the raw text, so the stem must come out right even when the caller has not
// cleaned the name first.
TEST_P (PresetNames, SanitiseAndStem)
{
    EXPECT_EQ (params::sanitisePresetName (GetParam().text), GetParam().name) << GetParam().what;
    EXPECT_EQ (params::presetFileStem (GetParam().text), GetParam().stem) << GetParam().what;
}

// "Sub: One" keeps its colon as a name but becomes "Sub One" as a stem. "~/x" loses its slash to
// give the name "~x", and then its tilde to give the stem "x". A text that leaves nothing usable
// gets the stem "Preset", even where the name is empty. Seventy characters are cut to the first
// 64.
INSTANTIATE_TEST_SUITE_P (Table, PresetNames, ::testing::Values (
    NameCase { "plain", "Sub One", "Sub One", "Sub One" },
    NameCase { "trimmed", "  Sub One\t ", "Sub One", "Sub One" },
    NameCase { "slashes removed", "a/b\\c", "abc", "abc" },
    NameCase { "dot dot", " .. ", "", "Preset" },
    NameCase { "dot", ".", "", "Preset" },
    NameCase { "three dots", "...", "...", "Preset" },
    NameCase { "tab inside", "Sub\tOne", "SubOne", "SubOne" },
    NameCase { "control characters", juce::String ("A") + juce::String::charToString (1) + "B" + juce::String::charToString (127) + "C", "ABC", "ABC" },
    NameCase { "newline", "Deep\r\nSub", "DeepSub", "DeepSub" },
    NameCase { "accents kept", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f Bass")), juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f Bass")), juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f Bass")) },
    NameCase { "question mark", "?", "?", "Preset" },
    NameCase { "colon", "Sub: One", "Sub: One", "Sub One" },
    NameCase { "home folder", "~", "~", "Preset" },
    NameCase { "home path", "~/x", "~x", "x" },
    NameCase { "other user's home", "~root", "~root", "root" },
    NameCase { "absolute path", "/etc/passwd", "etcpasswd", "etcpasswd" },
    NameCase { "seventy characters", juce::String::repeatedString ("abcdefghij", 7), juce::String::repeatedString ("abcdefghij", 7).substring (0, 64), juce::String::repeatedString ("abcdefghij", 7).substring (0, 64) }), velkhorn::test::caseName);

struct SplitCase
{
    const char* what;
    juce::String text;
    juce::StringArray parts;
};

class PresetPathSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P (PresetPathSplit, FoldersThenName)
{
    EXPECT_EQ (params::splitPresetPath (GetParam().text), GetParam().parts) << GetParam().what;
}

// Elements before the last become folders and are cleaned like file stems, while the last is a
// name and keeps its characters: "?" goes from "Ba:ss?" but stays in "Sub: One?". Empty elements
// and ".." are dropped, not resolved, so "Deep/../Sub" keeps Deep instead of stepping back out of
// it.
INSTANTIATE_TEST_SUITE_P (Table, PresetPathSplit, ::testing::Values (
    SplitCase { "folders and name", " Bass / Deep // Sub One ", { "Bass", "Deep", "Sub One" } },
    SplitCase { "backslashes", "Bass\\Deep\\Sub", { "Bass", "Deep", "Sub" } },
    SplitCase { "only slashes", "///", {} },
    SplitCase { "climbing", "Deep/../Sub", { "Deep", "Sub" } },
    SplitCase { "climbing first", "../../../etc/Sub", { "etc", "Sub" } },
    SplitCase { "home folder", "~/Sub", { "Preset", "Sub" } },
    SplitCase { "illegal folder characters", "Ba:ss?/Deep", { "Bass", "Deep" } },
    SplitCase { "name keeps its characters", "Bass/Sub: One?", { "Bass", "Sub: One?" } }), velkhorn::test::caseName);

class PresetFolderTest : public ::testing::Test
{
protected:
    TemporaryHome home;
    juce::File root = home.getFolder().getChildFile ("Presets");

    void SetUp() override { root.createDirectory(); }

    // The file name and the name inside are given separately, because the lookup tests need files
    // whose two names disagree.
    void writePreset (const juce::String& fileName, const juce::String& name)
    {
        root.getChildFile (fileName).replaceWithText ("<?xml version=\"1.0\"?><VELKHORN_PRESET name=\"" + name + "\"><VELKHORN/></VELKHORN_PRESET>");
    }
};

TEST_F (PresetFolderTest, CategoryFolderStaysBelowTheRoot)
{
    // The last element is the preset's own name and never becomes a folder, so a single element,
    // like an empty list, gives the root itself.
    EXPECT_EQ (params::categoryFolder (root, { "Sub" }), root);
    EXPECT_EQ (params::categoryFolder (root, {}), root);
    EXPECT_EQ (params::categoryFolder (root, { "Bass", "Deep", "Sub" }), root.getChildFile ("Bass").getChildFile ("Deep"));

    // Elements given directly, not through splitPresetPath, are held inside too.
    for (const auto& hostile : { "~", "~root", "..", "/etc", "../..", "." })
    {
        // JUCE takes a child path that starts with "/" or "~" as absolute and resolves "..", so an
        // element passed on unchanged could leave the root.
        const auto folder = params::categoryFolder (root, { hostile, "Sub" });
        EXPECT_TRUE (params::isInsideFolder (folder, root)) << hostile << " -> " << folder.getFullPathName();
    }
}

// The name inside the file decides, not the file name. "Sub One.velkhorn" looks like the match but
// carries "Other", so the second file is the one found.
TEST_F (PresetFolderTest, FileForANameIsTheFileCarryingIt)
{
    writePreset ("Sub One.velkhorn", "Other");
    writePreset ("Sub One 2.velkhorn", "Sub One");
    EXPECT_EQ (params::presetFileFor (root, "Sub One"), root.getChildFile ("Sub One 2.velkhorn"));
}

TEST_F (PresetFolderTest, FileForANewNameIsTheFirstFreeNumber)
{
    writePreset ("Sub One.velkhorn", "Other");
    writePreset ("Sub One 2.velkhorn", "Another");
    // The plain file name and number 2 are taken by presets with other names, so the search goes
    // on to 3. Numbering starts at 2, and a free name gets no number.
    EXPECT_EQ (params::presetFileFor (root, "Sub One"), root.getChildFile ("Sub One 3.velkhorn"));
    EXPECT_EQ (params::presetFileFor (root, "Fresh"), root.getChildFile ("Fresh.velkhorn"));
    // Slashes alone leave no usable stem, so the fallback "Preset" names the file.
    EXPECT_EQ (params::presetFileFor (root, "///"), root.getChildFile ("Preset.velkhorn"));
}

// The two functions treat a match in opposite ways: presetFileFor returns the file to save over,
// while newPresetFileFor passes it by and takes the next free number.
TEST_F (PresetFolderTest, NewFileForANameNeverReplacesTheFileCarryingIt)
{
    writePreset ("Deep.velkhorn", "Deep");
    EXPECT_EQ (params::presetFileFor (root, "Deep"), root.getChildFile ("Deep.velkhorn"));
    EXPECT_EQ (params::newPresetFileFor (root, "Deep"), root.getChildFile ("Deep 2.velkhorn"));
}

TEST (PresetExtension, IsAddedOrReplacedOnce)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    EXPECT_EQ (params::withPresetExtension (folder.getChildFile ("Patch")), folder.getChildFile ("Patch.velkhorn"));
    EXPECT_EQ (params::withPresetExtension (folder.getChildFile ("Patch.txt")), folder.getChildFile ("Patch.velkhorn"));
    EXPECT_EQ (params::withPresetExtension (folder.getChildFile ("Patch.velkhorn")), folder.getChildFile ("Patch.velkhorn"));
    // The extension is recognised in any case and then left as typed.
    EXPECT_EQ (params::withPresetExtension (folder.getChildFile ("Patch.VELKHORN")), folder.getChildFile ("Patch.VELKHORN"));
    // An empty path must stay empty; adding an extension would turn a missing choice into a real
    // path.
    EXPECT_EQ (params::withPresetExtension (juce::File()), juce::File());
}

TEST_F (PresetFolderTest, FileForANameIsNeverAnExistingFolder)
{
    root.getChildFile ("Deep.velkhorn").createDirectory();
    const auto file = params::presetFileFor (root, "Deep");
    // A folder takes up a name just as a file does, so the number moves on to 2.
    EXPECT_EQ (file, root.getChildFile ("Deep 2.velkhorn"));
    EXPECT_FALSE (file.isDirectory());
}

TEST_F (PresetFolderTest, FileForAHostileNameStaysInTheFolder)
{
    for (const auto& hostile : { "~", "~/x", "../x", "..", "/etc/passwd", "~root" })
    {
        const auto file = params::presetFileFor (root, params::sanitisePresetName (hostile));
        // The parent must be the root itself, which is stricter than lying somewhere below it.
        EXPECT_EQ (file.getParentDirectory(), root) << hostile << " -> " << file.getFullPathName();
    }
}

TEST_F (PresetFolderTest, DataDirectoryIsInTheUsersConfigurationFolder)
{
    // The result follows the temporary home, so a fixture must create its home before it asks for
    // this path.
    EXPECT_EQ (params::dataDirectory(), home.getFolder().getChildFile (".config").getChildFile ("Quorvantix").getChildFile ("Velkhorn"));
    EXPECT_FALSE (params::dataDirectory().exists()) << "nothing creates it by asking";
}
} // namespace
