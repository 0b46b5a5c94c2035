// Text from outside reaches JUCE's XML reader only when it is well-formed UTF-8.
#include "parameters/UntrustedXml.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace
{
using velkhorn::parameters::isWellFormedUtf8;
using velkhorn::parameters::parseUntrustedXml;
using velkhorn::parameters::xmlFromStateBlob;

// Checks the way from raw bytes to parsed XML: the UTF-8 test alone, then the reader for JUCE's
// binary state blobs, then the reader for plain text. Bytes that are not well-formed must be
// turned away with a null result before the XML parser sees them. The blob tests start from a
// valid block and damage one thing at a time.
struct Utf8Case
{
    const char* what;
    // A std::string keeps its own length, which the row with a NUL in the middle needs.
    std::string bytes;
    bool wellFormed;
};

class Utf8Check : public ::testing::TestWithParam<Utf8Case> {};

TEST_P (Utf8Check, Classifies)
{
    const auto& c = GetParam();
    EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.what;
}

// The false rows each break one rule. C0 AF spells a slash in two bytes where one is enough, ED A0
// 80 is the surrogate U+D800, F4 90 80 80 would be U+110000, and in E2 28 A1 the second byte is
// not a continuation byte. Empty input counts as well-formed.
INSTANTIATE_TEST_SUITE_P (Table, Utf8Check, ::testing::Values (
    Utf8Case { "ascii", "<a b=\"1\"/>", true },
    Utf8Case { "two bytes", "caf\xc3\xa9", true },
    Utf8Case { "three bytes", "\xe2\x82\xac", true },
    Utf8Case { "four bytes", "\xf0\x9f\x8e\xb8", true },
    Utf8Case { "empty", "", true },
    Utf8Case { "cut two-byte at end", "<a>\xc3", false },
    Utf8Case { "cut four-byte at end", "<a>\xf0\x9f\x8e", false },
    Utf8Case { "lone continuation", "a\x80z", false },
    Utf8Case { "bad continuation", "\xe2\x28\xa1", false },
    Utf8Case { "overlong slash", "\xc0\xaf", false },
    Utf8Case { "surrogate", "\xed\xa0\x80", false },
    Utf8Case { "above U+10FFFF", "\xf4\x90\x80\x80", false },
    Utf8Case { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
    Utf8Case { "embedded NUL", std::string ("a\0b", 3), false }), velkhorn::test::caseName);

// Lays out a marker, a length, the text and a closing zero byte. The length is a separate argument
// so that a test can state one that disagrees with the text.
juce::MemoryBlock blobOf (const std::string& text, int statedLength)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (statedLength);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}

TEST (StateBlob, ReadsWhatJuceWrites)
{
    juce::XmlElement xml ("VELKHORN");
    xml.setAttribute ("program", 3);
    juce::MemoryBlock block;
    // Uses JUCE's own writer, so the reader is checked against the real format and not only
    // against blobOf().
    juce::AudioProcessor::copyXmlToBinary (xml, block);

    auto parsed = xmlFromStateBlob (block.getData(), (int) block.getSize());
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->hasTagName ("VELKHORN"));
    EXPECT_EQ (parsed->getIntAttribute ("program"), 3);
}

TEST (StateBlob, RefusesDamagedBlobs)
{
    const std::string text = "<VELKHORN program=\"1\"/>";
    auto good = blobOf (text, (int) text.size());
    ASSERT_NE (xmlFromStateBlob (good.getData(), (int) good.getSize()), nullptr);

    auto wrongMagic = good;
    // Flipping one bit of the marker is enough for refusal.
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    EXPECT_EQ (xmlFromStateBlob (wrongMagic.getData(), (int) wrongMagic.getSize()), nullptr);

    // Eight bytes hold just the marker and the length, with no text left to parse.
    EXPECT_EQ (xmlFromStateBlob (good.getData(), 8), nullptr);
    EXPECT_EQ (xmlFromStateBlob (nullptr, 100), nullptr);

    auto zeroLength = blobOf (text, 0);
    EXPECT_EQ (xmlFromStateBlob (zeroLength.getData(), (int) zeroLength.getSize()), nullptr);

    // A length beyond the data is cut to the data.
    auto overstated = blobOf (text, 1 << 30);
    EXPECT_NE (xmlFromStateBlob (overstated.getData(), (int) overstated.getSize()), nullptr);

    // A multi-byte character cut off at the end of the text is refused before parsing.
    const std::string cut = "<VELKHORN name=\"\xf0\x9f";
    auto cutBlob = blobOf (cut, (int) cut.size());
    EXPECT_EQ (xmlFromStateBlob (cutBlob.getData(), (int) cutBlob.getSize()), nullptr);
}

TEST (UntrustedXml, ParsesWellFormedText)
{
    const std::string text = "<VELKHORN_PRESET name=\"Caf\xc3\xa9\"/>";
    auto xml = parseUntrustedXml (text.data(), text.size());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
    // Empty text passes the UTF-8 check but holds no element, so the result is still null.
    EXPECT_EQ (parseUntrustedXml ("", 0), nullptr);
}
} // namespace
