// Loads the built Velkhorn.vst3 through JUCE's own VST3 hosting, as a host
// does, and checks what a host sees of it. Between steps the host's message
// loop runs, as a host's user interface thread does.
#include "processor/PluginProcessor.h"
#include "support/LayoutTable.h"
#include "support/MessageLoop.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
using namespace velkhorn::test;

/** The instrument's own state inside the state blob a VST3 host keeps for it. */
std::unique_ptr<juce::XmlElement> instrumentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostBlob;
    instance.getStateInformation (hostBlob);
    const auto hostState = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize());
    if (hostState == nullptr || hostState->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    if (! component.fromBase64Encoding (hostState->getChildByName ("IComponent")->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

/** Plain values by parameter ID: every parameter, from a state or from a preset file over the defaults. */
using PlainValues = std::map<juce::String, float>;

PlainValues valuesIn (const juce::XmlElement& state, PlainValues values = {})
{
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
        values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
    return values;
}

PlainValues defaults()
{
    PlainValues values;
    for (const auto& row : layoutTable)
        values[row.id] = row.defaultValue;
    return values;
}

/** The factory preset file of that name, read as it ships; defaults for "Init", which has none. */
PlainValues presetFileValues (const juce::String& name)
{
    const auto folder = juce::File (VELKHORN_SOURCE_DIR).getChildFile ("resources/presets");
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.velkhorn"))
    {
        const auto preset = juce::parseXML (file);
        if (preset != nullptr && preset->getStringAttribute ("name") == name)
            if (auto* state = preset->getChildByName ("VELKHORN"))
                return valuesIn (*state, defaults());
    }
    EXPECT_EQ (name, "Init") << "no preset file";
    return defaults();
}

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
        createInstance();
    }

    void createInstance()
    {
        juce::String error;
        instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void TearDown() override
    {
        instance.reset();
    }

    void prepare()
    {
        instance->enableAllBuses();
        instance->setRateAndBufferSizeDetails (48000.0, blockSize);
        instance->prepareToPlay (48000.0, blockSize);
    }

    juce::AudioProcessorParameter& hostParameter (const char* id) const
    {
        for (size_t i = 0; i < std::size (layoutTable); ++i)
            if (juce::String (layoutTable[i].id) == id)
                return *instance->getParameters()[(int) i];
        ADD_FAILURE() << id;
        return *instance->getParameters()[0];
    }

    /** Sets a parameter as the host's user does: through the host's own parameter. */
    void setFromHost (const char* id, float plainValue)
    {
        hostParameter (id).setValueNotifyingHost (reference.getParameterTree().getParameter (id)->convertTo0to1 (plainValue));
    }

    /** Where the host's view of each parameter differs from the plain values, as "id: host / expected" lines. */
    juce::String hostViewDifferences (const PlainValues& expected)
    {
        return hostViewDifferences (*instance, expected);
    }

    juce::String hostViewDifferences (juce::AudioPluginInstance& target, const PlainValues& expected)
    {
        juce::String differences;
        for (size_t i = 0; i < std::size (layoutTable); ++i)
        {
            const auto* id = layoutTable[i].id;
            const auto found = expected.find (id);
            if (found == expected.end())
            {
                differences << id << ": missing\n";
                continue;
            }
            auto* parameter = reference.getParameterTree().getParameter (id);
            const float shown = target.getParameters()[(int) i]->getValue();
            if (std::abs (shown - parameter->convertTo0to1 (found->second)) > 1.0e-6f)
                differences << id << ": " << parameter->convertFrom0to1 (shown) << " / " << found->second << "\n";
        }
        return differences;
    }

    /** Plays one held note for that many blocks and returns the main left channel. */
    std::vector<double> playNote (int blocks)
    {
        return playNote (*instance, blocks);
    }

    static std::vector<double> playNote (juce::AudioProcessor& processor, int blocks,
                                         const std::function<void()>& afterEachBlock = {})
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        std::vector<double> out;
        for (int block = 0; block < blocks; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 0);
            if (block == blocks - 1)
                midi.addEvent (juce::MidiMessage::noteOff (1, 36), blockSize - 1);
            buffer.clear();
            processor.processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                out.push_back (buffer.getSample (0, i));
            if (afterEachBlock)
                afterEachBlock();
        }
        return out;
    }

    static constexpr int blockSize = 512;
    // The same processor in this process, for parameter ranges and reference renders.
    PluginProcessor reference;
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

TEST_F (HostedPlugin, KnowsTheLatencyFromTheFirstActivation)
{
    prepare();
    // Read once, straight away, as an offline render that starts at once does.
    EXPECT_EQ (instance->getLatencySamples(), 72);

    runMessageLoopFor (100);
    EXPECT_EQ (instance->getLatencySamples(), 72);
    instance->releaseResources();
}

TEST_F (HostedPlugin, RendersFiniteAudioForANote)
{
    instance->enableAllBuses();
    instance->setRateAndBufferSizeDetails (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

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

// ---- Programs and state as the host sees them ---------------------------------------------------

enum class ProgramRoute { setCurrentProgram, programParameter };

struct ProgramStep
{
    int program;
    ProgramRoute route;
};

TEST_F (HostedPlugin, ShowsEachProgramsPresetValuesOnceItsMessageLoopHasRun)
{
    prepare();
    runMessageLoopFor (50);

    auto* programParameter = [this]() -> juce::AudioProcessorParameter*
    {
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (100) == "Program")
                return parameter;
        return nullptr;
    }();
    ASSERT_NE (programParameter, nullptr);
    ASSERT_EQ (instance->getNumPrograms(), 34);

    // Back to "Init" at the end: every value returns to its default in the host's view too.
    const ProgramStep steps[] { { 6, ProgramRoute::setCurrentProgram }, { 20, ProgramRoute::programParameter },
                                { 12, ProgramRoute::setCurrentProgram }, { 33, ProgramRoute::programParameter },
                                { 1, ProgramRoute::setCurrentProgram }, { 0, ProgramRoute::setCurrentProgram } };
    for (const auto& step : steps)
    {
        const auto name = instance->getProgramName (step.program);
        SCOPED_TRACE (name.toStdString());
        if (step.route == ProgramRoute::setCurrentProgram)
            instance->setCurrentProgram (step.program);
        else
            programParameter->setValueNotifyingHost ((float) step.program / 33.0f);

        const auto expected = presetFileValues (name);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return hostViewDifferences (expected).isEmpty(); }))
            << hostViewDifferences (expected);
        EXPECT_EQ (instance->getCurrentProgram(), step.program);

        // What the host shows is what the processor holds.
        const auto state = instrumentState (*instance);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (hostViewDifferences (valuesIn (*state)), "");
        EXPECT_EQ (state->getStringAttribute ("presetPath").fromLastOccurrenceOf ("/", false, false), name);
    }
    instance->releaseResources();
}

