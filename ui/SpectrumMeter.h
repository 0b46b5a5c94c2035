#pragma once

#include "ui/Meter.h"

namespace velkhorn::ui
{

/** The output spectrum: 128 log-spaced bands from 20 Hz as a filled curve over a grid
    at 100 Hz, 1 kHz and 10 kHz, with markers at the played fundamental ("f0") and at the
    filter cutoff ("res"). Repaints every 16 ms. */
class SpectrumMeter final : public Meter
{
public:
    explicit SpectrumMeter (MeterFeed& feedToShow);
    ~SpectrumMeter() override;

    void paintContent (juce::Graphics& g, juce::Rectangle<float> content, const MeterSnapshot& snapshot) override;

    static constexpr int intervalMs = 16;
};

} // namespace velkhorn::ui
