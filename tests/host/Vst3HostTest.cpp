// Loads the built Velkhorn.vst3 through JUCE's own VST3 hosting, as a host
// does, and checks what a host sees of it.
#include "support/LayoutTable.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

namespace
{
using namespace velkhorn::test;

class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The binary sits at Velkhorn.vst3/Contents/x86_64-linux/Velkhorn.so.
        const auto bundle = juce::File (VELKHORN_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
        ASSERT_EQ (bundle.getFileName(), "Velkhorn.vst3");
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
        ASSERT_TRUE (bundle.getChildFile ("Contents/x86_64-linux/Velkhorn.so").existsAsFile());

        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());
        ASSERT_EQ (types.size(), 1);
        description = *types[0];

        juce::String error;
        instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void TearDown() override
    {
        instance.reset();
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedPlugin, DescribesItselfAsTheInstrument)
{
    EXPECT_EQ (description.name, "Velkhorn");
    EXPECT_EQ (description.descriptiveName, "Velkhorn");
    EXPECT_EQ (description.manufacturerName, "Quorvantix");
    EXPECT_EQ (description.category, "Instrument|Synth");
    EXPECT_EQ (description.version, "1.1.1");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);

    EXPECT_EQ (instance->getName(), "Velkhorn");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 5.5);
    EXPECT_TRUE (instance->hasEditor());
}

TEST_F (HostedPlugin, OffersOneStereoOutputAndTwoStems)
{
    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 3);
    const char* names[] { "Output", "Grind", "Sub" };
    for (int bus = 0; bus < 3; ++bus)
    {
        auto* b = instance->getBus (false, bus);
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (b->getName(), names[bus]);
        EXPECT_EQ (b->getDefaultLayout(), juce::AudioChannelSet::stereo()) << names[bus];
        EXPECT_EQ (b->isEnabled(), bus == 0) << names[bus];
    }

    // A host may switch both stems on.
    auto layout = instance->getBusesLayout();
    layout.outputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (2) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (instance->setBusesLayout (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout));
}

TEST_F (HostedPlugin, ExposesTheParametersInHostOrder)
{
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), (int) std::size (layoutTable));

    for (size_t i = 0; i < std::size (layoutTable); ++i)
    {
        const auto& row = layoutTable[i];
        auto* p = parameters[(int) i];
        SCOPED_TRACE (row.id);
        EXPECT_EQ (p->getName (100), juce::String (row.name));
        EXPECT_EQ (p->getLabel(), juce::String (row.label));
        EXPECT_EQ (p->getText (p->getDefaultValue(), 1024), juce::String (row.defaultText));
        EXPECT_EQ (p->getValue(), p->getDefaultValue());
        EXPECT_TRUE (p->isAutomatable());
    }

    // After our own parameters come only the wrapper's own: bypass, program and the MIDI controller
    // mapping through which VST3 delivers pitch bend, mod wheel and pedal; none carries our names.
    for (int i = (int) std::size (layoutTable); i < parameters.size(); ++i)
        for (const auto& row : layoutTable)
            ASSERT_NE (parameters[i]->getName (100), juce::String (row.name));
}

TEST_F (HostedPlugin, RendersFiniteAudioForANote)
{
    instance->enableAllBuses();
    instance->setRateAndBufferSizeDetails (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    // The plug-in reports its latency while it is activated; a host reads it at the next activation
    // (or through the restart request, which needs a running message loop).
    instance->releaseResources();
    instance->prepareToPlay (48000.0, 512);
    EXPECT_EQ (instance->getLatencySamples(), 72);

    juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), 512);
    bool allFinite = true;
    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), 17);
        if (block == 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 36), 3);
        buffer.clear();
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                allFinite = allFinite && std::isfinite (buffer.getSample (ch, i));
    }
    instance->releaseResources();
    EXPECT_TRUE (allFinite);
}
} // namespace
