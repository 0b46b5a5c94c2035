/*
 * Paints a spectrum as a filled curve over three frequency gridlines, with labelled vertical lines
 * for two frequencies from the same snapshot. Gridlines and markers share one logarithmic axis,
 * while the bands are spread evenly by index over the same width. Height maps -100 dB to the
 * bottom and 0 dB to the top.
 */
#include "ui/SpectrumMeter.h"

#include "ui/FreshAnalysis.h"
#include "ui/TextStyles.h"

#include <algorithm>
#include <cmath>

namespace velkhorn::ui
{

SpectrumMeter::SpectrumMeter (MeterFeed& feedToShow)
    : Meter (feedToShow, "SPECTRUM", true, intervalMs)
{
}

SpectrumMeter::~SpectrumMeter() = default;

void SpectrumMeter::paintContent (juce::Graphics& g, juce::Rectangle<float> content, const MeterSnapshot& snapshot)
{
    const float x = content.getX(), y = content.getY(), cw = content.getWidth(), ch = content.getHeight();
    if (cw <= 0.0f || ch <= 0.0f)
        return;

    // 100 Hz, 1 kHz and 10 kHz on the axis log10 (f / 20) / 3 from 20 Hz to 20 kHz.
    g.setColour (Palette::warmOutline);
    for (const float position : { 0.23299f, 0.56632334f, 0.89965665f })
        g.fillRect (std::trunc (x + cw * position), y, 1.0f, ch);

    const auto bands = (int) snapshot.spectrumDb.size();
    juce::Path curve;
    curve.preallocateSpace (3 * (bands + 3));
    curve.startNewSubPath (x, y + ch);
    for (int i = 0; i < bands; ++i)
    {
        // The finite check comes before the clamp because clamp passes a NaN through to the path.
        // A level of -50 lands at half the height.
        const float level = std::clamp (finiteOr (snapshot.spectrumDb[(size_t) i], -100.0f), -100.0f, 0.0f);
        curve.lineTo (x + (float) i * cw / (float) (bands - 1), y + ch - (level + 100.0f) * ch / 100.0f);
    }
    curve.lineTo (x + cw, y + ch);
    curve.closeSubPath();

    g.setColour (Palette::orange.withAlpha ((juce::uint8) 0x38));
    g.fillPath (curve);
    // The path is closed along the bottom, so the stroke also traces the baseline and both sides.
    g.setColour (Palette::orange.withAlpha ((juce::uint8) 0xd9));
    g.strokePath (curve, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    struct Marker
    {
        float hz;
        const juce::Colour& colour;
        const char* label;
    };
    const Marker markers[] { { snapshot.fundamentalHz, Palette::blue, "f0" }, { snapshot.cutoffHz, Palette::purple, "res" } };

    g.setFont (fontForStyle (TextStyle::valueSmall));
    for (const auto& marker : markers)
    {
        // Also false for a value that is not a number.
        if (! (marker.hz >= 20.0f))
            continue;

        // The divisor is ln 1000, which gives the gridlines' axis: 200 Hz lands at ln 10 / ln
        // 1000, a third of the width. Frequencies above 20 kHz stay at the right edge.
        const float markerX = x + cw * (float) (std::log (std::min ((double) marker.hz, 20000.0) / 20.0) / 6.907755278982137);
        g.setColour (marker.colour.withAlpha ((juce::uint8) 0xbf));
        g.fillRect (std::trunc (markerX), y, 1.0f, ch);
        g.drawText (marker.label, juce::Rectangle<float> (markerX + 3.0f, y + 1.0f, 24.0f, 10.0f),
                    juce::Justification::centredLeft, false);
    }
}

} // namespace velkhorn::ui
