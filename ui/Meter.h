#pragma once

#include "processor/meterfeed/MeterFeed.h"
#include "ui/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace velkhorn::ui
{

/** The accent of the per-note bars and of the title readout's level bar, copied once
    from the palette when the program starts. */
inline const juce::Colour meterAccentColour = Palette::teal;

/** One analysis panel of the meters row: a caption strip, a 14 px gap and a body in a
    rounded frame whose inside the subclass draws from one copy of the feed's snapshot.
    Each meter repaints itself from its own timer, and only when the feed has published
    since its last paint, so a meter costs nothing while the host processes no audio.
    Analysis published before the meter was made is not shown (the silent snapshot is
    drawn instead). Message thread only. */
class Meter : public juce::Component,
              public juce::Timer
{
public:
    Meter (MeterFeed& feedToShow, juce::String titleToUse, bool useWarmBody, int intervalMs);
    ~Meter() override;

    void paint (juce::Graphics& g) override;

    /** Draws the analysis inside the body: content is the body inset by 1 px. */
    virtual void paintContent (juce::Graphics& g, juce::Rectangle<float> content, const MeterSnapshot& snapshot) = 0;

    void timerCallback() override;

    const juce::String& getTitle() const noexcept { return title; }

    static constexpr float titleHeight = 13.0f;
    static constexpr float titleGap = 14.0f;

private:
    MeterFeed& feed;
    juce::String title;
    bool warmBody;
    // The feed's publication count when the meter was made, and that of the snapshot
    // drawn last.
    std::uint64_t firstPublication;
    std::uint64_t paintedPublication;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};

} // namespace velkhorn::ui
