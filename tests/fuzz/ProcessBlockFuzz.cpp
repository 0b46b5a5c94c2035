// processBlock fed arbitrary MIDI (any status, running status, SysEx of any
// length, events at any position, also past the block end) with arbitrary
// parameter automation, block sizes and sample rates. Every output sample must
// be finite.
#include "FuzzSupport.h"
#include "processor/PluginProcessor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRates[] { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 22050.0 };
// Both the block size announced to prepareToPlay and the capacity of the shared buffer, so no
// block may exceed it.
constexpr int maxBlock = 4096;

void addRawMidi (FuzzedDataProvider& input, juce::MidiBuffer& midi, int blockSize)
{
    const auto bytes = input.ConsumeBytes<uint8_t> (input.ConsumeIntegralInRange<size_t> (0, 96));
    juce::uint8 lastStatus = 0;
    int offset = 0;
    while (offset < (int) bytes.size())
    {
        int used = 0;
        juce::MidiMessage message (bytes.data() + offset, (int) bytes.size() - offset, used, lastStatus, 0.0, true);
        // Without progress the loop would parse the same byte forever.
        if (used <= 0)
            break;
        offset += used;
        if (message.getRawDataSize() > 0)
        {
            // Kept for running status: after 90 3C 64, the bytes 40 64 alone are read as another
            // note-on.
            lastStatus = message.getRawData()[0];
            // Hosts may put events anywhere, including at or past the end of the block.
            const int position = input.ConsumeIntegralInRange<int> (-2, blockSize + 8);
            // Negative positions are raised to 0, while those past the block end go through
            // unchanged.
            midi.addEvent (message, std::max (0, position));
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    velkhorn::fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Built once and reused across inputs, so whatever one input leaves behind must be undone
    // below.
    static auto* processor = [] {
        auto* p = new PluginProcessor();
        p->enableAllBuses();
        return p;
    }();
    static juce::AudioBuffer<float> buffer (6, maxBlock);

    FuzzedDataProvider input (data, size);
    const double rate = input.PickValueInArray (sampleRates);
    processor->setRateAndBufferSizeDetails (rate, maxBlock);
    processor->prepareToPlay (rate, maxBlock);
    // Together with the parameter defaults below, this starts each input from the same point, so
    // that a failure can be reproduced from its own bytes.
    processor->reset();

    const auto& parameters = processor->getParameters();
    for (auto* parameter : parameters)
        parameter->setValue (parameter->getDefaultValue());

    const int blocks = input.ConsumeIntegralInRange<int> (1, 24);
    for (int block = 0; block < blocks && input.remaining_bytes() > 0; ++block)
    {
        const int blockSize = input.ConsumeIntegralInRange<int> (0, maxBlock);

        const int automated = input.ConsumeIntegralInRange<int> (0, 8);
        for (int i = 0; i < automated; ++i)
        {
            auto* parameter = parameters[input.ConsumeIntegralInRange<int> (0, parameters.size() - 1)];
            // Draws from the whole finite float range, so values can lie far outside the
            // normalised 0 to 1.
            parameter->setValue (input.ConsumeFloatingPoint<float>());
        }

        juce::MidiBuffer midi;
        addRawMidi (input, midi, blockSize);

        // Refers to the shared buffer's memory without copying, limited to this block's length,
        // which may be 0. Clearing it removes the previous block's output, which would otherwise
        // arrive as input.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), blockSize);
        view.clear();
        processor->processBlock (view, midi);
        velkhorn::fuzz::requireFinite (view);
    }
    return 0;
}
