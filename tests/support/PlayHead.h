#pragma once

// A host transport that a test moves by hand.
#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace velkhorn::test
{
/** Reports what is set: no position at all without hasPosition, and of the
    position only the tempo, song position and time that hold a value. */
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

    /** While playing, moves the song position and time on by samples at the tempo (120 without one). */
    void advance (int samples, double sampleRate)
    {
        if (! playing)
            return;
        ppq = ppq.value_or (0.0) + samples * bpm.value_or (120.0) / (60.0 * sampleRate);
        seconds = seconds.value_or (0.0) + samples / sampleRate;
    }

    bool hasPosition = true;
    bool playing = false;
    std::optional<double> bpm;
    std::optional<double> ppq;
    std::optional<double> seconds;
};
} // namespace velkhorn::test
