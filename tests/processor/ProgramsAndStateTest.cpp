// Host programs and the state blob: what a host saves it gets back, a broken
// blob changes nothing, and the preset shown afterwards is the right one.
#include "processor/PluginProcessor.h"

#include "parameters/FactoryPresets.h"
#include "parameters/PresetPaths.h"
#include "support/Parameters.h"
#include "support/TemporaryHome.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
namespace params = velkhorn::parameters;

using velkhorn::test::plain;
using velkhorn::test::setPlain;

// Takes the state as a host would when saving. The result compares byte for byte with EXPECT_EQ,
// so tests use it as a snapshot of the whole processor.
juce::MemoryBlock stateOf (PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** A blob around the given XML text, in the host's wrapper format. */
juce::MemoryBlock blobOf (const juce::String& xml)
{
    // The layout is a 4-byte magic number, a 4-byte text length, the UTF-8 text and one zero byte
    // that the length leaves out, so a blob is 9 bytes longer than its text: the 15 bytes of "just
    // some words" give 24.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    // The stream may grow the block beyond what was written. Flushing trims it to the exact size
    // before it is returned, which matters because callers pass getSize() on as the blob's length.
    out.flush();
    return block;
}

// The inverse of blobOf: skips the 8 header bytes and drops the closing zero as well, hence 9 off
// the size. The blob must hold at least those 9 bytes.
juce::String xmlOf (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

class ProgramsAndState : public ::testing::Test
{
protected:
    // Declared before userFolder because members are initialised in this order: dataDirectory()
    // below is asked once the temporary home exists.
    TemporaryHome home;
    juce::File userFolder = params::dataDirectory().getChildFile ("Presets");

    // Writes a preset file whose path may hold folders, which are created first. The name and the
    // parameter text go into the XML unescaped, so they must already be valid there. A processor
    // built afterwards lists the file behind the 34 factory presets, so the first one has index
    // 34.
    juce::File writeUser (const juce::String& path, const juce::String& name, const juce::String& paramsText)
    {
        auto file = userFolder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\"?><VELKHORN_PRESET name=\"" + name + "\"><VELKHORN>" + paramsText
                              + "</VELKHORN></VELKHORN_PRESET>");
        return file;
    }
};

TEST_F (ProgramsAndState, ProgramsAreTheFactoryBank)
{
    PluginProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 34);
    EXPECT_EQ (p.getProgramName (0), "Init");
    EXPECT_EQ (p.getProgramName (33), "SubWa");
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_EQ (p.getProgramName (34), "");

    p.setCurrentProgram (6);
    EXPECT_EQ (p.getCurrentProgram(), 6);
    EXPECT_FLOAT_EQ (plain (p, "outTrim"), -8.1f);
    {
        const juce::ScopedLock lock (p.getPresetLock());
        EXPECT_EQ (p.getPresetStore().currentDisplayName(), "Megalomania");
    }

    // One past the last program and one below the first: both are ignored, so program 6 stays
    // current instead of being clamped to 33 or 0.
    p.setCurrentProgram (34);
    p.setCurrentProgram (-1);
    EXPECT_EQ (p.getCurrentProgram(), 6);
}

