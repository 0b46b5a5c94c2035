// The processor driven the way real hosts drive it, which is harsher than any
// single test: instances created and destroyed in a row and on several threads
// at once, preparation at new rates while the meter thread analyses, the state
// saved and restored on one thread while another renders audio (with host
// automation and resets between blocks), and blocks of 0 and 1 samples.
// Every sample a block writes must be finite; where instances are identical,
// their audio must be identical too. Every loop is bounded by a count, sized to
// finish under the thread sanitizer as well.
#include "processor/PluginProcessor.h"

#include "ProcessorTestSupport.h"
#include "parameters/FactoryPresets.h"
#include "parameters/ParameterLayout.h"
#include "parameters/PresetPaths.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
namespace params = velkhorn::parameters;
using velkhorn::test::plain;
using velkhorn::test::prepare;
using velkhorn::test::runPendingMessages;
using velkhorn::test::setPlain;

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

std::unique_ptr<PluginProcessor> makeHostedProcessor (double rate, int blockSize)
{
    auto processor = std::make_unique<PluginProcessor>();
    processor->enableAllBuses();
    prepare (*processor, rate, blockSize);
    return processor;
}

/** Plays a note of a factory program for a fixed number of blocks and returns the
    main left channel; non-finite samples are counted into nonFinite. */
std::vector<float> playProgram (PluginProcessor& processor, int program, int blocks, int blockSize, int& nonFinite)
{
    processor.setCurrentProgram (program);
    std::vector<float> out;
    out.reserve ((size_t) (blocks * blockSize));
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    for (int block = 0; block < blocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), 3);
        if (block == blocks / 2)
            midi.addEvent (juce::MidiMessage::noteOff (1, 36), 0);
        processor.processBlock (buffer, midi);
        if (! allFinite (buffer))
            ++nonFinite;
        for (int i = 0; i < blockSize; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    return out;
}

/** Index of the first sample in which two renders differ; -1 when they are identical. */
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return (long) std::min (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return (long) i;
    return -1;
}

float peakOf (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (auto v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}

// ---- Instances come and go ---------------------------------------------------------------------

TEST (HostStress, ProcessorsComeAndGoInARow)
{
    TemporaryHome home;
    constexpr double rates[] { 44100.0, 48000.0, 96000.0 };

    std::vector<float> firstAtRate[3];
    for (int round = 0; round < 12; ++round)
    {
        auto processor = makeHostedProcessor (rates[round % 3], 256);
        int nonFinite = 0;
        const auto played = playProgram (*processor, 1 + round % 3, 8, 256, nonFinite);
        EXPECT_EQ (nonFinite, 0) << "round " << round;
        EXPECT_GT (peakOf (played), 0.01f) << "round " << round << " played nothing";

        // The same program at the same rate plays the same samples in every instance.
        auto& first = firstAtRate[round % 3];
        if (first.empty())
            first = played;
        else
            EXPECT_EQ (firstDifference (played, first), -1) << "round " << round;
        // The instance goes while its meter thread may still be busy with a hop.
    }
}

TEST (HostStress, ProcessorsComeAndGoOnSeveralThreadsAtOnce)
{
    TemporaryHome home;
    constexpr int threads = 4;
    constexpr int perThread = 3;
    constexpr int program = 7;
    constexpr int blocks = 6;
    constexpr int blockSize = 256;

    std::atomic<int> waiting { threads };
    std::atomic<int> nonFinite { 0 };
    std::vector<std::vector<float>> played ((size_t) (threads * perThread));
    std::vector<juce::String> programNames ((size_t) threads);

    // The first instances in the process meet the factory bank and every other
    // shared table at the same moment: this is the bank's first use.
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back ([&, t]
        {
            waiting.fetch_sub (1);
            while (waiting.load() > 0)
                std::this_thread::yield();

            // Two instances alive at once on this thread, a third after the first went.
            auto a = makeHostedProcessor (48000.0, blockSize);
            auto b = makeHostedProcessor (48000.0, blockSize);
            programNames[(size_t) t] = a->getProgramName (program);
            int bad = 0;
            played[(size_t) (t * perThread)] = playProgram (*a, program, blocks, blockSize, bad);
            a.reset();
            played[(size_t) (t * perThread + 1)] = playProgram (*b, program, blocks, blockSize, bad);
            auto c = makeHostedProcessor (48000.0, blockSize);
            played[(size_t) (t * perThread + 2)] = playProgram (*c, program, blocks, blockSize, bad);
            nonFinite.fetch_add (bad);
        });
    }
    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ (nonFinite.load(), 0);

    // A reference made afterwards, alone: every instance made in the crowd must match it.
    auto reference = makeHostedProcessor (48000.0, blockSize);
    int bad = 0;
    const auto expected = playProgram (*reference, program, blocks, blockSize, bad);
    ASSERT_GT (peakOf (expected), 0.01f);
    for (size_t i = 0; i < played.size(); ++i)
        EXPECT_EQ (firstDifference (played[i], expected), -1) << "instance " << i << " differs from one made alone";
    for (const auto& name : programNames)
        EXPECT_EQ (name, params::factoryPresets()[(size_t) program].name);
}

