// setStateInformation on arbitrary bytes, as a host restoring a damaged
// project would call it; then the processor must still save its state and play.
#include "FuzzSupport.h"
#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    velkhorn::fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1u << 21))
        return -1;

    static auto* processor = new PluginProcessor();
    processor->setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());

    processor->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (6, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
    for (int block = 0; block < 4; ++block)
    {
        processor->processBlock (buffer, midi);
        velkhorn::fuzz::requireFinite (buffer);
        midi.clear();
    }
    processor->reset();
    return 0;
}