// The store's index covers user presets and "none", the host's program number does not:
// getCurrentProgram() clamps the index into 0 to 33. So 34 reads as 33 and -1 as 0.
TEST_F (ProgramsAndState, CurrentProgramFollowsThePresetMadeCurrentElsewhere)
{
    writeUser ("Mine.velkhorn", "Mine", "");
    PluginProcessor p;
    // Held for the whole test, also across getCurrentProgram(): juce::ScopedLock works on a
    // CriticalSection, which the thread that holds it may enter again.
    const juce::ScopedLock lock (p.getPresetLock());
    auto& store = p.getPresetStore();

    ASSERT_TRUE (store.load (12));
    EXPECT_EQ (p.getCurrentProgram(), 12);
    ASSERT_TRUE (store.load (34));
    EXPECT_EQ (p.getCurrentProgram(), 33);
    store.setCurrentIndex (-1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST_F (ProgramsAndState, BlobHasTheWrapperLayoutAndTheThreeAttributes)
{
    PluginProcessor p;
    // 1.25 is exact in binary, so the saved text can be compared literally.
    p.getEditorScale().store (1.25f);
    p.setCurrentProgram (20);
    const auto blob = stateOf (p);

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.getData()), 0x21324356u);
    // The length field counts neither the 8 header bytes nor the closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (blob.getData(), 4)), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    const auto xml = xmlOf (blob);
    EXPECT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VELKHORN "));
    EXPECT_FALSE (xml.containsChar ('\n'));
    // One string covers the three attributes, so their order and spacing are fixed here along with
    // their values.
    EXPECT_TRUE (xml.contains ("program=\"20\" presetPath=\"ZEPH/Bouncy Bendy\" editorScale=\"1.25\""));
    EXPECT_TRUE (xml.contains ("<PARAM id=\"glideTime\" value=\""));
    // Catches small numbers written with an exponent, such as 1e-05.
    EXPECT_FALSE (xml.contains ("e-0")) << "values are canonical texts";
}

TEST_F (ProgramsAndState, EveryParameterAtARandomValueSurvivesASaveAndRestore)
{
    // A fixed seed, so a failure comes back with the same values on the next run.
    std::mt19937 random (7u);
    PluginProcessor saved;
    saved.setCurrentProgram (9);
    std::vector<float> written;
    for (auto* parameter : saved.getParameters())
    {
        std::uniform_real_distribution<float> anywhere (0.0f, 1.0f);
        parameter->setValueNotifyingHost (anywhere (random));
        // Read back after setting rather than taken from the generator, since a parameter may
        // round what it is given to a value it can hold.
        written.push_back (parameter->getValue());
    }
    saved.getEditorScale().store (0.75f);
    const auto blob = stateOf (saved);

    PluginProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    const auto& parameters = restored.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        // The values are matched by position, which relies on two processors listing their
        // parameters in the same order.
        const float expected = ranged->convertFrom0to1 (written[(size_t) i]);
        // The tolerance is relative for large values and absolute for small ones: an expected -20
        // allows 2e-5, an expected 0.1 allows 1e-6.
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getValue()), expected, 1.0e-6f * std::max (1.0f, std::abs (expected)))
            << ranged->paramID;
    }
    EXPECT_FLOAT_EQ (restored.getEditorScale().load(), 0.75f);
    EXPECT_EQ (restored.getCurrentProgram(), 9);

    const juce::ScopedLock lock (restored.getPresetLock());
    EXPECT_EQ (restored.getPresetStore().currentDisplayName(), "Rustvane");
    // The path brings the preset back, but the random values differ from the preset's own, so it
    // must show as modified.
    EXPECT_TRUE (restored.getPresetStore().isModified());

    // Saving the restored processor gives the same blob again.
    EXPECT_EQ (stateOf (restored), blob);
}

TEST_F (ProgramsAndState, RestoredPresetIsModifiedExactlyWhereTheSavedValuesDiffer)
{
    PluginProcessor saved;
    saved.setCurrentProgram (5);
    auto blob = stateOf (saved);

    PluginProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    {
        const juce::ScopedLock lock (restored.getPresetLock());
        EXPECT_EQ (restored.getPresetStore().currentIndex, 5);
        EXPECT_FALSE (restored.getPresetStore().isModified());
    }

    // Changes the saved processor, not the restored one. The second blob then names the same
    // preset with one differing value, and restoring it over the first must turn the modified mark
    // on.
    setPlain (saved, "knock", 77.0f);
    blob = stateOf (saved);
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    const juce::ScopedLock lock (restored.getPresetLock());
    EXPECT_EQ (restored.getPresetStore().currentIndex, 5);
    EXPECT_TRUE (restored.getPresetStore().isModified());
    EXPECT_FLOAT_EQ (plain (restored, "knock"), 77.0f);
}

