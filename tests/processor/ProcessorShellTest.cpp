// What a host asks of a fresh processor: identity, tail, MIDI flags, buses and the layout rule.
#include "processor/PluginProcessor.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* what;
    std::vector<Set> inputs;
    std::vector<Set> outputs;
    bool accepted;
};

juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
{
    // The order of adding is the bus order, so the first output in a row is the main one and the
    // next two are the stems.
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& s : c.inputs)
        layout.inputBuses.add (s);
    for (const auto& s : c.outputs)
        layout.outputBuses.add (s);
    return layout;
}

class BusLayoutRule : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (BusLayoutRule, AcceptsOnlyStereoWithOptionalStems)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.isBusesLayoutSupported (makeLayout (GetParam())), GetParam().accepted) << GetParam().what;
}

const Set stereo = Set::stereo();
const Set mono = Set::mono();
const Set off = Set::disabled();

// A disabled stem still has to be listed: stereo with two disabled buses is accepted, while two
// stereo outputs alone are refused for having the wrong bus count.
INSTANTIATE_TEST_SUITE_P (Table, BusLayoutRule, ::testing::Values (
    LayoutCase { "main only", {}, { stereo, off, off }, true },
    LayoutCase { "main and grind", {}, { stereo, stereo, off }, true },
    LayoutCase { "main and sub", {}, { stereo, off, stereo }, true },
    LayoutCase { "all three", {}, { stereo, stereo, stereo }, true },
    LayoutCase { "mono main", {}, { mono, off, off }, false },
    LayoutCase { "main disabled", {}, { off, stereo, stereo }, false },
    LayoutCase { "mono stem", {}, { stereo, mono, off }, false },
    LayoutCase { "surround stem", {}, { stereo, off, Set::create5point1() }, false },
    LayoutCase { "an input bus", { stereo }, { stereo, off, off }, false },
    LayoutCase { "two outputs", {}, { stereo, stereo }, false },
    LayoutCase { "four outputs", {}, { stereo, stereo, stereo, stereo }, false },
    LayoutCase { "no outputs", {}, {}, false }), velkhorn::test::caseName);

TEST (ProcessorShell, ReportsWhatAHostAsks)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.getName(), "Velkhorn");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 5.5);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_FLOAT_EQ (processor.getEditorScale().load(), 1.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Asserted rather than expected, because the loop below asks for three buses by index.
    ASSERT_EQ (processor.getBusCount (false), 3);
    const char* names[] { "Output", "Grind", "Sub" };
    for (int bus = 0; bus < 3; ++bus)
    {
        auto* b = processor.getBus (false, bus);
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (b->getName(), names[bus]);
        EXPECT_EQ (b->getDefaultLayout(), Set::stereo());
        // The stems start disabled although their default layout is stereo, so a host has to
        // enable them before they carry channels.
        EXPECT_EQ (b->isEnabled(), bus == 0) << names[bus];
    }
}

TEST (ProcessorShell, ReportsOneFixedLatencyFromConstructionOn)
{
    struct LatencyWatch final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Other change notices from the processor may arrive as well; only those flagged as a
            // latency change count.
            changes += details.latencyChanged ? 1 : 0;
        }
        int changes = 0;
    };

    PluginProcessor processor;
    // A host may read it before it first prepares the processor.
    EXPECT_EQ (processor.getLatencySamples(), PluginProcessor::latencySamples);

    LatencyWatch watch;
    // Added after construction, so the latency set up there is not counted, only changes made by
    // the preparations below.
    processor.addListener (&watch);
    // Goes up through the rates and back to 48000, so a latency derived from the sample rate would
    // show in either direction.
    for (double rate : { 44100.0, 48000.0, 96000.0, 48000.0 })
    {
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), PluginProcessor::latencySamples);
    }
    // The watch is declared after the processor and is destroyed before it, so it must be taken
    // off the listener list while both still exist.
    processor.removeListener (&watch);
    EXPECT_EQ (watch.changes, 0) << "the latency never changes, so the host is never asked to re-read it";
}

TEST (ProcessorShell, DestroyingAnUnpreparedProcessorIsSafe)
{
    // Each pass builds a processor and destroys it at the end of the loop body without
    // prepareToPlay ever running. Repeating it also checks that one teardown leaves nothing behind
    // that stops the next construction. The test fails by crashing, as it has no value to compare.
    for (int i = 0; i < 3; ++i)
        auto processor = std::make_unique<PluginProcessor>();
    SUCCEED();
}
} // namespace
