#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace velkhorn::parameters
{

/** True when the bytes are complete, well-formed UTF-8 (no cut-off or overlong
    sequences, no surrogates, nothing above U+10FFFF) without a NUL byte. */
bool isWellFormedUtf8 (const char* data, size_t size) noexcept;

/** Parses XML that came from outside (a preset file, a host's state blob).

    JUCE's XML reader decodes multi-byte characters without looking for the end
    of the text, so a sequence cut short at the end makes it read past its
    buffer. Text that is not well-formed UTF-8 is therefore refused before it
    reaches the reader: the result is null, as for any text that does not parse.
    Past that check the rules of parseXmlDocument apply (no document type
    declaration, a bounded nesting depth). */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* data, size_t size);

/** The XML of a state blob in JUCE's binary form (magic 0x21324356, a
    little-endian text length, the UTF-8 text, one NUL), or null when the
    magic, the length or the text is wrong. The text ends at the stated length
    or at the first NUL, whichever comes first. */
std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes);

} // namespace velkhorn::parameters
