// The factory bank compiled into the program: its names, folders and order,
// and every compiled text a complete, canonical preset file.
#include "PresetTestProcessor.h"

#include "parameters/FactoryPresets.h"
#include "parameters/ParameterLayout.h"
#include "parameters/PresetFile.h"
#include "parameters/PresetStore.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace
{
namespace params = velkhorn::parameters;

// The order is part of the contract, because other tests here pick presets by position: 6 is
// Megalomania and 14 is Uhh what right. Init comes first. After it the names run alphabetically
// without regard to case, first the 17 presets without a folder, then the 16 in ZEPH. That is why
// Dampknot stands between Da Sub and DaSub2.
TEST (FactoryBank, HoldsTheNamedPresetsInOrder)
{
    const std::vector<std::pair<const char*, const char*>> expected {
        { "Init", "" }, { "Bylines", "" }, { "Come Back Around", "" }, { "Go Away", "" }, { "GRIND IT IN", "" },
        { "Kickfinger", "" }, { "Megalomania", "" }, { "Pentadeux", "" }, { "Receive This", "" }, { "Rustvane", "" },
        { "Saw it All", "" }, { "Spies", "" }, { "Swine", "" }, { "Think I Got It", "" }, { "Uhh what right", "" },
        { "Unikicker", "" }, { "Whamp", "" }, { "Wire Brush", "" },
        { "BoomPluck", "ZEPH" }, { "BooWa", "ZEPH" }, { "Bouncy Bendy", "ZEPH" }, { "Buzz Bend", "ZEPH" },
        { "Da Sub", "ZEPH" }, { "Dampknot", "ZEPH" }, { "DaSub2", "ZEPH" }, { "DooWa", "ZEPH" }, { "Fennelwub", "ZEPH" },
        { "Filt Grind Unison", "ZEPH" }, { "Garage Door", "ZEPH" }, { "Gravelstomp", "ZEPH" }, { "Offstab Bass", "ZEPH" },
        { "Open Up", "ZEPH" }, { "Punchy", "ZEPH" }, { "SubWa", "ZEPH" }
    };

    const auto& bank = params::factoryPresets();
    // A size mismatch must end the test here, since the loop below indexes both lists with the
    // same i.
    ASSERT_EQ (bank.size(), expected.size());
    ASSERT_EQ ((int) bank.size(), params::factoryPresetCount);
    for (size_t i = 0; i < bank.size(); ++i)
    {
        EXPECT_EQ (bank[i].name, juce::String (expected[i].first)) << "index " << i;
        EXPECT_EQ (bank[i].category, juce::String (expected[i].second)) << "index " << i;
        // Init is skipped because it has no file; the two checks after the loop cover it.
        if (i > 0)
        {
            // The bank's file name carries no folder. The folder is held in category alone.
            EXPECT_EQ (bank[i].fileName, bank[i].name + ".velkhorn");
        }
    }
    // Init carries neither a file nor values, so loading it has to take its state from the
    // parameter defaults. InitIsExactlyTheDefaultState checks that.
    EXPECT_TRUE (bank[0].fileName.isEmpty());
    EXPECT_TRUE (bank[0].values.empty());
}

// Eight threads ask for the bank at once and each keeps the address it was given. Equal addresses
// mean that all of them got the same object.
TEST (FactoryBank, IsBuiltOnceForEveryThread)
{
    std::vector<const std::vector<params::FactoryPreset>*> seen (8, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop moves on while the thread runs. Each thread
    // writes only its own element and the vector never grows, so no lock is needed, and the joins
    // come before the first read.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &params::factoryPresets(); });
    for (auto& t : threads)
        t.join();
    for (const auto* bank : seen)
        EXPECT_EQ (bank, &params::factoryPresets());
}

// The parameter is a row of embeddedPresets, which has no row for Init. It is not a bank index, so
// the test looks the preset up by name.
class FactoryText : public ::testing::TestWithParam<size_t> {};

TEST_P (FactoryText, IsACompleteCanonicalPresetFileWithinTheSizeBound)
{
    // The suite is instantiated with a literal 33. This check fails as soon as the table and that
    // number part, so a new row cannot stay untested unnoticed.
    ASSERT_EQ (params::embeddedPresetCount, 33u);
    const auto& row = params::embeddedPresets[GetParam()];
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (row.xmlText), (int) row.byteCount);
    const auto fileName = juce::String (row.fileName);
    // Strips an optional folder and the extension: "ZEPH/SubWa.velkhorn" would give "SubWa".
    // Without a slash JUCE returns the whole string, so names outside a folder work too.
    const auto name = fileName.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);

    EXPECT_GE (row.byteCount, 2828u) << fileName;
    EXPECT_LE (row.byteCount, 2848u) << fileName;

    const auto root = params::parseXmlDocument (text);
    ASSERT_NE (root, nullptr) << fileName;
    EXPECT_EQ (root->getStringAttribute ("name"), name);
    EXPECT_EQ (root->getStringAttribute ("version"), "1.0.2");

    // Every id exactly once and every value inside its range.
    PresetTestProcessor p;
    std::set<juce::String> ids;
    for (auto* element : root->getFirstChildElement()->getChildIterator())
    {
        const auto id = element->getStringAttribute ("id");
        EXPECT_TRUE (ids.insert (id).second) << fileName << " repeats " << id;
        auto* parameter = p.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << fileName << " names " << id;
        // Narrowed to float so that the comparison with the float range ends is made in one
        // precision. A double parsed from text could otherwise fall just outside an end it is
        // meant to equal.
        const auto value = (float) element->getDoubleAttribute ("value");
        EXPECT_GE (value, parameter->getNormalisableRange().start) << fileName << " " << id;
        EXPECT_LE (value, parameter->getNormalisableRange().end) << fileName << " " << id;
    }
    // No id repeats and each one names a real parameter, so an equal count means that no parameter
    // is left out.
    EXPECT_EQ ((int) ids.size(), params::parameterCount) << fileName;

    // Loading it and writing it again gives the same bytes: the text is canonical.
    TemporaryHome home;
    params::PresetStore store (p.apvts, home.getFolder());
    int index = -1;
    for (int i = 0; i < params::factoryPresetCount; ++i)
        if (store.entries[(size_t) i].name == name)
            index = i;
    // Rejects both -1, when no entry has the name, and 0, which is Init.
    ASSERT_GT (index, 0) << fileName;
    ASSERT_TRUE (store.load (index));
    auto rewritten = store.createPresetXml (name);
    // Puts the version checked above over whatever createPresetXml wrote, so that the byte
    // comparison does not depend on it.
    rewritten->setAttribute ("version", "1.0.2");
    EXPECT_EQ (params::presetDocumentText (*rewritten), text) << fileName;
}

