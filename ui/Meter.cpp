/*
 * Draws a panel's title, background and frame, then hands the inner rectangle and a snapshot to
 * the subclass. The timer only compares publication counts; paint records the count it drew, which
 * is what ends the repaints until the feed publishes again.
 */
#include "ui/Meter.h"

#include "ui/FreshAnalysis.h"
#include "ui/TextStyles.h"

#include <algorithm>

namespace velkhorn::ui
{

Meter::Meter (MeterFeed& feedToShow, juce::String titleToUse, bool useWarmBody, int intervalMs)
    : feed (feedToShow), title (std::move (titleToUse)), warmBody (useWarmBody),
      firstPublication (feedToShow.publicationCount()), paintedPublication (firstPublication)
{
    startTimer (intervalMs);
}

Meter::~Meter()
{
    stopTimer();
}

void Meter::timerCallback()
{
    if (feed.publicationCount() != paintedPublication)
        repaint();
}

void Meter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const float t = std::min (h, titleHeight);
    drawStyledText (g, title, { 0.0f, 0.0f, w, t }, TextStyle::caption, Palette::textLabel,
                    juce::Justification::centredLeft);

    // A short panel loses its body first, then the gap, and neither goes negative: at h = 20 the
    // title takes 13 and the gap 7, leaving a body of 0.
    const float top = t + std::min (h - t, titleGap);
    const float bodyHeight = h - top;
    const juce::Rectangle<float> body (0.0f, top, w, bodyHeight);

    if (! body.isEmpty())
    {
        if (warmBody)
            g.setGradientFill (juce::ColourGradient::vertical (Palette::warmFill, top, Palette::warmFillDeep, top + bodyHeight));
        else
            g.setColour (Palette::controlBackground);
        g.fillRoundedRectangle (body, 2.0f);
    }

    g.setColour (warmBody ? Palette::warmOutline : Palette::outline);
    // Half a pixel in, so the 1 px stroke fills whole pixels instead of straddling two.
    g.drawRoundedRectangle ({ 0.5f, top + 0.5f, std::max (w - 1.0f, 0.0f), std::max (bodyHeight - 1.0f, 0.0f) }, 2.0f, 1.0f);

    MeterSnapshot snapshot;
    paintedPublication = copyFreshSnapshot (feed, firstPublication, snapshot);

    paintContent (g, { 1.0f, top + 1.0f, std::max (w - 2.0f, 0.0f), std::max (bodyHeight - 2.0f, 0.0f) }, snapshot);
}

} // namespace velkhorn::ui
