// What the host hears of a preset load. On the message thread every value is
// told at once; a host's program change on another thread (a host whose
// thread is not the one the plug-in's messages run on) puts the values in
// place at once and tells each changed one on the message thread later, as it
// stands then, so with whatever the host set since. Listeners on the
// processor stand for the VST3 wrapper, which passes what they hear to the host.
#include "processor/PluginProcessor.h"

#include "ProcessorTestSupport.h"
#include "parameters/ParameterLayout.h"
#include "parameters/PresetPaths.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
namespace params = velkhorn::parameters;
using velkhorn::test::runMessageLoopFor;
using velkhorn::test::setPlain;

/** Hears what the processor tells its host. */
struct HostEar final : juce::AudioProcessorListener
{
    struct Told
    {
        int index;
        float value;
        bool onMessageThread;
        double milliseconds;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const juce::ScopedLock lock (section);
        told.push_back ({ index, value, juce::MessageManager::getInstance()->isThisTheMessageThread(),
                          juce::Time::getMillisecondCounterHiRes() });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
    }

    std::vector<Told> heard()
    {
        const juce::ScopedLock lock (section);
        return told;
    }

    void forget()
    {
        const juce::ScopedLock lock (section);
        told.clear();
        programChanges = 0;
    }

    juce::CriticalSection section;
    std::vector<Told> told;
    std::atomic<int> programChanges { 0 };
};

/** What is played: the values the audio thread reads, by host index. */
std::vector<float> playedValues (PluginProcessor& p)
{
    std::vector<float> values;
    for (const auto* id : params::parameterIds)
        values.push_back (p.getParameterTree().getRawParameterValue (id)->load());
    return values;
}

std::vector<float> playedValuesOfProgram (int program)
{
    PluginProcessor p;
    p.setCurrentProgram (program);
    return playedValues (p);
}

juce::MemoryBlock stateOf (PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

int hostIndexOf (const char* id)
{
    return params::parameterIndex (id);
}

class ProgramsAndStateNotice : public ::testing::Test
{
protected:
    void SetUp() override { processor.addListener (&ear); }
    void TearDown() override { processor.removeListener (&ear); }

    TemporaryHome home;
    PluginProcessor processor;
    HostEar ear;
};

TEST_F (ProgramsAndStateNotice, OnTheMessageThreadEveryValueIsToldAtOnce)
{
    const auto expected = playedValuesOfProgram (6);

    processor.setCurrentProgram (6);
    EXPECT_EQ (playedValues (processor), expected);

    // Every parameter is told (its default first, then the preset's value); the last word is its value.
    std::array<float, params::parameterCount> lastTold {};
    lastTold.fill (-1.0f);
    for (const auto& told : ear.heard())
    {
        ASSERT_TRUE (told.onMessageThread);
        lastTold[(size_t) told.index] = told.value;
    }
    for (size_t i = 0; i < lastTold.size(); ++i)
        EXPECT_FLOAT_EQ (lastTold[i], processor.getParameters()[(int) i]->getValue()) << params::parameterIds[i];

    // Nothing is left to tell later.
    ear.forget();
    runMessageLoopFor (PluginProcessor::hostSettleMilliseconds + 100);
    EXPECT_TRUE (ear.heard().empty());
}

TEST_F (ProgramsAndStateNotice, FromTheHostsOwnThreadTheValuesPlayAtOnceAndAreToldLaterWithTheHostsOwnChanges)
{
    const auto before = playedValues (processor);
    const auto program = playedValuesOfProgram (6);
    auto expected = program;
    expected[(size_t) hostIndexOf ("outTrim")] = -20.0f;

    // The host changes the program and, straight after, a value of its own.
    double changed = 0.0;
    std::thread host ([this, &changed]
    {
        changed = juce::Time::getMillisecondCounterHiRes();
        processor.setCurrentProgram (6);
        setPlain (processor, "outTrim", -20.0f);
    });
    host.join();

    // Played and saved at once, before the message loop has run; only the host's own change was heard.
    EXPECT_EQ (playedValues (processor), expected);
    EXPECT_EQ (processor.getCurrentProgram(), 6);
    const auto savedAtOnce = stateOf (processor);
    for (const auto& told : ear.heard())
        EXPECT_EQ (told.index, hostIndexOf ("outTrim"));
    ear.forget();

    // Once the host's calls have settled (the whole wait, however early the timer thread
    // wakes), the message thread tells every value the program changed, as it stands now,
    // and the program change; not the host's own change, which the host knows.
    runMessageLoopFor (PluginProcessor::hostSettleMilliseconds + 150);
    std::array<int, params::parameterCount> times {};
    for (const auto& told : ear.heard())
    {
        EXPECT_TRUE (told.onMessageThread);
        EXPECT_GE (told.milliseconds - changed, PluginProcessor::hostSettleMilliseconds - 1.0);
        ++times[(size_t) told.index];
        const auto* parameter = processor.getParameterTree().getParameter (params::parameterIds[(size_t) told.index]);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (told.value), expected[(size_t) told.index])
            << params::parameterIds[(size_t) told.index];
    }
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ (times[i], before[i] != program[i] && (int) i != hostIndexOf ("outTrim") ? 1 : 0) << params::parameterIds[i];
    EXPECT_NE (before[(size_t) hostIndexOf ("outTrim")], program[(size_t) hostIndexOf ("outTrim")]);
    EXPECT_GE (ear.programChanges.load(), 1);
    EXPECT_EQ (playedValues (processor), expected);

    PluginProcessor restored;
    restored.setStateInformation (savedAtOnce.getData(), (int) savedAtOnce.getSize());
    EXPECT_EQ (playedValues (restored), expected);
}

