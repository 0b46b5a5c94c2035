/*
 * Turns the note rows of a snapshot into bars; the base class supplies the timer, the frame and
 * the snapshot. It takes two passes over the rows, since the loudest must be known before a bar
 * can be scaled against it.
 */
#include "ui/NoteLoudnessMeter.h"

#include "ui/FreshAnalysis.h"
#include "ui/TextStyles.h"

#include <algorithm>

namespace velkhorn::ui
{

NoteLoudnessMeter::NoteLoudnessMeter (MeterFeed& feedToShow)
    : Meter (feedToShow, "PER-NOTE LOUDNESS", false, intervalMs)
{
}

NoteLoudnessMeter::~NoteLoudnessMeter() = default;

void NoteLoudnessMeter::paintContent (juce::Graphics& g, juce::Rectangle<float> content, const MeterSnapshot& snapshot)
{
    const int count = std::clamp (snapshot.noteCount, 0, MeterSnapshot::maxNotes);
    if (count < 1)
    {
        g.setFont (fontForStyle (TextStyle::valueSmall));
        g.setColour (Palette::barNeutral);
        g.drawText ("play something", content, juce::Justification::centred, false);
        return;
    }

    // A loudness that is not a number counts as an empty row's.
    auto lufsOf = [&snapshot] (int k) { return finiteOr (snapshot.noteLoudness[(size_t) k].lufs, -200.0f); };

    float loudest = -200.0f;
    for (int k = 0; k < count; ++k)
        loudest = std::max (loudest, lufsOf (k));

    const float x = content.getX(), y = content.getY(), cw = content.getWidth(), ch = content.getHeight();

    // The top eighth is the 1.5 dB next to the loudest on the 12 dB scale.
    g.setColour (meterAccentColour.withAlpha ((juce::uint8) 0x1f));
    g.fillRect (x, y, cw, std::max (ch / 8.0f, 0.0f));

    // The width is shared among maxNotes, not count, so bars keep their width as notes are added.
    const float slot = cw / (float) MeterSnapshot::maxNotes;
    const float barWidth = std::max (slot - 2.0f, 0.0f);
    for (int k = 0; k < count; ++k)
    {
        const float lufs = lufsOf (k);
        // The bar's share of the height: with the loudest at -10 and this note at -13 it is (-13 +
        // 22) / 12 = 0.75, and at -22 or below it is 0, a bar of no height.
        const float t = std::clamp ((lufs - (loudest - scaleDb)) / scaleDb, 0.0f, 1.0f);
        const auto& colour = loudest - lufs <= nearLoudestDb ? meterAccentColour : Palette::yellow;
        g.setColour (colour.withAlpha ((juce::uint8) 0xbf));
        g.fillRect (x + (float) k * slot, y + ch - t * ch, barWidth, t * ch);
    }
}

} // namespace velkhorn::ui