// ---- Preparation while the meter thread runs ----------------------------------------------------

TEST (HostStress, PreparingAtNewRatesAndBlockSizesWhileTheMetersRun)
{
    TemporaryHome home;
    auto processor = makeHostedProcessor (48000.0, 512);
    auto& feed = processor->getMeterFeed();

    // The editor's side: whole snapshots, the peak and the loudness, as fast as it likes.
    std::atomic<bool> stop { false };
    std::atomic<int> badSnapshots { 0 };
    std::thread editor ([&]
    {
        MeterSnapshot snapshot;
        while (! stop.load())
        {
            feed.copySnapshot (snapshot);
            feed.takePeak();
            if (! std::isfinite (feed.getMomentaryLufs()) || ! std::isfinite (snapshot.lowCorrelation)
                || ! std::isfinite (snapshot.highCorrelation) || ! std::isfinite (snapshot.splitHz))
                badSnapshots.fetch_add (1);
            std::this_thread::yield();
        }
    });

    struct Setting
    {
        double rate;
        int blockSize;
    };
    constexpr Setting settings[] { { 44100.0, 512 }, { 96000.0, 64 }, { 96000.0, 1024 }, { 22050.0, 33 },
                                   { 192000.0, 480 }, { 48000.0, 1 }, { 88200.0, 2048 }, { 48000.0, 256 } };
    int nonFinite = 0;
    long rendered = 0;
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& setting : settings)
        {
            prepare (*processor, setting.rate, setting.blockSize);
            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), setting.blockSize);
            // About 40 ms of audio at each setting: enough for the meter thread to analyse some hops.
            const int blocks = std::max (1, (int) (setting.rate * 0.04) / setting.blockSize);
            for (int block = 0; block < blocks; ++block)
            {
                juce::MidiBuffer midi;
                if (block == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 40 + round, (juce::uint8) 100), 0);
                processor->processBlock (buffer, midi);
                if (! allFinite (buffer))
                    ++nonFinite;
                rendered += setting.blockSize;
            }
        }
    }

    stop.store (true);
    editor.join();
    EXPECT_EQ (nonFinite, 0);
    EXPECT_EQ (badSnapshots.load(), 0);
    EXPECT_GT (rendered, 0);

    MeterSnapshot last;
    feed.copySnapshot (last);
    for (auto level : last.spectrumDb)
        ASSERT_TRUE (std::isfinite (level));
    for (const auto& trace : { std::cref (last.scopeSub), std::cref (last.scopeGrind) })
        for (auto v : trace.get())
            ASSERT_TRUE (std::isfinite (v));
}

// ---- State calls while audio runs ---------------------------------------------------------------

