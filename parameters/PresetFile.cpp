#include "PresetFile.h"

#include "UntrustedXml.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace velkhorn::parameters
{
namespace
{
std::filesystem::path pathOf (const juce::File& file)
{
    return std::filesystem::path (reinterpret_cast<const char8_t*> (file.getFullPathName().toRawUTF8()));
}
/** Upper bound of the element nesting of an XML text, found without parsing it. */
int nestingDepth (const juce::String& text)
{
    int depth = 0;
    int deepest = 0;
    auto p = text.getCharPointer();

    const auto skipPast = [&p] (const char* terminator)
    {
        const auto found = juce::CharacterFunctions::find (p, juce::CharPointer_ASCII (terminator));
        if (found.isEmpty())
            p = found;
        else
            p = found + (int) std::strlen (terminator);
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        ++p;
        if (*p == '?')
            skipPast ("?>");
        else if (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0)
            skipPast ("-->");
        else if (p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0)
            skipPast ("]]>");
        else if (*p == '!')
            skipPast (">");
        else if (*p == '/')
        {
            --depth;
            skipPast (">");
        }
        else
        {
            juce::juce_wchar quote = 0;
            juce::juce_wchar previous = 0;
            while (! p.isEmpty())
            {
                const auto c = *p;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                previous = c;
                ++p;
            }
            if (! p.isEmpty())
                ++p;
            if (previous != '/')
                deepest = std::max (deepest, ++depth);
        }
    }
    return deepest;
}

/** True when the text holds a processing instruction besides one XML declaration
    at its start. JUCE's reader never gets past one that stands inside an element
    before text: it skips the instruction as white space, rolls back to read the
    text, and stops at the instruction again, for ever. */
bool hasProcessingInstruction (const juce::String& text)
{
    auto rest = text.trimStart();
    if (rest.startsWith ("<?xml"))
    {
        const int end = rest.indexOf ("?>");
        if (end < 0)
            return true;
        rest = rest.substring (end + 2);
    }
    return rest.contains ("<?");
}

/** True when the file holds exactly these bytes, no more and no fewer. */
bool holdsExactly (const juce::File& file, const void* data, size_t size)
{
    if (file.getSize() != (juce::int64) size)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) size + 1);
    return bytes.getSize() == size && (size == 0 || std::memcmp (bytes.getData(), data, size) == 0);
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlDocument (const juce::String& text)
{
    // Entity declarations can expand a small text without bound; neither a
    // preset nor a state blob ever needs one.
    if (text.contains ("<!DOCTYPE") || hasProcessingInstruction (text) || nestingDepth (text) > maxXmlNestingDepth)
        return {};
    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> loadPresetXml (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return {};

    // Only a regular file (through any links) is opened: opening a named pipe
    // waits for a writer, and a device never ends, so either would hang the scan.
    std::error_code error;
    if (! std::filesystem::is_regular_file (pathOf (file), error) || error)
        return {};

    if (file.getSize() > maxPresetFileBytes)
        return {};

    // Read at most one byte past the limit, so a file that grew since the size
    // check is still refused without being read whole.
    juce::MemoryBlock bytes;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return {};
        in.readIntoMemoryBlock (bytes, (ssize_t) maxPresetFileBytes + 1);
    }
    if ((juce::int64) bytes.getSize() > maxPresetFileBytes)
        return {};

    // Preset files are UTF-8; a byte order mark in front is allowed.
    const auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        size -= 3;
    }
    return parseUntrustedXml (text, size);
}

juce::String readPresetName (const juce::File& file)
{
    const auto root = loadPresetXml (file);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (presetRootTag))
        return {};
    return root->getStringAttribute ("name");
}

juce::String presetDocumentText (const juce::XmlElement& document)
{
    return document.toString (juce::XmlElement::TextFormat());
}

bool replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    return replaceFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool replaceFileAtomically (const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();
    if (target.getFullPathName().isEmpty() || target.isDirectory() || ! folder.isDirectory())
        return false;

    // Hidden, and without the preset extension, so a rescan never lists it.
    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + ".tmp"
                                                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()),
                                                           {}, false);
    bool written = false;
    {
        juce::FileOutputStream out (temporary);
        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            written = size == 0 || out.write (data, size);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    // The stream reports only writes that fail outright: a disk that fills up in
    // the middle of the file cuts the write short without an error. Only a copy
    // that reads back byte for byte may take the place of the previous file.
    written = written && holdsExactly (temporary, data, size);

    if (written)
    {
        std::error_code error;
        std::filesystem::rename (pathOf (temporary), pathOf (target), error);
        written = ! error;
    }

    if (! written)
        temporary.deleteFile();
    return written;
}

bool writePresetFile (const juce::XmlElement& document, const juce::File& target)
{
    return replaceFileAtomically (target, presetDocumentText (document));
}

} // namespace velkhorn::parameters