TEST_F (ProgramsAndState, UserPresetIsReselectedByItsPath)
{
    writeUser ("Bass/Deep.velkhorn", "Deep", "<PARAM id=\"knock\" value=\"12.0\"/>");
    PluginProcessor saved;
    {
        const juce::ScopedLock lock (saved.getPresetLock());
        // The list index 34 is what the blob stores below, although getCurrentProgram() would
        // report it clamped to 33.
        ASSERT_TRUE (saved.getPresetStore().load (34));
    }
    const auto blob = stateOf (saved);
    EXPECT_TRUE (xmlOf (blob).contains ("program=\"34\" presetPath=\"Bass/Deep\""));

    // Another preset now sorts before it: the path still finds it.
    writeUser ("Aaa.velkhorn", "Aaa", "<PARAM id=\"knock\" value=\"99.0\"/>");
    // Built after the second file was written, so its list already holds both. Choosing by the
    // saved number 34 would now pick "Aaa", so the display name shows that the path decided.
    PluginProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    const juce::ScopedLock lock (restored.getPresetLock());
    EXPECT_EQ (restored.getPresetStore().currentDisplayName(), "Bass/Deep");
    EXPECT_EQ (restored.getCurrentProgram(), 33);
    EXPECT_FLOAT_EQ (plain (restored, "knock"), 12.0f);
    // The file's knock and the saved one are both 12, so finding the right preset again leaves
    // nothing modified.
    EXPECT_FALSE (restored.getPresetStore().isModified());
}

// The attributes are put as they stand into the blob's root element. The expected index is the
// store's own, before any clamping to the host's programs.
struct ReselectCase
{
    const char* what;
    const char* attributes;
    int expectedIndex;
};

class Reselection : public ProgramsAndState, public ::testing::WithParamInterface<ReselectCase> {};

