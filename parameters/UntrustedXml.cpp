/*
 * Turns raw bytes into XML in stages, each returning null when it refuses its input.
 * xmlFromStateBlob checks the header and cuts out the text, then hands it to parseUntrustedXml,
 * which checks the encoding before parseXmlDocument sees it.
 */
#include "UntrustedXml.h"

#include "PresetFile.h"

#include <cstdint>
#include <cstring>

namespace velkhorn::parameters
{

bool isWellFormedUtf8 (const char* data, size_t size) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    size_t i = 0;

    while (i < size)
    {
        const unsigned char lead = bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        uint32_t codePoint = 0;
        uint32_t minimum = 0;

        // The lead byte gives the number of continuation bytes and the smallest code point that
        // needs that length. E2 82 AC builds 0x2, 0x82, then 0x20AC, which is at least 0x800 and
        // passes; C0 80 builds 0, below 0x80, and is refused as overlong.
        if ((lead & 0xe0) == 0xc0) { extra = 1; codePoint = lead & 0x1fu; minimum = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; codePoint = lead & 0x0fu; minimum = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; codePoint = lead & 0x07u; minimum = 0x10000; }
        else return false;

        // The lead byte itself counts, so a three-byte sequence with two bytes left is refused
        // before the loop reads past the end.
        if (size - i <= (size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char next = bytes[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* data, size_t size)
{
    if (data == nullptr || size == 0 || ! isWellFormedUtf8 (data, size))
        return {};

    return parseXmlDocument (juce::String::fromUTF8 (data, (int) size));
}

std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes)
{
    constexpr uint32_t magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    // The length is a signed 32-bit count, as JUCE reads it: "negative" means damaged.
    const auto statedLength = (int64_t) (int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (statedLength <= 0)
        return {};

    // A stated length beyond the data is shortened, not refused: 100 in a 20-byte blob leaves 12
    // bytes after the 8-byte header.
    auto length = (size_t) std::min<int64_t> (statedLength, (int64_t) sizeInBytes - 8);
    const auto* text = bytes + 8;
    if (const auto* nul = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (nul - text);

    return parseUntrustedXml (text, length);
}

} // namespace velkhorn::parameters