juce::MemoryBlock stateOf (PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** The audio thread of a host: blocks of changing size with notes, automation of
    a few parameters before blocks (as a VST3 wrapper applies it on this thread)
    and, now and then, a reset between blocks, until told to stop. */
class AudioThread
{
public:
    explicit AudioThread (PluginProcessor& p) : processor (p), buffer (p.getTotalNumOutputChannels(), 512)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stopAndJoin(); }

    void stopAndJoin()
    {
        stop.store (true);
        if (thread.joinable())
            thread.join();
    }

    /** Blocks until the audio thread has rendered this many more blocks. */
    void waitForBlocks (long count) const
    {
        const long target = blocks.load() + count;
        while (blocks.load() < target && ! stop.load())
            std::this_thread::yield();
    }

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::atomic<int> nonFiniteBlocks { 0 };
    std::atomic<int> resets { 0 };

private:
    void run()
    {
        static constexpr int sizes[] { 256, 1, 0, 64, 512, 17, 0, 128 };
        auto* cutoff = processor.getParameterTree().getParameter ("cutoffSemis");
        auto* drive = processor.getParameterTree().getParameter ("shapeDrive");
        juce::uint32 seed = 12345;
        const auto nextRandom = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return (float) (seed >> 8) / (float) (1u << 24);
        };

        for (long block = 0; ! stop.load(); ++block)
        {
            const int n = sizes[(size_t) block % std::size (sizes)];
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);

            if (cutoff != nullptr)
                cutoff->setValueNotifyingHost (nextRandom());
            if (drive != nullptr && block % 3 == 0)
                drive->setValueNotifyingHost (nextRandom());

            juce::MidiBuffer midi;
            if (block % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 33 + (int) (block / 40) % 24, (juce::uint8) 100), 0);
            if (block % 40 == 30)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

            processor.processBlock (view, midi);
            if (! allFinite (view))
                nonFiniteBlocks.fetch_add (1);

            // A host that stops and restarts processing resets on this thread, between blocks.
            if (block % 57 == 56)
            {
                processor.reset();
                resets.fetch_add (1);
            }
            blocks.fetch_add (1);
        }
    }

    PluginProcessor& processor;
    juce::AudioBuffer<float> buffer;
    std::thread thread;
};

TEST (HostStress, StateIsSavedAndRestoredWhileAudioIsProcessed)
{
    TemporaryHome home;
    const auto userFolder = params::dataDirectory().getChildFile ("Presets");
    ASSERT_TRUE (userFolder.getChildFile ("Bass").createDirectory().wasOk());
    ASSERT_TRUE (userFolder.getChildFile ("Bass/Low One.velkhorn")
                     .replaceWithText ("<?xml version=\"1.0\"?><VELKHORN_PRESET name=\"Low One\"><VELKHORN>"
                                       "<PARAM id=\"cutoffSemis\" value=\"12.0\"/><PARAM id=\"uniVoices\" value=\"5.0\"/>"
                                       "</VELKHORN></VELKHORN_PRESET>"));

    // The blobs a host would hold: defaults, a factory program, a user preset with
    // changes on top, and values far from the defaults.
    std::vector<juce::MemoryBlock> blobs;
    {
        PluginProcessor source;
        blobs.push_back (stateOf (source));
        source.setCurrentProgram (9);
        blobs.push_back (stateOf (source));
        const int user = source.getPresetStore().indexOfFile (userFolder.getChildFile ("Bass/Low One.velkhorn"));
        ASSERT_GE (user, params::factoryPresetCount);
        ASSERT_TRUE (source.getPresetStore().load (user));
        setPlain (source, "glideTime", 250.0f);
        blobs.push_back (stateOf (source));
        source.setCurrentProgram (0);
        setPlain (source, "uniVoices", 7.0f);
        setPlain (source, "shapeDrive", 30.0f);
        setPlain (source, "outTrim", 3.0f);
        blobs.push_back (stateOf (source));
    }

    auto processor = makeHostedProcessor (48000.0, 512);
    AudioThread audio (*processor);

    // The host's other thread: save, restore, change programs, run its message loop.
    constexpr int rounds = 48;
    for (int round = 0; round < rounds; ++round)
    {
        const auto saved = stateOf (*processor);
        EXPECT_GT (saved.getSize(), 9u);
        processor->setStateInformation (blobs[(size_t) round % blobs.size()].getData(),
                                        (int) blobs[(size_t) round % blobs.size()].getSize());
        runPendingMessages();
        if (round % 4 == 3)
            processor->setCurrentProgram (round % params::factoryPresetCount);
        // A blob of this very instance, taken while it played, must restore too.
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        audio.waitForBlocks (2);
        runPendingMessages();
    }

    audio.stopAndJoin();
    EXPECT_EQ (audio.nonFiniteBlocks.load(), 0);
    EXPECT_GE (audio.blocks.load(), (long) rounds * 2);
    EXPECT_GT (audio.resets.load(), 0);

    // Quiet again: a restore still gives exactly what the blob holds, wherever the
    // audio thread's automation had left the parameters.
    processor->setStateInformation (blobs[2].getData(), (int) blobs[2].getSize());
    EXPECT_EQ (processor->getPresetStore().currentDisplayName(), "Bass/Low One");
    EXPECT_FLOAT_EQ (plain (*processor, "glideTime"), 250.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "uniVoices"), 5.0f);

    PluginProcessor fresh;
    fresh.setStateInformation (blobs[2].getData(), (int) blobs[2].getSize());
    EXPECT_EQ (stateOf (*processor), stateOf (fresh));
}

