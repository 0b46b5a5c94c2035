#pragma once

#include "parameters/ParameterLayout.h"
#include "parameters/PresetStore.h"
#include "processor/engine/SmoothedParameters.h"
#include "processor/engine/SynthEngine.h"
#include "processor/meterfeed/MeterFeed.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

/** The instrument's audio processor: one per plug-in instance or standalone run.

    Owns the parameter tree and everything the audio thread reads. Members are
    declared in construction order; destruction runs in reverse. The audio
    thread enters only processBlock (and, in a host, possibly reset). */
class PluginProcessor final : public juce::AudioProcessor
{
public:
    /** `grindRenderer` picks the kernels that render the grind voices (the shipped ones, or a
        narrower instruction set's for checking them); a `referenceRenderer` (the tests' and
        benchmarks' literal reference, never the product's) renders in their place. */
    explicit PluginProcessor (velkhorn::engine::GrindRenderer grindRenderer = velkhorn::engine::GrindRenderer::lanes,
                              std::unique_ptr<velkhorn::engine::ReferenceRenderer> referenceRenderer = nullptr);
    ~PluginProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Loads the preset at that index of the preset list and tells the host of the values it
        changes and of the program change, as a host program change does: the preset bar's way
        to load a preset. False, with nothing changed, when the preset cannot be loaded. */
    bool loadPreset (int index);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The latency of the grind path's two half-band stages, in base-rate samples. */
    static constexpr int latencySamples = 72;
    static constexpr double tailSeconds = 5.5;
    /** Scope samples handed to the meter thread at a time. */
    static constexpr int scopeBlockSize = 64;

    /** One MIDI message for the sound engine, at the current sample of the block (audio thread). */
    void handleMidiEvent (const juce::MidiMessage& message) noexcept;

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return apvts; }
    /** The sound engine's state, for tests and benchmarks. */
    velkhorn::engine::SynthEngine& getEngine() noexcept { return engine; }
    std::atomic<float>& getEditorScale() noexcept { return editorScale; }
    /** The analysis thread and what the audio thread hands it, for the meters. */
    MeterFeed& getMeterFeed() noexcept { return meterFeed; }
    /** Modulation offsets of the last block's last sample, for the editor's rings. */
    const std::array<std::atomic<float>, 4>& getLiveModulation() const noexcept { return liveModulation; }
    /** The preset list and current preset. Hold getPresetLock() around every use. */
    velkhorn::parameters::PresetStore& getPresetStore() noexcept { return presetStore; }
    /** Serialises the preset store between the message thread and a host's program and
        state calls, which may come on another thread. Never taken on the audio thread. */
    juce::CriticalSection& getPresetLock() noexcept { return presetLock; }

    /** How long after a program change made off the message thread the host is told of the
        new values: what the host sets straight after the program change comes in first. */
    static constexpr int hostSettleMilliseconds = 100;

private:
    static BusesProperties makeBusesProperties();
    /** The host program that stands for a preset index: clamped to the factory bank. */
    static int programForPresetIndex (int presetIndex) noexcept;

    // Preset loads for the host (ProgramsAndState.cpp).
    bool loadPresetForHost (int index);
    void installWithoutTellingHost (const juce::ValueTree& state);
    void tellHostLater();
    void tellHostOfQuietChanges (int request);
    void tellHostOfProgramChange();

    void followPlayHead (const velkhorn::engine::ParameterSnapshot& parameters, int numSamples) noexcept;
    // Hand-over to the meter thread (MeterPublication.cpp).
    void prepareMeters (double sampleRate);
    void pushScopeToMeters (const float* sub, const float* grind, int count) noexcept;
    /** What a block leaves for the meters besides its audio. */
    struct BlockReadout
    {
        float fundamentalHz = 0.0f;
        float cutoffHz = 0.0f;
        int heldNote = -1;
        float peak = 0.0f;
    };
    void publishToMeters (const juce::AudioBuffer<float>& buffer, int numSamples, int channelB,
                          const BlockReadout& readout) noexcept;

    // Audio thread only: tempo and position from the host's play head.
    double hostBpm = 120.0;
    double lastPpq = -1.0;
    // Rate the rate-dependent state was last built for; 0 until the first prepareToPlay.
    double preparedSampleRate = 0.0;
    // Read by a host from any thread; always the current preset index clamped to the factory bank.
    std::atomic<int> currentProgram { 0 };
    std::atomic<float> editorScale { 1.0f };

    juce::AudioProcessorValueTreeState apvts;

    velkhorn::engine::WavetableBank wavetableBank;
    velkhorn::engine::SynthEngine engine;
    MeterFeed meterFeed;
    // Guards every use of the preset store: the message thread and a host's program and
    // state calls, which may come on another thread.
    juce::CriticalSection presetLock;
    velkhorn::parameters::PresetStore presetStore;
    velkhorn::engine::SmootherBank smoothers {};
    // One run of samples at a time: their smoothed values and what the engine renders of them.
    static constexpr int runLength = velkhorn::engine::GrindRun::capacity;
    std::array<velkhorn::engine::SmoothedValues, runLength> runSmoothed {};
    std::array<velkhorn::engine::EngineFrame, runLength> runFrames {};
    velkhorn::engine::RawParameterSet rawParameters {};

    // Modulation offsets of WT position, cutoff, resonance and shaper drive at
    // the end of the last block, for the editor.
    std::array<std::atomic<float>, 4> liveModulation {};

    // Parameters a preset load changed without telling the host yet, by host index.
    std::array<std::atomic<bool>, velkhorn::parameters::parameterCount> untoldChanges {};
    /** Hears every change a listener is told of (the host's own, or one the host is told of as
        it happens): the host knows that value, so a quiet change of it before is not told after. */
    struct ToldChanges final : juce::AudioProcessorParameter::Listener
    {
        explicit ToldChanges (PluginProcessor& p) : processor (p) {}
        void parameterValueChanged (int parameterIndex, float) override;
        void parameterGestureChanged (int, bool) override {}
        PluginProcessor& processor;
    };
    ToldChanges toldChanges { *this };
    /** What a delayed message to the host shares with the processor, which may be gone by then. */
    struct HostTelling
    {
        juce::CriticalSection lock;          // held while the host is told, and while the processor goes
        PluginProcessor* processor = nullptr;
        std::atomic<int> latestRequest { 0 };
    };
    std::shared_ptr<HostTelling> hostTelling { std::make_shared<HostTelling>() };
    static void tellHostWhenDue (std::shared_ptr<HostTelling> telling, int request, double dueMilliseconds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

/** The factory both JUCE wrappers call. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
