#pragma once

#include "processor/meterfeed/MeterFeed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace velkhorn::ui
{

/** The output level in the header: a bar from -48 to 0 dB (teal, yellow above -6 dB)
    with a peak-hold marker, the level in dB and the momentary loudness in LUFS; "-inf"
    and "-inf LUFS" at or below -48.

    Every 33 ms the timer takes the output peak from the feed (an atomic exchange with 0,
    so the bar shows the loudest sample since the last tick), reads the momentary
    loudness and moves the ballistics: the level jumps up and falls at 26 dB/s, the hold
    stays 1 s and then falls as fast, never below the level. Paint only draws, so a
    repaint that the host asks for never takes the peak. The timer repaints only when
    something drawn changes. A peak left in the feed from before the readout was made is
    dropped, and the loudness reads "-inf LUFS" until the feed publishes analysis made
    after it. Message thread only. */
class TitleReadout final : public juce::Component,
                           public juce::Timer
{
public:
    explicit TitleReadout (MeterFeed& feedToRead);
    ~TitleReadout() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** Takes the peak and the loudness from the feed and moves the ballistics by the time
        since the last update. */
    void updateLevels();

    float getLevel() const noexcept { return level; }
    float getPeakHold() const noexcept { return peakHold; }
    float getLufs() const noexcept { return lufs; }
    /** The two texts as they are drawn. */
    juce::String levelText() const;
    juce::String lufsText() const;

    static constexpr int intervalMs = 33;
    static constexpr float rangeDb = 48.0f;
    static constexpr float fallDbPerSecond = 26.0f;
    static constexpr double holdTimeSeconds = 1.0;
    static constexpr double maxStepSeconds = 0.5;
    static constexpr float warningDb = -6.0f;
    static constexpr float floorDb = -100.0f;

private:
    MeterFeed& feed;
    float lufs = floorDb;
    float level = floorDb;
    float peakHold = floorDb;
    double holdSeconds = 0.0;
    double lastMs;
    // The feed's publication count when the readout was made.
    std::uint64_t firstPublication;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleReadout)
};

} // namespace velkhorn::ui