// The end of the range is exclusive, giving rows 0 to 32. GoogleTest accepts only letters, digits
// and underscores in these names, so spaces, slashes and dots are dropped from the file name.
INSTANTIATE_TEST_SUITE_P (EveryRow, FactoryText, ::testing::Range<size_t> (0, 33),
                          [] (const auto& testInfo)
                          {
                              return juce::String (params::embeddedPresets[testInfo.param].fileName)
                                  .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
                                  .toStdString();
                          });

float valueIn (const params::FactoryPreset& preset, const char* id)
{
    for (const auto& [presetId, value] : preset.values)
        if (presetId == id)
            return value;
    // NaN compares unequal to everything, so an expectation on a missing id fails instead of
    // matching some default number.
    return std::numeric_limits<float>::quiet_NaN();
}

/** The values of a preset that differ from the defaults. */
std::map<juce::String, float> differences (const params::FactoryPreset& preset)
{
    PresetTestProcessor p;
    std::map<juce::String, float> result;
    for (const auto& [id, value] : preset.values)
    {
        auto* parameter = p.apvts.getParameter (id);
        // The default is stored normalised and must be turned back into the parameter's own units
        // first. The tolerance absorbs the rounding of that conversion, which would otherwise show
        // up as a difference.
        if (std::abs (parameter->convertFrom0to1 (parameter->getDefaultValue()) - value) > 1.0e-5f)
            result[id] = value;
    }
    return result;
}

// The maps are compared whole, so an extra, missing or changed parameter fails. Their floats are
// compared exactly, without a tolerance.
TEST (FactoryBank, TwoTellingPresetsDifferFromTheDefaultsExactlyAsGiven)
{
    const auto& bank = params::factoryPresets();
    const auto uhh = differences (bank[14]);
    const std::map<juce::String, float> uhhExpected { { "grindDrop", 32.68f }, { "grindDropMs", 62.8f }, { "lfoDiv", 3.0f },
                                                      { "cutoffSemis", 45.17f }, { "res", 30.06f }, { "subLevel", -5.8f } };
    EXPECT_EQ (uhh, uhhExpected);

    const auto megalomania = differences (bank[6]);
    const std::map<juce::String, float> megalomaniaExpected { { "subWave", 1.0f }, { "glideTime", 39.98f }, { "cutoffSemis", 60.0f },
                                                              { "res", 19.68f }, { "fltDrive", 0.0f }, { "envToCut", 0.0f },
                                                              { "shapeDrive", 16.0f }, { "ampRelease", 1.99f }, { "outTrim", -8.1f } };
    EXPECT_EQ (megalomania, megalomaniaExpected);
    EXPECT_FLOAT_EQ (valueIn (bank[6], "outTrim"), -8.1f);
}

TEST (FactoryBank, InitIsExactlyTheDefaultState)
{
    TemporaryHome home;
    PresetTestProcessor p;
    params::PresetStore store (p.apvts, home.getFolder());
    const auto defaults = p.apvts.copyState();
    // Loading another preset first moves the state away from the defaults. Without it the test
    // would pass even if loading Init did nothing.
    ASSERT_TRUE (store.load (20));
    ASSERT_TRUE (store.load (0));
    EXPECT_TRUE (p.apvts.copyState().isEquivalentTo (defaults));
    EXPECT_FALSE (store.isModified());
}

// Compares each pair once, 561 pairs for 34 presets. Init has no differences, so this also shows
// that no other preset merely repeats the defaults.
TEST (FactoryBank, EveryPresetIsDistinct)
{
    const auto& bank = params::factoryPresets();
    for (size_t a = 0; a < bank.size(); ++a)
        for (size_t b = a + 1; b < bank.size(); ++b)
            EXPECT_NE (differences (bank[a]), differences (bank[b])) << bank[a].name << " and " << bank[b].name;
}
} // namespace
