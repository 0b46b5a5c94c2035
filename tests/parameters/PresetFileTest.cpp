// The preset file: its exact bytes, a round trip of every parameter, and what
// a defensive read makes of broken and hostile files.
#include "PresetTestProcessor.h"

#include "parameters/ParameterLayout.h"
#include "parameters/FactoryPresets.h"
#include "parameters/PresetFile.h"
#include "parameters/PresetStore.h"
#include "parameters/StateTree.h"
#include "support/TemporaryHome.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <random>

using velkhorn::test::plain;
using velkhorn::test::setPlain;

namespace
{
namespace params = velkhorn::parameters;

// The store is constructed with the other members, before SetUp creates the folder, so it starts
// with no user files. A test that needs them listed must rescan or build another store.
class PresetFileTest : public ::testing::Test
{
protected:
    TemporaryHome home;
    juce::File folder = home.getFolder().getChildFile ("files");
    PresetTestProcessor processor;
    params::PresetStore store { processor.apvts, folder };

    void SetUp() override { folder.createDirectory(); }

    // Writes the text as given, keeping its line endings and adding no byte order mark, because
    // several tests depend on exact sizes and bytes.
    juce::File write (const juce::String& fileName, const juce::String& text)
    {
        auto file = folder.getChildFile (fileName);
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }
};

// Checks the start and end of the document literally, and the lines between them by order and
// count, so a new parameter in the middle does not need a new expected text.
TEST_F (PresetFileTest, DocumentHasTheExactLayout)
{
    setPlain (processor, "ampAttack", 7.97f);
    const auto text = params::presetDocumentText (*store.createPresetXml ("Deep"));

    // The version comes from the build's macro, joined to the literals around it, so a version
    // change does not break the test. The XML declaration is followed by an empty line.
    const juce::String expectedStart = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n")
                                       + "<VELKHORN_PRESET name=\"Deep\" schema=\"2\" version=\"" VELKHORN_VERSION_STRING "\">\r\n"
                                       + "  <VELKHORN>\r\n"
                                       + "    <PARAM id=\"ampAttack\" value=\"7.97\"/>\r\n"
                                       + "    <PARAM id=\"ampDecay\" value=\"60.0\"/>\r\n";
    EXPECT_TRUE (text.startsWith (expectedStart)) << text.substring (0, 300);
    EXPECT_TRUE (text.endsWith ("    <PARAM id=\"wheelToRes\" value=\"0.0\"/>\r\n  </VELKHORN>\r\n</VELKHORN_PRESET>\r\n"));

    juce::StringArray lines;
    lines.addLines (text);
    int paramLines = 0;
    // Starts empty, which compares below every identifier, so the first line passes the order
    // check.
    juce::String previousId;
    for (const auto& line : lines)
    {
        if (! line.startsWith ("    <PARAM id=\""))
            continue;
        ++paramLines;
        const auto id = line.fromFirstOccurrenceOf ("id=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        // The comparison is strict, so a repeated identifier fails as well as a misplaced one.
        // Together with the count below, this means each line stands for a different parameter.
        EXPECT_LT (previousId.compare (id), 0) << "order at " << id;
        previousId = id;
    }
    EXPECT_EQ (paramLines, params::parameterCount);
    // The first \n must come directly after a \r. Without any line break the two sides would be -1
    // and 0, and the check would fail too.
    EXPECT_EQ (text.indexOf ("\n"), text.indexOf ("\r\n") + 1);
}

// The start tag wraps once it grows too long for one line. The 17 spaces are the length of
// "<VELKHORN_PRESET ", so schema lines up under name.
TEST_F (PresetFileTest, LongNamePushesSchemaAndVersionToTheNextLine)
{
    const auto name = juce::String::repeatedString ("x", 64);
    const auto text = params::presetDocumentText (*store.createPresetXml (name));
    EXPECT_TRUE (text.contains ("<VELKHORN_PRESET name=\"" + name + "\"\r\n                 schema=\"2\" version=\""))
        << text.substring (0, 200);
}

TEST_F (PresetFileTest, WritingTwiceGivesTheSameBytes)
{
    // Float noise in the parameters never shows in the file.
    setPlain (processor, "lfoRate", 0.4609999f);
    const auto first = params::presetDocumentText (*store.createPresetXml ("A"));
    setPlain (processor, "lfoRate", 0.4610001f);
    const auto second = params::presetDocumentText (*store.createPresetXml ("A"));
    EXPECT_EQ (first, second);
    EXPECT_TRUE (first.contains ("<PARAM id=\"lfoRate\" value=\"0.461\"/>"));
}

TEST_F (PresetFileTest, EveryParameterAtARandomValueRoundTrips)
{
    // The fixed seed makes the generator give the same sequence in each run, so a failure can be
    // repeated.
    std::mt19937 random (20240611u);
    std::vector<float> written;
    for (auto* parameter : processor.getParameters())
    {
        std::uniform_real_distribution<float> anywhere (0.0f, 1.0f);
        parameter->setValueNotifyingHost (anywhere (random));
        // The value is read back because a stepped or choice parameter may settle on a value near
        // the one it was given. The comparison must use what the parameter held when the file was
        // written.
        written.push_back (parameter->getValue());
    }

    const auto file = folder.getChildFile ("Random.velkhorn");
    ASSERT_TRUE (params::writePresetFile (*store.createPresetXml ("Random"), file));

    // A second processor starts from its defaults, so the random values can reach it only through
    // the file.
    PresetTestProcessor fresh;
    // Built after the file was written: its own first scan has to find the preset, as no rescan
    // follows.
    params::PresetStore freshStore { fresh.apvts, folder };
    const int index = freshStore.indexOfFile (file);
    // An unknown file would give a negative index and a factory preset a smaller one; both fail
    // here.
    ASSERT_GE (index, params::factoryPresetCount);
    ASSERT_TRUE (freshStore.load (index));

    const auto& parameters = fresh.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        // The comparison is made in plain units, which is what the file stores, not in the
        // normalised 0 to 1 range.
        const float expected = ranged->convertFrom0to1 (written[(size_t) i]);
        const float loaded = ranged->convertFrom0to1 (ranged->getValue());
        // The tolerance grows with the value: 1e-6 up to a magnitude of 1, but 0.02 for a value of
        // 20000, where a float cannot hold a fixed millionth.
        EXPECT_NEAR (loaded, expected, 1.0e-6f * std::max (1.0f, std::abs (expected))) << ranged->paramID;
    }
    EXPECT_FALSE (freshStore.isModified());
}

// Follows one target through a first write, a replacement and a possible refusal, then counts what
// is left in the folder.
TEST_F (PresetFileTest, AWriteNeverLeavesAHalfFileOrATemporaryBehind)
{
    const auto target = folder.getChildFile ("Keep.velkhorn");
    ASSERT_TRUE (params::replaceFileAtomically (target, juce::String ("old")));
    ASSERT_TRUE (params::replaceFileAtomically (target, juce::String ("new")));
    EXPECT_EQ (target.loadFileAsString(), "new");

    // A target that is a folder is refused and nothing is written.
    const auto aFolder = folder.getChildFile ("Sub.velkhorn");
    aFolder.createDirectory();
    EXPECT_FALSE (params::replaceFileAtomically (aFolder, juce::String ("x")));
    EXPECT_TRUE (aFolder.isDirectory());

    // A folder that cannot be written keeps the old file.
    folder.setReadOnly (true, false);
    // Kept in a variable so that the folder is writable again before any check runs. The write can
    // succeed when the tests run as root, so the old content is only expected after a refusal.
    const bool refused = ! params::replaceFileAtomically (target, juce::String ("lost"));
    folder.setReadOnly (false, false);
    if (refused)
    {
        EXPECT_EQ (target.loadFileAsString(), "new");
    }

    // The two visible entries are Keep.velkhorn and the folder Sub.velkhorn.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 2);
    // This count includes hidden files but not folders, so Keep.velkhorn must be the only one; a
    // hidden temporary file would make it 2.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "a temporary file was left behind";
}

struct BadFileCase
{
    const char* what;
    // A function, so that a document is built only when its test runs. Some rows need a whole
    // processor or a megabyte of text.
    std::function<juce::String()> text;
    bool parses;            // loadPresetXml gives a document
    const char* name;       // readPresetName
};

class PresetFileRead : public PresetFileTest, public ::testing::WithParamInterface<BadFileCase> {};

// The two readers are checked separately because they can differ: a document may parse and still
// give no preset name.
TEST_P (PresetFileRead, RefusesCleanly)
{
    const auto file = write ("case.velkhorn", GetParam().text());
    EXPECT_EQ (params::loadPresetXml (file) != nullptr, GetParam().parses) << GetParam().what;
    EXPECT_EQ (params::readPresetName (file), juce::String (GetParam().name)) << GetParam().what;
}

// The smallest document with a chosen root and attributes. The attributes string must bring its
// own leading space.
juce::String minimal (const juce::String& root, const juce::String& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + attributes + "><VELKHORN/></" + root + ">\r\n";
}

// Uses its own processor and a store without a folder, so the text holds default settings and
// depends on no files.
juce::String wholeDocument()
{
    PresetTestProcessor p;
    juce::File none;
    params::PresetStore store (p.apvts, none);
    return params::presetDocumentText (*store.createPresetXml ("Deep"));
}

// Pads a small document with a comment to an exact size. All characters are ASCII, so characters
// and bytes are the same number.
juce::String ofSize (int bytes)
{
    const auto head = minimal ("VELKHORN_PRESET", " name=\"Big\"");
    // The 9 stands for "<!--", "-->" and the final \r\n. The head has 99 characters, so 1 MiB
    // needs 1048576 - 99 - 9 = 1048468 of padding. A size below 108 would not work.
    return head + "<!--" + juce::String::repeatedString ("x", bytes - head.length() - 9) + "-->\r\n";
}

// The root matches in any case, while the attribute must be exactly "name". A wrong root still
// parses but yields no name. A literal document type marker is refused wherever it stands, even in
// a comment or a value. The size limit includes 1 MiB itself. The nested text is 200000 times
// three characters, about 600000, so its size is not what gets it refused. In each row where
// parsing fails, the name is empty too.
INSTANTIATE_TEST_SUITE_P (Table, PresetFileRead, ::testing::Values (
    BadFileCase { "good", [] { return minimal ("VELKHORN_PRESET", " name=\"Deep\""); }, true, "Deep" },
    BadFileCase { "whole document", [] { return wholeDocument(); }, true, "Deep" },
    BadFileCase { "root in lower case", [] { return minimal ("velkhorn_preset", " name=\"Deep\""); }, true, "Deep" },
    BadFileCase { "attribute Name", [] { return minimal ("VELKHORN_PRESET", " Name=\"Deep\""); }, true, "" },
    BadFileCase { "wrong root", [] { return minimal ("SOMETHING", " name=\"Deep\""); }, true, "" },
    BadFileCase { "truncated between elements", [] { return wholeDocument().upToLastOccurrenceOf ("<PARAM id=\"knock\"", false, false); }, false, "" },
    BadFileCase { "truncated inside an element", [] { return wholeDocument().upToLastOccurrenceOf ("id=\"knock\" val", true, false); }, false, "" },
    BadFileCase { "empty", [] { return juce::String(); }, false, "" },
    BadFileCase { "not XML", [] { return juce::String ("VC2!\x01\x02 binary junk"); }, false, "" },
    BadFileCase { "document type", [] { return "<?xml version=\"1.0\"?>\r\n<!DOCTYPE x [<!ENTITY a \"aaaa\">]>\r\n<VELKHORN_PRESET name=\"&a;\"><VELKHORN/></VELKHORN_PRESET>"; }, false, "" },
    BadFileCase { "document type in a comment", [] { return minimal ("VELKHORN_PRESET", " name=\"Deep\"") + "<!-- <!DOCTYPE -->"; }, false, "" },
    BadFileCase { "document type in a value", [] { return minimal ("VELKHORN_PRESET", " name=\"&lt;!DOCTYPE\" other=\"<!DOCTYPE\""); }, false, "" },
    BadFileCase { "exactly 1 MiB", [] { return ofSize (1024 * 1024); }, true, "Big" },
    BadFileCase { "one byte over 1 MiB", [] { return ofSize (1024 * 1024 + 1); }, false, "" },
    BadFileCase { "processing instruction before text", [] { return minimal ("VELKHORN_PRESET", " name=\"Deep\"").replace ("<VELKHORN/>", "<VELKHORN> <?pi x?>=</VELKHORN>"); }, false, "" },
    BadFileCase { "processing instruction before the root", [] { return "<?xml version=\"1.0\"?><?pi x?>" + minimal ("VELKHORN_PRESET", " name=\"Deep\"").fromFirstOccurrenceOf ("?>", false, false); }, false, "" },
    BadFileCase { "deep nesting", [] { return minimal ("VELKHORN_PRESET", " name=\"Deep\"").replace ("<VELKHORN/>", juce::String::repeatedString ("<a>", 200000)); }, false, "" },
    BadFileCase { "schema and version are not read", [] { return minimal ("VELKHORN_PRESET", " name=\"Old\" schema=\"1\" version=\"banana\""); }, true, "Old" }), velkhorn::test::caseName);

// An empty path, a missing file and a folder all give the same null or empty result as a broken
// document, so callers need only one check.
TEST_F (PresetFileTest, MissingPathsAndFoldersGiveNothing)
{
    EXPECT_EQ (params::loadPresetXml (juce::File()), nullptr);
    EXPECT_EQ (params::loadPresetXml (folder.getChildFile ("missing.velkhorn")), nullptr);
    EXPECT_EQ (params::loadPresetXml (folder), nullptr);
    EXPECT_EQ (params::readPresetName (folder), juce::String());
}
} // namespace