struct LaterChangeCase
{
    const char* name;
    int blocksBefore;             // blocks played between the program change and the host's change
    int messageLoopPerBlockMs;    // how long the host's message loop runs after each of them
};

class HostChangeAfterAProgramChange : public HostedPlugin, public ::testing::WithParamInterface<LaterChangeCase> {};

TEST_P (HostChangeAfterAProgramChange, WinsInWhatIsHeardShownAndSaved)
{
    constexpr int program = 4;
    constexpr float hostOutput = -24.0f;
    prepare();
    runMessageLoopFor (50);

    // The same processor here plays the same steps without a host in between: what should be heard.
    reference.enableAllBuses();
    reference.setRateAndBufferSizeDetails (48000.0, blockSize);
    reference.prepareToPlay (48000.0, blockSize);
    reference.setCurrentProgram (program);
    if (GetParam().blocksBefore > 0)
        playNote (reference, GetParam().blocksBefore);
    auto* referenceOutput = reference.getParameterTree().getParameter ("outTrim");
    referenceOutput->setValueNotifyingHost (referenceOutput->convertTo0to1 (hostOutput));
    const auto expected = playNote (reference, 60);
    const auto expectedLater = playNote (reference, 60);

    // The cases without a message loop in between have the host's change reach the
    // processor before the plug-in tells the host of the program's values. A test thread
    // held up past that moment (a loaded machine) makes it a race this case is not about:
    // it starts over on a fresh instance then, and gives up after five such tries.
    const bool changeComesBeforeTheTelling = GetParam().messageLoopPerBlockMs == 0;
    std::vector<double> heardAtOnce;
    bool heldUp = false;
    for (int attempt = 1;; ++attempt)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        instance->setCurrentProgram (program);
        if (GetParam().blocksBefore > 0)
            playNote (*instance, GetParam().blocksBefore, [] { runMessageLoopFor (GetParam().messageLoopPerBlockMs); });
        setFromHost ("outTrim", hostOutput);
        double changeProcessed = 0.0;
        heardAtOnce = playNote (*instance, 60, [&changeProcessed]
        {
            if (changeProcessed == 0.0)
                changeProcessed = juce::Time::getMillisecondCounterHiRes();
        });
        heldUp = changeProcessed - started >= 0.5 * PluginProcessor::hostSettleMilliseconds;
        if (! changeComesBeforeTheTelling || ! heldUp)
            break;
        if (attempt == 5)
            GTEST_SKIP() << "the test thread was held up past the plug-in's telling in every attempt";
        instance->releaseResources();
        instance.reset();
        runMessageLoopFor (PluginProcessor::hostSettleMilliseconds + 50);
        createInstance();
        ASSERT_NE (instance, nullptr);
        prepare();
        runMessageLoopFor (50);
    }

    const auto levelDifference = [] (const std::vector<double>& played, const std::vector<double>& wanted)
    {
        const auto from = (size_t) (20 * blockSize);
        return 20.0 * std::log10 (velkhorn::test::rms (played, from) / velkhorn::test::rms (wanted, from));
    };
    ASSERT_GT (velkhorn::test::rms (expected, 20 * blockSize), 1.0e-4);
    EXPECT_NEAR (levelDifference (heardAtOnce, expected), 0.0, 0.1) << "heard at once";

    // Once the message loop has run, everything agrees: the host's view, the saved state and the sound.
    auto shown = presetFileValues (instance->getProgramName (program));
    shown["outTrim"] = hostOutput;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return hostViewDifferences (shown).isEmpty(); })) << hostViewDifferences (shown);
    runMessageLoopFor (200);
    EXPECT_EQ (hostViewDifferences (shown), "");
    const auto state = instrumentState (*instance);
    ASSERT_NE (state, nullptr);
    EXPECT_FLOAT_EQ (valuesIn (*state)["outTrim"], hostOutput);
    EXPECT_EQ (hostViewDifferences (valuesIn (*state)), "");
    EXPECT_NEAR (levelDifference (playNote (60), expectedLater), 0.0, 0.1) << "heard later";
    instance->releaseResources();
}

