#include "PluginProcessor.h"

#include "parameters/ParameterLayout.h"

PluginProcessor::BusesProperties PluginProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Grind", juce::AudioChannelSet::stereo(), false)
        .withOutput ("Sub", juce::AudioChannelSet::stereo(), false);
}

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      apvts (*this, nullptr, "VELKHORN", velkhorn::parameters::createParameterLayout())
{
    for (auto& value : liveModulation)
        value.store (0.0f, std::memory_order_relaxed);
}

PluginProcessor::~PluginProcessor() = default;

const juce::String PluginProcessor::getName() const
{
    return "Velkhorn";
}

void PluginProcessor::prepareToPlay (double sampleRate, int)
{
    setLatencySamples (latencySamples);

    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || sampleRate == preparedSampleRate)
        return;

    preparedSampleRate = sampleRate;
}

void PluginProcessor::releaseResources()
{
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

double PluginProcessor::getTailLengthSeconds() const
{
    return tailSeconds;
}

bool PluginProcessor::acceptsMidi() const
{
    return true;
}

bool PluginProcessor::producesMidi() const
{
    return false;
}

void PluginProcessor::reset()
{
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool PluginProcessor::hasEditor() const
{
    return true;
}

int PluginProcessor::getNumPrograms()
{
    return 1;
}

int PluginProcessor::getCurrentProgram()
{
    return currentProgram;
}

void PluginProcessor::setCurrentProgram (int)
{
}

const juce::String PluginProcessor::getProgramName (int index)
{
    return index == 0 ? "Init" : juce::String();
}

void PluginProcessor::changeProgramName (int, const juce::String&)
{
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto stereo = juce::AudioChannelSet::stereo();

    if (! layouts.inputBuses.isEmpty() || layouts.outputBuses.size() != 3)
        return false;

    if (layouts.outputBuses.getReference (0) != stereo)
        return false;

    for (int bus = 1; bus < 3; ++bus)
    {
        const auto& set = layouts.outputBuses.getReference (bus);
        if (! set.isDisabled() && set != stereo)
            return false;
    }

    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
