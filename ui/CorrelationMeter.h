#pragma once

#include "ui/Meter.h"

namespace velkhorn::ui
{

/** The stereo correlation below and above the split frequency: each band's recent
    history (the lowest value of every ~25 ms, newest at the right) as a curve shaded up
    to +1, its current value as a square at the right edge and as a number, and the split
    in the plot's corner. Repaints every 41 ms. A value that is not a number is drawn as
    0 with no square. */
class CorrelationMeter final : public Meter
{
public:
    explicit CorrelationMeter (MeterFeed& feedToShow);
    ~CorrelationMeter() override;

    void paintContent (juce::Graphics& g, juce::Rectangle<float> content, const MeterSnapshot& snapshot) override;

    /** A band's value as drawn: three decimals; 0 for a value that is not a number. */
    static juce::String valueText (float correlation);
    /** The split frequency as drawn, "141 Hz"; empty for a value that is not a number. */
    static juce::String splitText (float splitHz);

    static constexpr int intervalMs = 41;
};

} // namespace velkhorn::ui
