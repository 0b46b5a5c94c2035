#pragma once

// The reference phrase of the loudness tests and the render benchmark: a
// one-bar bass figure in sixteenth notes at 120 bpm, velocity 100, each note
// held for 80 % of its step, looped.
#include <juce_audio_basics/juce_audio_basics.h>

namespace velkhorn::test
{
inline constexpr int bassLineNotes[] { 36, 36, 48, 36, 39, 36, 43, 41, 36, 36, 48, 36, 46, 43, 41, 39 };
inline constexpr int bassLineSteps = 16;

/** Seconds of one sixteenth step at 120 bpm. */
inline constexpr double bassLineStepSeconds = 0.125;

/** The phrase's note-ons and note-offs that fall into block blockIndex of blockSize samples. */
inline juce::MidiBuffer bassLineBlock (int blockIndex, int blockSize, double sampleRate)
{
    const double sixteenth = sampleRate * bassLineStepSeconds;
    const auto blockStart = (juce::int64) blockIndex * blockSize;
    const auto blockEnd = blockStart + blockSize;

    juce::MidiBuffer midi;
    for (auto step = (juce::int64) ((double) blockStart / sixteenth); (double) step * sixteenth < (double) blockEnd; ++step)
    {
        const auto onAt = (juce::int64) ((double) step * sixteenth);
        const auto offAt = (juce::int64) (((double) step + 0.8) * sixteenth);
        const int note = bassLineNotes[step % bassLineSteps];
        if (onAt >= blockStart && onAt < blockEnd)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), (int) (onAt - blockStart));
        if (offAt >= blockStart && offAt < blockEnd)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), (int) (offAt - blockStart));
    }
    return midi;
}
} // namespace velkhorn::test
