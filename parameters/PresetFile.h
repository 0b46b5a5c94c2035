#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velkhorn::parameters
{

/** Root tag of a preset document. */
inline constexpr const char* presetRootTag = "VELKHORN_PRESET";

/** Largest preset file that is opened at all, in bytes. */
inline constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;

/** Deepest element nesting a document may have before it is refused unread. */
inline constexpr int maxXmlNestingDepth = 16;

/** Parses a whole XML document, refusing one with a document type declaration,
    with a processing instruction other than the leading XML declaration, or
    whose elements nest deeper than maxXmlNestingDepth (the parser recurses per
    level). Nothing on failure. */
std::unique_ptr<juce::XmlElement> parseXmlDocument (const juce::String& text);

/** Reads a preset document defensively: an existing regular file (links
    followed; never a pipe or a device) of at most 1 MiB, without a document
    type declaration, that parses as a whole. Nothing otherwise. Only the parse
    is checked, not the root. */
std::unique_ptr<juce::XmlElement> loadPresetXml (const juce::File& file);

/** The "name" of a preset file; empty when the file is no readable preset. */
juce::String readPresetName (const juce::File& file);

/** The exact text of a preset document as it is written to disk: the XML
    declaration, CRLF line ends, two-space indentation, wrapped at 60. */
juce::String presetDocumentText (const juce::XmlElement& document);

/** Writes the text to the file without ever leaving a half-written file in
    its place: the text goes to a hidden temporary file beside the target,
    which is then renamed over it once it reads back complete (a disk that fills
    up cuts a write short without an error). The previous file stays intact on
    failure. */
bool replaceFileAtomically (const juce::File& target, const void* data, size_t size);
bool replaceFileAtomically (const juce::File& target, const juce::String& text);

/** Writes a preset document to the file, as replaceFileAtomically. */
bool writePresetFile (const juce::XmlElement& document, const juce::File& target);

} // namespace velkhorn::parameters
