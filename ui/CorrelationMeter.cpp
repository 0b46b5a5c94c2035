/*
 * Draws two correlation histories over one plot, with a column of labels and numbers to its right.
 * Each paint works from the snapshot it is given and keeps nothing for the next: the content
 * rectangle is divided first, two lambdas then map values and history indices to pixels, one loop
 * draws the curves and a second the texts. Both bands share the same axes, so the high band lies
 * over the low one. Non-finite numbers are filtered out before they reach a path or a string.
 */
#include "ui/CorrelationMeter.h"

#include "ui/FreshAnalysis.h"
#include "ui/TextStyles.h"

#include <algorithm>
#include <cmath>

namespace velkhorn::ui
{

CorrelationMeter::CorrelationMeter (MeterFeed& feedToShow)
    : Meter (feedToShow, juce::String::fromUTF8 ("CORRELATION \xc2\xb7 SPLIT ABOVE f0"), false, intervalMs)
{
}

CorrelationMeter::~CorrelationMeter() = default;

juce::String CorrelationMeter::valueText (float correlation)
{
    return juce::String (finiteOr (correlation, 0.0f), 3);
}

juce::String CorrelationMeter::splitText (float splitHz)
{
    // Neither NaN nor infinity has an integer to round to, and a huge finite value would overflow
    // int, hence the early return and then the clamp.
    if (! std::isfinite (splitHz))
        return {};
    return juce::String (juce::roundToInt (std::clamp (splitHz, -1.0e6f, 1.0e6f))) + " Hz";
}

void CorrelationMeter::paintContent (juce::Graphics& g, juce::Rectangle<float> content, const MeterSnapshot& snapshot)
{
    const float ix = content.getX() + 6.0f;
    const float iy = content.getY() + 4.0f;
    const float iw = std::max (content.getWidth() - 12.0f, 0.0f);
    const float ih = std::max (content.getHeight() - 8.0f, 0.0f);
    const float tw = std::min (iw, 70.0f);
    // The gap gives way before the plot width can turn negative: iw = 200 leaves a gap of 6 and pw
    // = 124, while iw = 72 leaves a gap of 2 and pw = 0.
    const float pw = iw - tw - std::min (iw - tw, 6.0f);
    const float tx = ix + iw - tw;

    g.setColour (Palette::barTrack);
    g.fillRoundedRectangle (ix, iy, pw, ih, 1.5f);

    if (pw > 0.0f)
    {
        g.setColour (Palette::textFaint);
        g.fillRect (ix, std::trunc (iy + ih / 2.0f), pw, 1.0f);
        g.setColour (Palette::textFaint.withAlpha ((juce::uint8) 0x80));
        g.fillRect (ix, std::trunc (iy), pw, 1.0f);
    }

    // +1 at the top, 0 in the middle, -1 at the bottom.
    auto yOf = [iy, ih] (float v)
    {
        // A value of 0.5 lands a quarter of the way down: iy + ih - ih * 1.5 / 2. Values beyond
        // either end stay on the plot's edge.
        return v >= -1.0f ? iy + ih - ih * (std::min (v, 1.0f) + 1.0f) / 2.0f : iy + ih;
    };

    const int n = std::clamp (snapshot.historyLength, 0, MeterSnapshot::historySize);
    // The newest entry, i = n - 1, sits on the right edge and each older one a step of pw / 199
    // further left, so 200 entries span the plot and a shorter history leaves its left part empty.
    auto xOf = [ix, pw, n] (int i) { return ix + pw - (float) (n - 1 - i) * pw / 199.0f; };

    // The history is a reference into the snapshot, so a Band must not outlive this call.
    struct Band
    {
        float current;
        const std::array<float, MeterSnapshot::historySize>& history;
        const juce::Colour& colour;
        const char* label;
    };
    const Band bands[] { { snapshot.lowCorrelation, snapshot.lowHistory, Palette::blue, "LOW" },
                         { snapshot.highCorrelation, snapshot.highHistory, Palette::orange, "HIGH" } };

    const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    for (const auto& band : bands)
    {
        if (n >= 2)
        {
            juce::Path line;
            line.preallocateSpace (3 * n);
            line.startNewSubPath (xOf (0), yOf (finiteOr (band.history[0], 0.0f)));
            for (int i = 1; i < n; ++i)
                line.lineTo (xOf (i), yOf (finiteOr (band.history[(size_t) i], 0.0f)));

            // The fill needs a closed shape and the stroke an open one, so the outline is closed
            // along the top edge on a copy.
            auto area = line;
            area.lineTo (ix + pw, iy);
            area.lineTo (xOf (0), iy);
            area.closeSubPath();

            g.setColour (band.colour.withAlpha ((juce::uint8) 0x29));
            g.fillPath (area);
            g.setColour (band.colour.withAlpha ((juce::uint8) 0xe6));
            g.strokePath (line, stroke);
        }

        if (std::isfinite (band.current))
        {
            g.setColour (band.colour);
            g.fillRect (ix + pw - 2.0f, yOf (band.current) - 1.0f, 2.0f, 2.0f);
        }
    }

    // The low band's texts in the upper half of the column, the high band's below.
    const float rowHeight = std::max (ih / 2.0f, 0.0f);
    const float labelWidth = std::min (tw, 38.0f);
    const auto valueFont = fontForStyle (TextStyle::value);
    for (size_t b = 0; b < 2; ++b)
    {
        const auto& band = bands[b];
        const float rowTop = iy + (float) b * ih / 2.0f;
        drawStyledText (g, band.label, { tx, rowTop, labelWidth, rowHeight }, TextStyle::label,
                        band.colour.withAlpha ((juce::uint8) 0xcc), juce::Justification::centredLeft);

        // A negative value is wider than its 32 px rectangle; it is drawn whole, reaching
        // left into the free part of the label's rectangle, instead of losing a digit.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (valueFont, valueText (band.current), 0.0f, 0.0f);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), tx + labelWidth, rowTop, tw - labelWidth, rowHeight,
                              juce::Justification::centredRight);
        g.setColour (Palette::textPrimary);
        glyphs.draw (g);
    }

    g.setFont (fontForStyle (TextStyle::valueSmall));
    g.setColour (Palette::textFaint);
    g.drawText (splitText (snapshot.splitHz), juce::Rectangle<float> (ix + 3.0f, iy + 1.0f, 44.0f, 10.0f),
                juce::Justification::centredLeft, false);
}

} // namespace velkhorn::ui