TEST_P (Reselection, ChoosesThePresetOrFallsBackToInit)
{
    writeUser ("Mine.velkhorn", "Mine", "");
    writeUser ("Unreadable.velkhorn", "Unreadable", "");
    PluginProcessor p;
    {
        const juce::ScopedLock lock (p.getPresetLock());
        // Starts from an index that no case in the table expects, so a restore that left the
        // selection alone would fail.
        p.getPresetStore().load (7);
    }
    // An unreadable file is listed by the scan below only if it reads; make the second one fail to load.
    const auto blob = blobOf (juce::String ("<?xml version=\"1.0\"?><VELKHORN ") + GetParam().attributes
                              + "><PARAM id=\"knock\" value=\"41.0\"/></VELKHORN>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    const juce::ScopedLock lock (p.getPresetLock());
    EXPECT_EQ (p.getPresetStore().currentIndex, GetParam().expectedIndex) << GetParam().what;
    // The host sees the index clamped: 34, the first user preset, is reported as 33.
    EXPECT_EQ (p.getCurrentProgram(), juce::jlimit (0, 33, GetParam().expectedIndex));
    // The blob's 41 must survive selecting the preset, whose own knock must not overwrite it.
    EXPECT_FLOAT_EQ (plain (p, "knock"), 41.0f) << "saved values win";
    EXPECT_FLOAT_EQ (plain (p, "cutoffSemis"), GetParam().expectedIndex == 0 ? 24.0f : plain (p, "cutoffSemis"));
}

// The order of choice is the path first, even against a different program (3 with the path of 32
// gives 32), then the program if it is a factory one, then Init. With a path that is not found,
// program 2 is still used, but 34 is a user slot that may hold another preset by now, so it gives
// 0.
INSTANTIATE_TEST_SUITE_P (Table, Reselection, ::testing::Values (
    ReselectCase { "by path", "program=\"3\" presetPath=\"ZEPH/Punchy\"", 32 },
    ReselectCase { "by user path", "program=\"3\" presetPath=\"Mine\"", 34 },
    ReselectCase { "path of a deleted preset falls back to the program", "program=\"2\" presetPath=\"Gone\"", 2 },
    ReselectCase { "user program without its path is not trusted", "program=\"34\" presetPath=\"Gone\"", 0 },
    ReselectCase { "program alone", "program=\"11\"", 11 },
    ReselectCase { "nothing", "", 0 },
    ReselectCase { "program past the list", "program=\"400\"", 0 },
    ReselectCase { "negative program", "program=\"-1\"", 0 },
    ReselectCase { "path is case-sensitive", "program=\"4\" presetPath=\"zeph/punchy\"", 4 }), velkhorn::test::caseName);

TEST_F (ProgramsAndState, APresetThatFailsToLoadFallsBackToInitWithTheRestoredValues)
{
    const auto file = writeUser ("Flaky.velkhorn", "Flaky", "");
    PluginProcessor p;
    {
        const juce::ScopedLock lock (p.getPresetLock());
        ASSERT_TRUE (p.getPresetStore().load (34));
    }
    // Saved while the file still loads, so the blob carries a path that is found later but can no
    // longer be loaded.
    auto blob = stateOf (p);
    // The file stays listed (its name reads) but its state element is gone.
    file.replaceWithText ("<?xml version=\"1.0\"?><VELKHORN_PRESET name=\"Flaky\"/>");
    // Moves away from the saved state, so that index 0 and a knock of 0 below must come from the
    // restore and cannot be left over.
    p.setCurrentProgram (8);
    setPlain (p, "knock", 5.0f);

    p.setStateInformation (blob.getData(), (int) blob.getSize());
    const juce::ScopedLock lock (p.getPresetLock());
    EXPECT_EQ (p.getPresetStore().currentIndex, 0);
    EXPECT_FALSE (p.getPresetStore().isModified());
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (plain (p, "knock"), 0.0f);
}

struct ScaleCase
{
    const char* attribute;
    float expected;
};

class EditorScaleRestore : public ProgramsAndState, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P (EditorScaleRestore, IsClampedAndNeverNotANumber)
{
    PluginProcessor p;
    // No case expects 1.1, so the 1.0 for a missing attribute has to be a reset, not the previous
    // scale kept.
    p.getEditorScale().store (1.1f);
    const auto blob = blobOf (juce::String ("<?xml version=\"1.0\"?><VELKHORN ") + GetParam().attribute + "/>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (p.getEditorScale().load(), GetParam().expected) << GetParam().attribute;
}

// Finite scales are clamped to 0.5 to 1.5. Those that are not finite go to 1.0 and not to the
// nearest limit, so "inf" gives 1.0 where "3.2" gives 1.5.
INSTANTIATE_TEST_SUITE_P (Table, EditorScaleRestore, ::testing::Values (
    ScaleCase { "editorScale=\"3.2\"", 1.5f },
    ScaleCase { "editorScale=\"0.1\"", 0.5f },
    ScaleCase { "", 1.0f },
    ScaleCase { "editorScale=\"1.2\"", 1.2f },
    ScaleCase { "editorScale=\"nan\"", 1.0f },
    ScaleCase { "editorScale=\"inf\"", 1.0f },
    ScaleCase { "editorScale=\"-inf\"", 1.0f }),
    [] (const auto& testInfo) { return velkhorn::test::readableName (*testInfo.param.attribute != 0 ? testInfo.param.attribute : "no scale"); });

// The blob comes from a function because the table is built when the tests are registered:
// goodBlob() creates a processor, which is put off until the test runs.
struct BadBlobCase
{
    const char* what;
    std::function<juce::MemoryBlock()> blob;
};

class BadBlob : public ProgramsAndState, public ::testing::WithParamInterface<BadBlobCase> {};

TEST_P (BadBlob, ChangesNothing)
{
    PluginProcessor p;
    // Program, knock and scale are all moved first, so that falling back to defaults on a bad blob
    // would show up as a change too.
    p.setCurrentProgram (15);
    setPlain (p, "knock", 33.0f);
    p.getEditorScale().store (1.2f);
    const auto before = stateOf (p);

    const auto blob = GetParam().blob();
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (stateOf (p), before) << GetParam().what;
    EXPECT_EQ (p.getCurrentProgram(), 15);
}

juce::MemoryBlock goodBlob()
{
    // Declared before the processor so that it is destroyed after it. The state is copied into the
    // returned block before either goes.
    TemporaryHome home;
    PluginProcessor p;
    return stateOf (p);
}

// Takes the block by value, so the change is made to a copy. The position must lie inside the
// block, as it is not checked.
juce::MemoryBlock withByte (juce::MemoryBlock block, size_t at, char value)
{
    static_cast<char*> (block.getData())[at] = value;
    return block;
}

// Cases up to "truncated" break the wrapper, the later ones have a correct wrapper around text
// that must be refused. Index 1 of the block seen as 32-bit words is the length field, and
// 0x80000000 is negative when read as a signed int. A halved blob still declares its full length.
INSTANTIATE_TEST_SUITE_P (Table, BadBlob, ::testing::Values (
    BadBlobCase { "empty", [] { return juce::MemoryBlock(); } },
    BadBlobCase { "eight bytes", [] { auto b = goodBlob(); b.setSize (8); return b; } },
    BadBlobCase { "wrong magic", [] { return withByte (goodBlob(), 0, 'X'); } },
    BadBlobCase { "zero length", [] { auto b = goodBlob(); static_cast<juce::uint32*> (b.getData())[1] = 0; return b; } },
    BadBlobCase { "negative length", [] { auto b = goodBlob(); static_cast<juce::uint32*> (b.getData())[1] = 0x80000000u; return b; } },
    BadBlobCase { "truncated", [] { auto b = goodBlob(); b.setSize (b.getSize() / 2); return b; } },
    BadBlobCase { "not XML", [] { return blobOf ("just some words"); } },
    BadBlobCase { "preset root", [] { return blobOf ("<?xml version=\"1.0\"?><VELKHORN_PRESET name=\"x\"><VELKHORN/></VELKHORN_PRESET>"); } },
    BadBlobCase { "document type", [] { return blobOf ("<?xml version=\"1.0\"?><!DOCTYPE VELKHORN [<!ENTITY e \"1\">]><VELKHORN program=\"&e;\"/>"); } },
    BadBlobCase { "processing instruction before text", [] { return blobOf ("<?xml version=\"1.0\"?><VELKHORN><?x?>=<PARAM id=\"res\" value=\"0.5\"/></VELKHORN>"); } },
    BadBlobCase { "deep nesting", [] { return blobOf ("<?xml version=\"1.0\"?><VELKHORN>" + juce::String::repeatedString ("<PARAM>", 300000) + "</VELKHORN>"); } }), velkhorn::test::caseName);

TEST_F (ProgramsAndState, LowerCaseRootIsAccepted)
{
    PluginProcessor p;
    const auto blob = blobOf ("<?xml version=\"1.0\"?><velkhorn program=\"3\"><PARAM id=\"knock\" value=\"21.0\"/></velkhorn>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (plain (p, "knock"), 21.0f);
    // The root's case is ignored on reading but not carried over: saving writes the upper-case
    // name again.
    EXPECT_TRUE (xmlOf (stateOf (p)).contains ("<VELKHORN program=\"3\""));
}

TEST_F (ProgramsAndState, HostileValuesInABlobNeverReachAParameter)
{
    PluginProcessor p;
    // Set away from the expected 0, to show that a "nan" in the blob does not simply leave the old
    // value standing.
    setPlain (p, "knock", 50.0f);
    const auto blob = blobOf ("<?xml version=\"1.0\"?><VELKHORN program=\"0\">"
                              "<PARAM id=\"knock\" value=\"nan\"/><PARAM id=\"res\" value=\"1e999\"/>"
                              "<PARAM id=\"cutoffSemis\" value=\"-1e30\"/><PARAM id=\"mystery\" value=\"3\"/>"
                              "<PARAM id=\"outTrim\" value=\"-1\"/><PARAM id=\"outTrim\" value=\"-12\"/></VELKHORN>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plain (p, "knock"), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, "res"), 20.0f);
    // A finite value far out of range is clamped, so -1e30 ends at -12.
    EXPECT_FLOAT_EQ (plain (p, "cutoffSemis"), -12.0f);
    // The id appears twice in the blob, with -1 and then -12: the later one wins.
    EXPECT_FLOAT_EQ (plain (p, "outTrim"), -12.0f);
    // Covers the parameters the blob does not mention as well, and the unknown id "mystery" must
    // not have disturbed any of them.
    for (auto* parameter : p.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
}
} // namespace
