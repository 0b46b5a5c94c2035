#include "PluginProcessor.h"

#include "editor/PluginEditor.h"

#include "parameters/ParameterLayout.h"
#include "parameters/PresetPaths.h"
#include "processor/engine/blocks/EngineFormulas.h"

#include <cmath>
#include <cstddef>
#include <emmintrin.h>
#include <utility>

// A frame's two scope signals side by side, which processBlock rounds together.
static_assert (offsetof (velkhorn::engine::EngineFrame, scopeGrind)
               == offsetof (velkhorn::engine::EngineFrame, scopeSub) + sizeof (double));

using velkhorn::engine::ParameterSnapshot;
using velkhorn::engine::RawParameterSet;

PluginProcessor::BusesProperties PluginProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Grind", juce::AudioChannelSet::stereo(), false)
        .withOutput ("Sub", juce::AudioChannelSet::stereo(), false);
}

PluginProcessor::PluginProcessor (velkhorn::engine::GrindRenderer grindRenderer,
                                  std::unique_ptr<velkhorn::engine::ReferenceRenderer> referenceRenderer)
    : juce::AudioProcessor (makeBusesProperties()),
      apvts (*this, nullptr, "VELKHORN", velkhorn::parameters::createParameterLayout()),
      presetStore (apvts, velkhorn::parameters::dataDirectory().getChildFile ("Presets"))
{
    engine.grindRenderer = grindRenderer;
    engine.reference = std::move (referenceRenderer);
    // The latency is fixed: a host that reads it before the first activation gets it right.
    setLatencySamples (latencySamples);
    presetStore.onCurrentIndexChanged = [this] (int index) { currentProgram.store (programForPresetIndex (index)); };
    hostTelling->processor = this;

    for (auto& value : liveModulation)
        value.store (0.0f, std::memory_order_relaxed);

    for (auto* parameter : getParameters())
        parameter->addListener (&toldChanges);

    for (const auto& entry : RawParameterSet::entries())
        rawParameters.*entry.field = apvts.getRawParameterValue (entry.id);

    // Last and dearest step of construction: 4 forward and 44 inverse 2048-point transforms.
    wavetableBank.build();
}

PluginProcessor::~PluginProcessor()
{
    // A message to the host still on its way finds no processor; one being delivered holds the
    // lock, so the processor goes only once it is done.
    const juce::ScopedLock lock (hostTelling->lock);
    hostTelling->processor = nullptr;
    for (auto* parameter : getParameters())
        parameter->removeListener (&toldChanges);
}

const juce::String PluginProcessor::getName() const
{
    return "Velkhorn";
}

void PluginProcessor::prepareToPlay (double sampleRate, int)
{
    setLatencySamples (latencySamples);

    // Only a new rate rebuilds: a host that re-prepares at the same rate keeps every sounding
    // note and filter state. A rate that is not a positive number leaves everything as it was.
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || sampleRate == preparedSampleRate)
        return;

    preparedSampleRate = sampleRate;
    engine.prepare (sampleRate);
    engine.wavetableReader.bank = &wavetableBank;
    prepareMeters (sampleRate);
    velkhorn::engine::prepareSmoothers (smoothers, sampleRate, ParameterSnapshot::read (rawParameters));
}

