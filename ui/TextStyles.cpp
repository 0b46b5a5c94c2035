/*
 * Turns a TextStyle into a font, a measured width or drawn text, and adds a dashed line and MIDI
 * note names. The enum's value indexes three parallel tables for face, height and tracking, and
 * the faces come from the shared ThemeResources. Tracking is not part of the font, so text drawn
 * with fontForStyle alone comes out narrower than styledTextWidth says; measuring and drawing have
 * to go through the pair of styled functions.
 */
#include "ui/TextStyles.h"

#include "ui/ThemeResources.h"

#include <array>
#include <cmath>

namespace velkhorn::ui
{
namespace
{
// The three tables run in the order of TextStyle, so a style added or moved there needs the same
// change in each of them.
constexpr std::array<int, 11> styleFaces { boldFace, regularFace, boldFace, regularFace, regularFace, regularFace,
                                           regularFace, regularFace, mediumFace, regularFace, regularFace };
constexpr std::array<float, 11> styleHeights { 21.0f, 12.5f, 15.0f, 12.5f, 12.0f, 12.0f,
                                               13.0f, 11.5f, 12.5f, 12.5f, 12.0f };
constexpr std::array<float, 11> styleTrackingFactors { 0.16f, 0.12f, 0.20f, 0.10f, 0.16f, 0.14f,
                                                       0.0f, 0.0f, 0.10f, 0.14f, 0.12f };

size_t styleIndex (TextStyle style) noexcept
{
    return (size_t) static_cast<int> (style);
}

/** The width of one line of text as JUCE's glyph arrangement lays it out: the union of
    the glyph boxes, whitespace included. */
float lineBoundsWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace

float textStyleHeight (TextStyle style) noexcept
{
    return styleHeights[styleIndex (style)];
}

float textStyleTracking (TextStyle style) noexcept
{
    // For caption this is 12 x 0.16 = 1.92 px.
    return styleHeights[styleIndex (style)] * styleTrackingFactors[styleIndex (style)];
}

juce::Font themeFont (float height, int faceIndex)
{
    const auto resources = ThemeResources::get();
    // faceIndex must be 0 to 2, as the array access does not check it. The font keeps its own
    // reference to the face, so it may outlive the local resources pointer.
    return juce::Font (resources->typefaces[(size_t) faceIndex]).withHeight (height);
}

juce::Font themeFontOfHeight (float height)
{
    return themeFont (height, regularFace);
}

juce::Font fontForStyle (TextStyle style)
{
    return themeFont (styleHeights[styleIndex (style)], styleFaces[styleIndex (style)]);
}

float styledTextWidth (TextStyle style, const juce::String& text)
{
    const auto characters = (int) text.length();
    if (characters == 0)
        return 0.0f;

    // Extra space lies between characters and not after the last: four characters in caption add 3
    // x 1.92 = 5.76 px.
    return lineBoundsWidth (fontForStyle (style), text) + (float) (characters - 1) * textStyleTracking (style);
}

void drawStyledText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     TextStyle style, juce::Colour colour, juce::Justification justification)
{
    const auto font = fontForStyle (style);
    const auto tracking = textStyleTracking (style);
    g.setFont (font);
    g.setColour (colour);

    if (! (tracking > 0.0f))
    {
        // False turns off the ellipsis, so text too long for the area is cut and not shortened.
        g.drawText (text, area, justification, false);
        return;
    }

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const int count = glyphs.getNumGlyphs();
    if (count == 0)
        return;

    // Every glyph sits at the same pitch, a space's width plus the tracking.
    const float pitch = lineBoundsWidth (font, " ") + tracking;
    // The last glyph's tracking is taken off again, or centred and right-aligned text would sit
    // too far left.
    const float drawnWidth = (float) count * pitch - tracking;

    float x = area.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getX() + area.getWidth() / 2.0f - drawnWidth / 2.0f;
    else if (justification.testFlags (juce::Justification::right))
        x = area.getX() + area.getWidth() - drawnWidth;

    // With an ascent of 12 and a descent of 4 the baseline lies 6 - 1 = 5 px below the centre.
    const float baseline = area.getCentreY() + font.getAscent() / 2.0f - font.getDescent() / 4.0f;

    for (int i = 0; i < count; ++i)
    {
        // Whitespace draws nothing but still uses up its index, which keeps the gap between words
        // one pitch wide.
        auto& glyph = glyphs.getGlyph (i);
        if (glyph.isWhitespace())
            continue;
        glyph.moveBy (x + (float) i * pitch - glyph.getLeft(), baseline - glyph.getBaselineY());
        glyph.draw (g);
    }
}

void drawDashedLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to)
{
    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);

    const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const float dashes[] { 3.0f, 3.0f };
    juce::Path dashed;
    stroke.createDashedStroke (dashed, line, dashes, 2, juce::AffineTransform(), 1.0f);
    g.strokePath (dashed, stroke);
}

juce::String noteName (double midiNote)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int n = (int) std::round (midiNote);
    // 60 gives index 0 and octave 60 / 12 - 1 = 4, so "C4"; 69 gives index 9, "A4". Adding 12
    // before the second modulo keeps the index within 0 to 11 for negative notes, where % yields a
    // negative remainder.
    return juce::String (names[((n % 12) + 12) % 12]) + juce::String (n / 12 - 1);
}

} // namespace velkhorn::ui