TEST_F (ProgramsAndStateNotice, SeveralProgramChangesInARowTellTheLastValuesOnce)
{
    std::thread host ([this]
    {
        for (int program : { 3, 17, 9 })
            processor.setCurrentProgram (program);
    });
    host.join();
    EXPECT_EQ (playedValues (processor), playedValuesOfProgram (9));

    runMessageLoopFor (PluginProcessor::hostSettleMilliseconds + 150);
    std::array<int, params::parameterCount> times {};
    for (const auto& told : ear.heard())
        ++times[(size_t) told.index];
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_LE (times[i], 1) << params::parameterIds[i];
    EXPECT_EQ (ear.programChanges.load(), 1);
}

TEST_F (ProgramsAndStateNotice, ARestoredStateLeavesNothingToTell)
{
    PluginProcessor saved;
    saved.setCurrentProgram (3);
    const auto blob = stateOf (saved);

    std::thread host ([this] { processor.setCurrentProgram (6); });
    host.join();
    // The host restores a state before its message loop runs; it reads every value back itself.
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    ear.forget();

    runMessageLoopFor (PluginProcessor::hostSettleMilliseconds + 150);
    EXPECT_TRUE (ear.heard().empty());
    EXPECT_EQ (playedValues (processor), playedValues (saved));
}

TEST_F (ProgramsAndStateNotice, ThePresetBarsLoadTellsTheValuesAndTheProgramChange)
{
    const auto userFolder = params::dataDirectory().getChildFile ("Presets");
    ASSERT_TRUE (userFolder.createDirectory().wasOk());
    ASSERT_TRUE (userFolder.getChildFile ("Mine.velkhorn")
                     .replaceWithText ("<?xml version=\"1.0\"?><VELKHORN_PRESET name=\"Mine\"><VELKHORN>"
                                       "<PARAM id=\"knock\" value=\"44.0\"/></VELKHORN></VELKHORN_PRESET>"));
    {
        const juce::ScopedLock lock (processor.getPresetLock());
        processor.getPresetStore().rescan();
    }

    struct Case
    {
        int index;
        bool loads;
    };
    for (const auto& c : { Case { 12, true }, Case { 34, true }, Case { 99, false }, Case { -1, false } })
    {
        SCOPED_TRACE (c.index);
        ear.forget();
        const auto before = playedValues (processor);
        EXPECT_EQ (processor.loadPreset (c.index), c.loads);
        EXPECT_EQ (ear.programChanges.load(), c.loads ? 1 : 0);

        // Whatever changed was told, on the message thread, with the value it has now.
        auto unheard = playedValues (processor);
        for (const auto& told : ear.heard())
        {
            EXPECT_TRUE (told.onMessageThread);
            const auto* parameter = processor.getParameterTree().getParameter (params::parameterIds[(size_t) told.index]);
            unheard[(size_t) told.index] = before[(size_t) told.index];
            if (! c.loads)
                ADD_FAILURE() << "told of " << parameter->paramID << " though nothing loaded";
        }
        EXPECT_EQ (unheard, before);
    }
    EXPECT_FLOAT_EQ (playedValues (processor)[(size_t) hostIndexOf ("knock")], 44.0f);
    const juce::ScopedLock lock (processor.getPresetLock());
    EXPECT_EQ (processor.getPresetStore().currentDisplayName(), "Mine");
}
} // namespace