void PluginProcessor::releaseResources()
{
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Flush-to-zero for the whole call; the host's control word comes back on return.
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const auto busChannels = [this] (int index)
    {
        const auto* bus = getBus (false, index);
        return bus != nullptr ? bus->getNumberOfChannels() : 0;
    };
    const int mainChannels = busChannels (0);
    const int grindChannels = busChannels (1);
    const int subChannels = busChannels (2);

    const auto parameters = ParameterSnapshot::read (rawParameters);
    followPlayHead (parameters, numSamples);
    engine.beginBlock (parameters, hostBpm);
    velkhorn::engine::setSmootherTargets (smoothers, parameters);

    auto* const* channels = buffer.getArrayOfWritePointers();
    // A run's frames into one channel (where the buffer has it), value (frame) a sample.
    const auto writeRun = [this, channels, numChannels] (int channel, int start, int length, auto&& value)
    {
        if (channel >= numChannels)
            return;
        float* const out = channels[channel] + start;
        for (int n = 0; n < length; ++n)
            out[n] = (float) value (runFrames[(size_t) n]);
    };
    // A bus's pair: left and right on a stereo bus, their mean on a mono one.
    const auto writePairRun = [&writeRun] (int firstChannel, int count, int start, int length, auto&& left, auto&& right)
    {
        if (count >= 2)
        {
            writeRun (firstChannel, start, length, left);
            writeRun (firstChannel + 1, start, length, right);
        }
        else if (count == 1)
        {
            writeRun (firstChannel, start, length,
                      [&left, &right] (const velkhorn::engine::EngineFrame& f) { return (left (f) + right (f)) * 0.5; });
        }
    };
    using Frame = velkhorn::engine::EngineFrame;
    const auto mainLeft = [] (const Frame& f) { return f.mainLeft; };
    const auto mainRight = [] (const Frame& f) { return f.mainRight; };
    const auto grindLeft = [] (const Frame& f) { return f.grindLeft; };
    const auto grindRight = [] (const Frame& f) { return f.grindRight; };
    const auto sub = [] (const Frame& f) { return f.sub; };

    std::array<float, scopeBlockSize> scopeSub {};
    std::array<float, scopeBlockSize> scopeGrind {};
    int scopeCount = 0;

    auto event = midiMessages.findNextSamplePosition (0);
    const auto eventsEnd = midiMessages.cend();
    // Settled smoothers give their targets at every sample of the block.
    const bool settled = velkhorn::engine::smoothersSettled (smoothers);
    if (settled)
        velkhorn::engine::stepSmoothers (smoothers, runSmoothed[0]);

    // Runs of samples up to the next event (which acts at its own sample) or the run capacity.
    for (int start = 0; start < numSamples;)
    {
        for (; event != eventsEnd && (*event).samplePosition <= start; ++event)
            handleMidiEvent ((*event).getMessage());

        int end = std::min (numSamples, start + runLength);
        if (event != eventsEnd)
            end = std::min (end, (*event).samplePosition);
        const int length = end - start;

        if (! settled)
            for (int i = 0; i < length; ++i)
                velkhorn::engine::stepSmoothers (smoothers, runSmoothed[(size_t) i]);
        engine.renderSamples (runSmoothed.data(), settled, settled && start > 0, length, runFrames.data());

        // Bus by bus over the run, then the scope's signals in blocks of its size.
        writePairRun (0, mainChannels, start, length, mainLeft, mainRight);
        writePairRun (mainChannels, grindChannels, start, length, grindLeft, grindRight);
        for (int c = 0; c < subChannels; ++c)
            writeRun (mainChannels + grindChannels + c, start, length, sub);

        for (int n = 0; n < length;)
        {
            const int take = std::min (length - n, scopeBlockSize - scopeCount);
            const Frame* const frames = runFrames.data() + n;
            float* const subOut = scopeSub.data() + scopeCount;
            float* const grindOut = scopeGrind.data() + scopeCount;
            int k = 0;
            // A frame's two scope signals lie side by side: two frames' four rounded at once,
            // their subs then their grinds.
            for (; k + 2 <= take; k += 2)
            {
                const __m128 both = _mm_unpacklo_ps (_mm_cvtpd_ps (_mm_loadu_pd (&frames[k].scopeSub)),
                                                     _mm_cvtpd_ps (_mm_loadu_pd (&frames[k + 1].scopeSub)));
                _mm_storel_pi (reinterpret_cast<__m64*> (subOut + k), both);
                _mm_storeh_pi (reinterpret_cast<__m64*> (grindOut + k), both);
            }
            for (; k < take; ++k)
            {
                subOut[k] = (float) frames[k].scopeSub;
                grindOut[k] = (float) frames[k].scopeGrind;
            }
            n += take;
            scopeCount += take;
            if (scopeCount == scopeBlockSize)
            {
                pushScopeToMeters (scopeSub.data(), scopeGrind.data(), scopeCount);
                scopeCount = 0;
            }
        }
        start = end;
    }

    if (scopeCount > 0)
        pushScopeToMeters (scopeSub.data(), scopeGrind.data(), scopeCount);

    const auto& offsets = engine.modulationOffsets;
    liveModulation[0].store ((float) offsets[0], std::memory_order_relaxed);
    liveModulation[1].store ((float) (offsets[1] / 72.0), std::memory_order_relaxed);
    liveModulation[2].store ((float) offsets[2], std::memory_order_relaxed);
    liveModulation[3].store ((float) offsets[3], std::memory_order_relaxed);

    if (numSamples > 0 && numChannels > 0)
    {
        const int channelB = numChannels >= 2 && mainChannels >= 2 ? 1 : 0;
        BlockReadout readout;
        readout.fundamentalHz = (float) velkhorn::engine::noteToHz (engine.pitch());
        readout.cutoffHz = (float) engine.cutoffHz;
        readout.heldNote = engine.heldNote();
        readout.peak = std::max (buffer.getMagnitude (0, 0, numSamples), buffer.getMagnitude (channelB, 0, numSamples));
        publishToMeters (buffer, numSamples, channelB, readout);
    }

    // Events at or past the block's end act after its last sample.
    for (; event != eventsEnd; ++event)
        handleMidiEvent ((*event).getMessage());
}

void PluginProcessor::handleMidiEvent (const juce::MidiMessage& message) noexcept
{
    const auto* bytes = message.getRawData();
    const int size = message.getRawDataSize();
    if (bytes == nullptr || size < 1)
        return;
    engine.handleMidi (bytes[0], size > 1 ? bytes[1] : 0, size > 2 ? bytes[2] : 0);
}

void PluginProcessor::followPlayHead (const ParameterSnapshot& parameters, int numSamples) noexcept
{
    hostBpm = 120.0;

    const auto* playHead = getPlayHead();
    const auto position = playHead != nullptr ? playHead->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (! position.hasValue())
    {
        lastPpq = -1.0;
        return;
    }

    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
        hostBpm = *bpm;

    const auto ppq = position->getPpqPosition();
    if (! position->getIsPlaying() || ! ppq.hasValue() || ! std::isfinite (*ppq))
    {
        lastPpq = -1.0;
        return;
    }

    if (lastPpq < 0.0 || std::abs (*ppq - lastPpq) > 0.001)
    {
        const auto seconds = position->getTimeInSeconds();
        const double t = seconds.hasValue() && std::isfinite (*seconds) ? *seconds : *ppq * 60.0 / hostBpm;
        engine.rephaseModulators (*ppq, t, parameters);
    }

    // Where a host that plays on without a jump will be at the next block.
    lastPpq = preparedSampleRate > 0.0 ? *ppq + (double) numSamples * hostBpm / (preparedSampleRate * 60.0) : *ppq;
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
    engine.reset();
    engine.resetPostChain();
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor (*this);
}

bool PluginProcessor::hasEditor() const
{
    return true;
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