TEST (HostStress, ProgramChangesAndResetsWhileAudioIsProcessed)
{
    TemporaryHome home;
    auto processor = makeHostedProcessor (44100.0, 512);
    AudioThread audio (*processor);

    for (int round = 0; round < 2 * params::factoryPresetCount; ++round)
    {
        processor->setCurrentProgram ((round * 7) % params::factoryPresetCount);
        EXPECT_EQ (processor->getCurrentProgram(), (round * 7) % params::factoryPresetCount);
        EXPECT_FALSE (processor->getProgramName (processor->getCurrentProgram()).isEmpty());
        audio.waitForBlocks (1);
        if (round % 8 == 0)
            runPendingMessages();
    }

    audio.stopAndJoin();
    EXPECT_EQ (audio.nonFiniteBlocks.load(), 0);
}

TEST (HostStress, ProgramChangesOnTheHostsOwnThreadWhileAudioIsProcessed)
{
    // A host whose thread is not the message thread changes programs, and a value of its own
    // straight after each; the message thread meanwhile tells the host of the values.
    TemporaryHome home;
    auto processor = makeHostedProcessor (48000.0, 512);
    AudioThread audio (*processor);

    constexpr int rounds = 24;
    const auto programOf = [] (int round) { return (round * 5) % params::factoryPresetCount; };
    std::atomic<bool> hostDone { false };
    std::thread host ([&]
    {
        for (int round = 0; round < rounds; ++round)
        {
            processor->setCurrentProgram (programOf (round));
            setPlain (*processor, "knock", (float) round);
            audio.waitForBlocks (1);
            if (round % 6 == 5)
                std::this_thread::sleep_for (std::chrono::milliseconds (PluginProcessor::hostSettleMilliseconds + 20));
        }
        hostDone.store (true);
    });
    while (! hostDone.load())
    {
        runPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    host.join();
    const auto settled = juce::Time::getMillisecondCounter() + PluginProcessor::hostSettleMilliseconds + 100;
    while (juce::Time::getMillisecondCounter() < settled)
        runPendingMessages();
    audio.stopAndJoin();
    EXPECT_EQ (audio.nonFiniteBlocks.load(), 0);

    // The last program with the host's own value, but for what the audio thread automates.
    PluginProcessor expected;
    expected.setCurrentProgram (programOf (rounds - 1));
    setPlain (expected, "knock", (float) (rounds - 1));
    EXPECT_EQ (processor->getCurrentProgram(), programOf (rounds - 1));
    for (const auto* id : params::parameterIds)
    {
        if (juce::String (id) != "cutoffSemis" && juce::String (id) != "shapeDrive")
        {
            EXPECT_FLOAT_EQ (plain (*processor, id), plain (expected, id)) << id;
        }
    }
}

// ---- Blocks of 0 and 1 samples ------------------------------------------------------------------

struct BlockPatternCase
{
    const char* name;
    std::vector<int> sizes;   // repeated until the render is complete
};

class TinyBlocks : public ::testing::TestWithParam<BlockPatternCase>
{
protected:
    static constexpr long length = 9000;

    struct Event
    {
        long sample;
        juce::MidiMessage message;
    };

    /** Renders the main output with the MIDI events at fixed sample times, cutting
        the render into blocks of the given sizes. An event that falls on the start
        of an empty block goes into that block. */
    static std::vector<float> render (const std::vector<int>& sizes, int& nonFinite)
    {
        TemporaryHome home;
        auto processor = makeHostedProcessor (48000.0, 512);
        setPlain (*processor, "uniVoices", 3.0f);
        setPlain (*processor, "glideTime", 40.0f);

        const std::vector<Event> events {
            { 10, juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100) },
            { 2000, juce::MidiMessage::noteOn (1, 45, (juce::uint8) 80) },
            { 2000, juce::MidiMessage::pitchWheel (1, 12000) },
            { 4001, juce::MidiMessage::noteOff (1, 45) },
            { 6500, juce::MidiMessage::noteOff (1, 38) },
        };

        std::vector<float> out;
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 4096);
        size_t next = 0;
        long position = 0;
        for (size_t block = 0; position < length; ++block)
        {
            const int n = (int) std::min<long> (sizes[block % sizes.size()], length - position);
            juce::MidiBuffer midi;
            for (; next < events.size() && (events[next].sample < position + n || (n == 0 && events[next].sample == position)); ++next)
                midi.addEvent (events[next].message, (int) (events[next].sample - position));

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
            processor->processBlock (view, midi);
            if (! allFinite (view))
                ++nonFinite;
            for (int i = 0; i < n; ++i)
                out.push_back (view.getSample (0, i));
            position += n;
        }
        return out;
    }
};

