/*
 * Shows the output level, its held peak and the loudness as a bar and two texts. A timer tick runs
 * updateLevels, which empties the feed's peak, applies fall and hold over the time really passed
 * and leaves the results in level, peakHold and lufs; paint and the text methods only read these.
 * Because taking the peak resets it, a second reader of the same feed would take peaks away from
 * the bar.
 */
#include "ui/TitleReadout.h"

#include "ui/FreshAnalysis.h"
#include "ui/Meter.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"

#include <algorithm>
#include <cmath>

namespace velkhorn::ui
{

namespace
{
/** What the bar and the texts show of a level: everything at or below the range's
    bottom looks the same. */
float shownLevel (float db) noexcept
{
    // A fall from -60 to -70 dB gives -48 both times, so timerCallback sees no change and skips
    // the repaint.
    return std::max (db, -TitleReadout::rangeDb);
}
} // namespace

TitleReadout::TitleReadout (MeterFeed& feedToRead)
    : feed (feedToRead), lastMs (juce::Time::getMillisecondCounterHiRes()),
      firstPublication (feedToRead.publicationCount())
{
    // Whatever peak the feed kept while no readout was open belongs to an older picture.
    feed.takePeak();
    startTimer (intervalMs);
}

TitleReadout::~TitleReadout()
{
    stopTimer();
}

void TitleReadout::timerCallback()
{
    const float shown[] { shownLevel (level), shownLevel (peakHold), shownLevel (lufs) };
    updateLevels();
    const float now[] { shownLevel (level), shownLevel (peakHold), shownLevel (lufs) };

    if (! std::equal (std::begin (shown), std::end (shown), std::begin (now)))
        repaint();
}

void TitleReadout::updateLevels()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // The cap limits the drop after a stall: a pause of 3 s counts as 0.5 s, so the bar falls 13
    // dB and not 78.
    const double dt = std::clamp ((now - lastMs) / 1000.0, 0.0, maxStepSeconds);
    lastMs = now;

    // A peak of 0.5 gives about -6 dB; silence goes straight to the floor, since the logarithm of
    // 0 is minus infinity.
    const float peak = feed.takePeak();
    // A peak that is not finite is no level: it would hold the bar at the top for ever.
    const float a = peak > 0.0f && std::isfinite (peak) ? std::max (20.0f * std::log10 (peak), floorDb) : floorDb;

    lufs = feed.publicationCount() > firstPublication ? finiteOr (feed.getMomentaryLufs(), floorDb) : floorDb;

    const auto fall = (float) (fallDbPerSecond * dt);
    // A tick of 33 ms lowers the level by about 0.86 dB, but not below the new reading.
    level = a > level ? a : std::max (level - fall, a);

    // An equal peak counts too, so a steady tone keeps restarting the hold time.
    if (a >= peakHold)
    {
        peakHold = a;
        holdSeconds = holdTimeSeconds;
    }
    else
    {
        holdSeconds -= dt;
        // Uses the level already updated above, which keeps the marker from dropping behind the
        // bar.
        if (holdSeconds <= 0.0)
            peakHold = std::max (peakHold - fall, level);
    }
}

juce::String TitleReadout::levelText() const
{
    return level > -rangeDb ? juce::String (level, 1) + " dB" : juce::String ("-inf");
}

juce::String TitleReadout::lufsText() const
{
    return lufs > -rangeDb ? juce::String (lufs, 1) + " LUFS" : juce::String ("-inf LUFS");
}

void TitleReadout::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Columns from the right: LUFS text, dB text, then the bar with 8 px either side.
    const float lufsWidth = std::min (w, 74.0f);
    // At 300 px wide the LUFS text starts at 226, the dB text at 168, and the bar gets 152 px. At
    // 148 px or less no room is left and the bar is skipped.
    const float lufsX = w - lufsWidth;
    const float dbWidth = std::min (lufsX, 58.0f);
    const float dbX = lufsX - dbWidth;
    const float barWidth = dbX - 16.0f;
    const float barY = (h - 8.0f) / 2.0f;

    if (barWidth > 0.0f)
    {
        g.setColour (Palette::barTrack);
        g.fillRoundedRectangle (8.0f, barY, barWidth, 8.0f, 2.0f);

        if (level > -rangeDb)
        {
            // -12 dB fills (48 - 12) / 48 = 0.75 of the track; levels above 0 dB stop at its end.
            const float f = std::clamp ((level + rangeDb) / rangeDb, 0.0f, 1.0f);
            const float right = 8.0f + f * barWidth;
            // 0.875 is (48 - 6) / 48, the place of warningDb on the track, so it has to follow
            // changes to rangeDb or warningDb.
            const float warningX = 8.0f + 0.875f * barWidth;

            g.setColour (meterAccentColour);
            g.fillRoundedRectangle (8.0f, barY, std::max (std::min (right, warningX) - 8.0f, 0.0f), 8.0f, 2.0f);

            if (level > warningDb)
            {
                g.setColour (Palette::yellow);
                g.fillRect (warningX, barY, std::max (right - warningX, 0.0f), 8.0f);
            }
        }

        if (peakHold > -rangeDb)
        {
            const float fp = std::clamp ((peakHold + rangeDb) / rangeDb, 0.0f, 1.0f);
            g.setColour (peakHold > warningDb ? Palette::yellow : Palette::textSecondary);
            // The marker is 1.5 px wide, and the minimum keeps it inside the track at 0 dB.
            g.fillRect (std::min (8.0f + barWidth - 1.5f, 8.0f + fp * barWidth), barY, 1.5f, 8.0f);
        }
    }

    g.setFont (fontForStyle (TextStyle::value));
    g.setColour (Palette::textSecondary);
    g.drawText (levelText(), juce::Rectangle<float> (dbX, 0.0f, dbWidth, h), juce::Justification::centredLeft, false);
    g.setColour (Palette::textLabel);
    g.drawText (lufsText(), juce::Rectangle<float> (lufsX, 0.0f, lufsWidth, h), juce::Justification::centredLeft, false);
}

} // namespace velkhorn::ui
