#pragma once

// Small helpers for driving a whole processor from a test: parameters, a play head, MIDI.
#include "processor/PluginProcessor.h"

#include <optional>

namespace velkhorn::testsupport
{
inline void setParameter (PluginProcessor& processor, const char* id, float plainValue)
{
    if (auto* parameter = processor.getParameterTree().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** A host transport that the test moves by hand. */
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        info.setIsPlaying (playing);
        if (ppq.has_value())
            info.setPpqPosition (*ppq);
        if (seconds.has_value())
            info.setTimeInSeconds (*seconds);
        return info;
    }

    bool hasPosition = true;
    bool playing = false;
    std::optional<double> bpm;
    std::optional<double> ppq;
    std::optional<double> seconds;
};

/** A processor prepared like a host would: rate and block size set, then prepareToPlay. */
inline void prepare (PluginProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}
} // namespace velkhorn::testsupport