TEST_P (TinyBlocks, RenderTheSameAudioAsOrdinaryBlocks)
{
    int nonFinite = 0;
    const auto expected = render ({ 64 }, nonFinite);
    ASSERT_EQ (nonFinite, 0);
    ASSERT_GT (peakOf (expected), 0.01f);

    const auto actual = render (GetParam().sizes, nonFinite);
    EXPECT_EQ (nonFinite, 0);
    ASSERT_EQ (actual.size(), expected.size());

    // Parameters are held, so how the host cuts its blocks must not change a sample.
    double worst = 0.0;
    long worstAt = -1;
    for (size_t i = 0; i < actual.size(); ++i)
    {
        const double error = std::abs ((double) actual[i] - (double) expected[i]);
        if (error > worst)
        {
            worst = error;
            worstAt = (long) i;
        }
    }
    EXPECT_LE (worst, 1e-6) << "largest difference at sample " << worstAt;
}

INSTANTIATE_TEST_SUITE_P (Table, TinyBlocks, ::testing::Values (
    BlockPatternCase { "single_samples", { 1 } },
    BlockPatternCase { "empty_blocks_between_single_samples", { 0, 1, 0, 0, 1 } },
    BlockPatternCase { "empty_blocks_between_large_ones", { 0, 512, 0, 4096 } },
    BlockPatternCase { "odd_sizes", { 1, 7, 0, 333, 2, 1000 } }), velkhorn::test::caseName);

TEST (TinyBlocksAlone, EmptyAndSingleSampleBlocksWithoutAnyChannelOrBus)
{
    TemporaryHome home;
    auto processor = std::make_unique<PluginProcessor>();
    prepare (*processor, 48000.0, 1);

    // A host may pass an empty buffer (no channels, no samples) with events in it.
    juce::AudioBuffer<float> none (0, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
    processor->processBlock (none, midi);
    EXPECT_EQ (processor->getEngine().heldNote(), 40);

    juce::AudioBuffer<float> one (2, 1);
    float peak = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        juce::MidiBuffer empty;
        processor->processBlock (one, empty);
        ASSERT_TRUE (allFinite (one)) << "sample " << i;
        peak = std::max (peak, one.getMagnitude (0, 0, 1));
    }
    EXPECT_GT (peak, 0.01f);
}
} // namespace
