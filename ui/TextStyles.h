#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velkhorn::ui
{

/** The eleven text styles of the editor: a face, a height in pixels and a tracking factor
    (extra advance per glyph = height x factor). Tracking is applied only by
    styledTextWidth and drawStyledText, never by the font itself. */
enum class TextStyle : int
{
    title = 0,           // Bold 21, 0.16
    headerText = 1,      // Regular 12.5, 0.12; window titles
    sectionTitle = 2,    // Bold 15, 0.20
    sectionSubtitle = 3, // Regular 12.5, 0.10
    caption = 4,         // Regular 12, 0.16; popup-menu section headers
    label = 5,           // Regular 12, 0.14
    value = 6,           // Regular 13, no tracking
    valueSmall = 7,      // Regular 11.5, no tracking
    segment = 8,         // Medium 12.5, 0.10
    toggle = 9,          // Regular 12.5, 0.14
    columnHeader = 10    // Regular 12, 0.12
};

/** Indexes of ThemeResources::typefaces. */
enum ThemeFace : int
{
    regularFace = 0,
    mediumFace = 1,
    boldFace = 2
};

/** The style's height in pixels. */
float textStyleHeight (TextStyle style) noexcept;
/** The extra advance per glyph, height x factor in single precision. */
float textStyleTracking (TextStyle style) noexcept;

/** The style's font: its theme face at its height, JUCE's defaults otherwise. */
juce::Font fontForStyle (TextStyle style);
/** A theme face (0 Regular, 1 Medium, 2 Bold) at a height in pixels. */
juce::Font themeFont (float height, int faceIndex);
/** The Regular face at a height in pixels. */
juce::Font themeFontOfHeight (float height);

/** The width in pixels that drawStyledText needs: the text's bounding box in the style's
    font, plus the style's extra advance between each two characters; 0 when empty. */
float styledTextWidth (TextStyle style, const juce::String& text);

/** Draws one line of text in a style. Untracked styles honour every justification flag;
    tracked styles place glyphs at a fixed pitch and are always centred vertically.
    Leaves the style's font and the colour set on the context. */
void drawStyledText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     TextStyle style, juce::Colour colour, juce::Justification justification);

/** A 1 px dashed line (3 on, 3 off) in the context's current colour, each dash outlined. */
void drawDashedLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to);

/** A MIDI note's name with sharps and its octave, "C4" for 60; the number is rounded
    half away from zero first. */
juce::String noteName (double midiNote);

} // namespace velkhorn::ui