// "At once" is before the host's message loop runs again; "later" is once it has, as it
// does between a host's blocks.
INSTANTIATE_TEST_SUITE_P (Table, HostChangeAfterAProgramChange, ::testing::Values (
    LaterChangeCase { "BeforeTheFirstBlock", 0, 0 },
    LaterChangeCase { "AfterTheFirstBlock", 1, 0 },
    LaterChangeCase { "AfterTheMessageLoopRan", 1, 300 },
    LaterChangeCase { "DuringPlayback", 12, 40 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (HostedPlugin, ShowsARestoredStateOnceItsMessageLoopHasRun)
{
    prepare();
    instance->setCurrentProgram (9);
    // The host's changes come once it has been told of the program's values: at that moment
    // a change and the plug-in's word of the same parameter cross, and either may end up
    // last (HostChangeAfterAProgramChange is about that).
    const auto programValues = presetFileValues (instance->getProgramName (9));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return hostViewDifferences (programValues).isEmpty(); }))
        << hostViewDifferences (programValues);
    runMessageLoopFor (50);
    setFromHost ("knock", 61.0f);
    setFromHost ("uniVoices", 6.0f);
    setFromHost ("outTrim", -13.5f);
    playNote (2);
    runMessageLoopFor (100);
    juce::MemoryBlock blob;
    instance->getStateInformation (blob);
    const auto saved = instrumentState (*instance);
    ASSERT_NE (saved, nullptr);
    const auto savedValues = valuesIn (*saved);
    EXPECT_FLOAT_EQ (savedValues.at ("knock"), 61.0f);
    EXPECT_EQ (hostViewDifferences (savedValues), "");

    const auto restoresTheSavedValues = [&] (juce::AudioPluginInstance& target)
    {
        target.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_TRUE (runMessageLoopUntil ([&] { return hostViewDifferences (target, savedValues).isEmpty(); }))
            << hostViewDifferences (target, savedValues);
        EXPECT_EQ (target.getCurrentProgram(), 9);
        const auto restored = instrumentState (target);
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (hostViewDifferences (target, valuesIn (*restored)), "");
    };

    {
        SCOPED_TRACE ("another instance, as a host reopening the project makes it");
        juce::String error;
        auto reopened = format.createInstanceFromDescription (description, 48000.0, blockSize, error);
        ASSERT_NE (reopened, nullptr) << error;
        restoresTheSavedValues (*reopened);
    }
    {
        SCOPED_TRACE ("the same instance, changed since");
        instance->setCurrentProgram (25);
        // Restored once the host has been told of the program: a restore that crosses the
        // telling is a race of its own, which this case is not about.
        auto changed = presetFileValues (instance->getProgramName (25));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return hostViewDifferences (changed).isEmpty(); }))
            << hostViewDifferences (changed);
        setFromHost ("knock", 5.0f);
        runMessageLoopFor (100);
        restoresTheSavedValues (*instance);
    }
    instance->releaseResources();
}
} // namespace
