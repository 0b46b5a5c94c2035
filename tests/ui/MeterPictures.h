// Helpers of the meter and readout tests: a feed whose thread is stopped (so only the
// test publishes), widgets painted at a size, where a curve lies in a column, and text
// checks that compare a drawn rectangle with the same text drawn on its own.
#pragma once

#include "meterfeed/MeterTestDriver.h"
#include "support/GuiTestSupport.h"
#include "ui/FreshAnalysis.h"
#include "ui/VelkhornLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velkhorn::test
{
/** The widget painted alone at the given size. */
inline juce::Image paintedAt (juce::Component& widget, int width, int height)
{
    widget.setBounds (0, 0, width, height);
    return snapshotOf (widget);
}

/** The first row from the top of the column, between rows from and to, whose pixel
    differs between the two pictures; nothing when none does. */
inline std::optional<int> firstDifferingRow (const juce::Image& a, const juce::Image& b, int column, int from, int to)
{
    for (int y = from; y < to; ++y)
        if (a.getPixelAt (column, y) != b.getPixelAt (column, y))
            return y;
    return std::nullopt;
}

/** The columns of a row whose pixels differ between the two pictures. */
inline std::vector<int> differingColumns (const juce::Image& a, const juce::Image& b, int row)
{
    std::vector<int> columns;
    for (int x = 0; x < a.getWidth(); ++x)
        if (a.getPixelAt (x, row) != b.getPixelAt (x, row))
            columns.push_back (x);
    return columns;
}

/** Whether the rectangle of the picture shows exactly the text drawn in the font and
    colour over a flat background, placed in the rectangle by the justification (a text
    wider than the rectangle reaches out of its side as the widgets draw it). */
inline ::testing::AssertionResult showsText (const juce::Image& picture, juce::Rectangle<float> area,
                                             juce::Colour background, const juce::Font& font, juce::Colour colour,
                                             const juce::String& text, juce::Justification justification)
{
    juce::Image reference (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);
    {
        juce::Graphics g (reference);
        g.fillAll (background);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                              justification);
        g.setColour (colour);
        glyphs.draw (g);
        // The text's own width, for texts that reach out of the rectangle's sides.
        const auto ink = glyphs.getBoundingBox (0, -1, true);
        area = area.withLeft (std::min (area.getX(), ink.getX())).withRight (std::max (area.getRight(), ink.getRight()));
    }

    const auto pixels = area.getSmallestIntegerContainer().getIntersection (picture.getBounds());
    int inked = 0;
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
        {
            const auto expected = reference.getPixelAt (x, y);
            if (! pixelIs (picture, x, y, expected, 1))
                return ::testing::AssertionFailure() << "\"" << text << "\": " << pixelIs (picture, x, y, expected, 1).message();
            inked += expected != background ? 1 : 0;
        }

    if (inked == 0)
        return ::testing::AssertionFailure() << "\"" << text << "\" leaves no ink in the rectangle";
    return ::testing::AssertionSuccess();
}

/** A feed driven hop by hop on the test's thread, with the shared look-and-feel held so
    that the theme's faces are loaded. */
class MeterPictureTest : public ::testing::Test
{
protected:
    MeterFeed& feed() { return *driver.feed; }
    void publish (const MeterSnapshot& snapshot) { feed().publish (snapshot); }

    /** The silent snapshot with changes. */
    template <typename Change>
    static MeterSnapshot silentWith (Change&& change)
    {
        auto snapshot = velkhorn::ui::silentSnapshot();
        change (snapshot);
        return snapshot;
    }

    std::shared_ptr<velkhorn::ui::VelkhornLookAndFeel> lookAndFeel = velkhorn::ui::sharedLookAndFeel();
    metertest::HopDriver driver;
};
} // namespace velkhorn::test
