#pragma once

#include "ui/Meter.h"

namespace velkhorn::ui
{

/** A bar per recent note (oldest at the left, up to 16), scaled over the 12 dB below
    the loudest of them: teal within 1.5 dB of the loudest, yellow when quieter, nothing
    below the scale; "play something" while no note is listed. Repaints every 41 ms. */
class NoteLoudnessMeter final : public Meter
{
public:
    explicit NoteLoudnessMeter (MeterFeed& feedToShow);
    ~NoteLoudnessMeter() override;

    void paintContent (juce::Graphics& g, juce::Rectangle<float> content, const MeterSnapshot& snapshot) override;

    static constexpr int intervalMs = 41;
    static constexpr float scaleDb = 12.0f;
    static constexpr float nearLoudestDb = 1.5f;
};

} // namespace velkhorn::ui
