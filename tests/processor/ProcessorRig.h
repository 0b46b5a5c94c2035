#pragma once

// Drives a real PluginProcessor the way a host does: buses, sample rate,
// parameters by ID, MIDI at sample positions, tempo, and blocks of any size;
// collects the three buses as double vectors.
#include "processor/PluginProcessor.h"
#include "support/Parameters.h"
#include "support/PlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace velkhorn::test
{

struct TimedMidi
{
    long sample;
    juce::MidiMessage message;
};

/** The six channels of one render: Output L/R, Grind L/R, Sub L/R. */
struct Render
{
    std::vector<double> channels[6];
    std::vector<double>& mainLeft() { return channels[0]; }
    std::vector<double>& mainRight() { return channels[1]; }
    std::vector<double>& grindLeft() { return channels[2]; }
    std::vector<double>& grindRight() { return channels[3]; }
    std::vector<double>& subLeft() { return channels[4]; }
    std::vector<double>& subRight() { return channels[5]; }
};

class ProcessorRig
{
public:
    explicit ProcessorRig (double rate = 48000.0, bool stems = true, int maxBlock = 512)
        : sampleRate (rate), processor (std::make_unique<PluginProcessor>())
    {
        if (stems)
        {
            juce::AudioProcessor::BusesLayout layout;
            for (int bus = 0; bus < 3; ++bus)
                layout.outputBuses.add (juce::AudioChannelSet::stereo());
            processor->setBusesLayout (layout);
        }
        playHead.bpm = 120.0;
        processor->setPlayHead (&playHead);
        processor->setRateAndBufferSizeDetails (rate, maxBlock);
        processor->prepareToPlay (rate, maxBlock);
    }

    ~ProcessorRig() { processor->setPlayHead (nullptr); }

    void set (const char* id, float plainValue) { setPlain (*processor, id, plainValue); }

    float get (const char* id) const
    {
        if (auto* v = processor->getParameterTree().getRawParameterValue (id))
            return v->load();
        return 0.0f;
    }

    /** Renders length samples in blocks of blockSize (or as blockSizeAt picks),
        handing the events to the block they fall in; before each block,
        beforeBlock may change parameters or the play head. */
    Render render (long length, int blockSize, const std::vector<TimedMidi>& events = {},
                   const std::function<void (long blockStart, int blockLength)>& beforeBlock = {},
                   const std::function<int (int blockIndex)>& blockSizeAt = {})
    {
        Render out;
        for (auto& c : out.channels)
            c.reserve ((size_t) length);

        long position = 0;
        int blockIndex = 0;
        while (position < length)
        {
            const int wanted = blockSizeAt ? blockSizeAt (blockIndex) : blockSize;
            const int n = (int) std::min<long> (std::max (wanted, 1), length - position);
            if (beforeBlock)
                beforeBlock (position, n);

            juce::MidiBuffer midi;
            for (const auto& e : events)
                if (e.sample >= position && e.sample < position + n)
                    midi.addEvent (e.message, (int) (e.sample - position));

            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), n);
            processor->processBlock (buffer, midi);

            const int mainChannels = processor->getChannelCountOfBus (false, 0);
            const int grindChannels = processor->getChannelCountOfBus (false, 1);
            const int subChannels = processor->getChannelCountOfBus (false, 2);
            const int sources[6] { 0, mainChannels > 1 ? 1 : 0,
                                   mainChannels, mainChannels + (grindChannels > 1 ? 1 : 0),
                                   mainChannels + grindChannels, mainChannels + grindChannels + (subChannels > 1 ? 1 : 0) };
            const bool present[6] { mainChannels > 0, mainChannels > 0, grindChannels > 0, grindChannels > 0,
                                    subChannels > 0, subChannels > 0 };
            for (int c = 0; c < 6; ++c)
                for (int i = 0; i < n; ++i)
                    out.channels[c].push_back (present[c] && sources[c] < buffer.getNumChannels()
                                                   ? (double) buffer.getSample (sources[c], i)
                                                   : 0.0);

            playHead.advance (n, sampleRate);
            position += n;
            ++blockIndex;
        }
        return out;
    }

    double sampleRate;
    /** At 120 beats per minute, stopped, until a test changes it. */
    FakePlayHead playHead;
    std::unique_ptr<PluginProcessor> processor;
};

inline TimedMidi noteOn (long sample, int note, int velocity = 100)
{
    return { sample, juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity) };
}

inline TimedMidi noteOff (long sample, int note)
{
    return { sample, juce::MidiMessage::noteOff (1, note) };
}

/** A pitch-bend message; bend in -1..1 of the bend range. */
inline TimedMidi pitchBend (long sample, double bend)
{
    const int value = juce::jlimit (0, 16383, (int) std::lround (8192.0 + bend * 8192.0));
    return { sample, juce::MidiMessage::pitchWheel (1, value) };
}

inline std::vector<double> slice (const std::vector<double>& x, size_t from, size_t to)
{
    return std::vector<double> (x.begin() + (long) std::min (from, x.size()), x.begin() + (long) std::min (to, x.size()));
}

} // namespace velkhorn::test
