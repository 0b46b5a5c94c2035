// The audio callback allocates nothing and takes no lock: every global allocation and every
// mutex lock made on the test's own thread while processBlock runs is counted, over notes,
// pedal, bend, wheel, channel-mode messages, automation of every parameter, a host
// transport that changes tempo, plays, stops and jumps, and program changes between blocks,
// made on the message thread and on a host thread of its own, with the message loop run
// between blocks so that what the host is told later is told in the meantime.
#include "ProcessorTestSupport.h"
#include "processor/engine/grind/GrindLanes.h"
#include "reference/ReferenceEngine.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include <thread>
#include <type_traits>

// The sanitizer runtimes wrap the pthread calls themselves; the lock count runs in plain builds.
#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
 #define VELKHORN_COUNT_LOCKS 1
 #include <dlfcn.h>
 #include <pthread.h>
#endif

namespace
{
thread_local bool countingHere = false;
std::atomic<long> allocationsWhileCounting { 0 };

void* allocate (std::size_t size)
{
    if (countingHere)
        allocationsWhileCounting.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingHere)
        allocationsWhileCounting.fetch_add (1, std::memory_order_relaxed);
    const auto a = (std::size_t) alignment;
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (countingHere && p != nullptr)
        allocationsWhileCounting.fetch_add (1, std::memory_order_relaxed);
    std::free (p);
}

std::atomic<long> locksWhileCounting { 0 };

/** Counts the allocations, frees and mutex locks of this thread for the scope's lifetime. */
struct CountingScope
{
    CountingScope() { countingHere = true; }
    ~CountingScope() { countingHere = false; }
};
} // namespace

#if VELKHORN_COUNT_LOCKS
// JUCE's and our code are linked statically into this test, so their mutex calls land here first.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (countingHere)
        locksWhileCounting.fetch_add (1, std::memory_order_relaxed);
    return real (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
    if (countingHere)
        locksWhileCounting.fetch_add (1, std::memory_order_relaxed);
    return real (mutex);
}
#endif

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace
{
using velkhorn::test::FakePlayHead;
using velkhorn::test::runPendingMessages;

juce::MidiBuffer performance (int block, int blockSize, std::mt19937& random)
{
    std::uniform_int_distribution<int> position (0, blockSize + 8); // some at or past the end
    std::uniform_int_distribution<int> note (28, 60);
    std::uniform_int_distribution<int> value (0, 127);
    std::uniform_int_distribution<int> bend (0, 16383);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1 + block % 16, note (random), (juce::uint8) (1 + value (random) % 127)), position (random));
    midi.addEvent (juce::MidiMessage::noteOff (1, note (random)), position (random));
    midi.addEvent (juce::MidiMessage::noteOn (2, note (random), (juce::uint8) 0), position (random));
    midi.addEvent (juce::MidiMessage::pitchWheel (1, bend (random)), position (random));
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, value (random)), position (random));
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 3 == 0 ? 127 : 0), position (random));
    midi.addEvent (juce::MidiMessage::channelPressureChange (1, value (random)), position (random));
    midi.addEvent (juce::MidiMessage::programChange (1, 3), position (random));
    if (block % 17 == 0)
        midi.addEvent (juce::MidiMessage::allNotesOff (1), position (random));
    if (block % 23 == 0)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), position (random));
    if (block % 29 == 0)
        midi.addEvent (juce::MidiMessage::allSoundOff (1), position (random));
    return midi;
}

void automateEveryParameter (PluginProcessor& processor, std::mt19937& random)
{
    std::uniform_real_distribution<float> normalised (0.0f, 1.0f);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (normalised (random));
}

/** A host's program change between blocks: on the message thread, or on a thread of the host's own. */
void changeProgram (PluginProcessor& processor, int program, bool onHostThread)
{
    if (! onHostThread)
    {
        processor.setCurrentProgram (program);
        return;
    }
    std::thread host ([&processor, program] { processor.setCurrentProgram (program); });
    host.join();
}

/** Counts the program changes the processor tells its host of. */
struct ProgramNotices final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        count += details.programChanged ? 1 : 0;
    }
    int count = 0;
};

void moveTransport (FakePlayHead& head, int block, int blockSize)
{
    static constexpr double tempi[] { 120.0, 90.0, 0.0, 174.0, -5.0 };
    head.hasPosition = block % 11 != 5;
    head.bpm = tempi[(block / 7) % 5];
    head.playing = (block / 13) % 4 != 3;
    const double ppq = (double) block * blockSize * 120.0 / (48000.0 * 60.0) + (block % 31 == 0 ? 4.0 : 0.0);
    head.ppq = ppq;
    if (block % 2 == 0)
        head.seconds = ppq * 0.5;
    else
        head.seconds.reset();
}

using velkhorn::engine::GrindRenderer;

/** A NaN where the sub envelope's latency ring is read `after` samples (0..70) into the next
    block: its post chain finds a runaway value there, and the recovery runs inside the block. */
void poisonSubEnvelope (velkhorn::engine::SynthEngine& engine, int after)
{
    auto& rings = engine.latencyRings;
    constexpr int slotCount = std::remove_reference_t<decltype (rings)>::slotCount;
    const int slot = ((rings.index - after - 2) % slotCount + slotCount) % slotCount;
    rings.rings[(size_t) velkhorn::engine::SynthEngine::ringSubEnvelope][(size_t) slot] =
        std::numeric_limits<double>::quiet_NaN();
}

/** The shipped kernels of an instruction set, or (with no renderer) the reference. */
struct Engine
{
    const char* name;
    std::optional<GrindRenderer> renderer;
};

class AudioThreadOfEachRenderer : public ::testing::TestWithParam<Engine> {};

TEST_P (AudioThreadOfEachRenderer, ProcessBlockAllocatesNothing)
{
    auto made = GetParam().renderer ? std::make_unique<PluginProcessor> (*GetParam().renderer)
                                    : velkhorn::reference::makeReferenceProcessor();
    auto& processor = *made;
    juce::AudioProcessor::BusesLayout layout;
    for (int bus = 0; bus < 3; ++bus)
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));

    constexpr int blockSize = 256;
    velkhorn::test::prepare (processor, 48000.0, blockSize);
    FakePlayHead head;
    processor.setPlayHead (&head);
    ProgramNotices notices;
    processor.addListener (&notices);

    std::mt19937 random (1234);
    juce::AudioBuffer<float> buffer (6, blockSize);
    juce::AudioBuffer<float> empty (6, 0);
    long total = 0;

    for (int block = 0; block < 600; ++block)
    {
        // Outside the count: what the host does between callbacks.
        if (block % 5 == 0)
            automateEveryParameter (processor, random);
        if (block % 100 == 4)
            changeProgram (processor, (block * 7) % processor.getNumPrograms(), (block / 100) % 2 == 0);
        // Long enough now and then for the host to be told of a program change made on its own thread.
        if (block % 200 == 60)
            juce::Thread::sleep (PluginProcessor::hostSettleMilliseconds + 50);
        runPendingMessages();
        moveTransport (head, block, blockSize);
        auto midi = performance (block, blockSize, random);
        auto& target = block % 50 == 49 ? empty : buffer;
        // Now and then a runaway value inside a block: every other one with one voice, whose
        // samples render in runs, the others in the automation's chunks of several.
        if (block % 23 == 11)
        {
            if (block % 46 == 11)
                for (auto* parameter : processor.getParameters())
                    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
                        withId != nullptr && withId->paramID == "uniVoices")
                        withId->setValueNotifyingHost (0.0f);
            poisonSubEnvelope (processor.getEngine(), 5 + block % 61);
        }

        allocationsWhileCounting.store (0);
        locksWhileCounting.store (0);
        {
            CountingScope counting;
            processor.processBlock (target, midi);
        }
        total += allocationsWhileCounting.load();
        ASSERT_EQ (allocationsWhileCounting.load(), 0) << "block " << block;
        ASSERT_EQ (locksWhileCounting.load(), 0) << "block " << block;
    }

    EXPECT_EQ (total, 0);
    EXPECT_GT (processor.getEngine().runawayRecoveries, 0u) << "runaways were found and recovered from";
    EXPECT_GE (notices.count, 3) << "the host was told of the program changes between blocks";
    processor.removeListener (&notices);
    processor.setPlayHead (nullptr);
}

std::vector<Engine> runnableEngines()
{
    using velkhorn::engine::InstructionSet;
    std::vector<Engine> engines { { "lanes", GrindRenderer::lanes }, { "lanesSse2", GrindRenderer::lanesSse2 },
                                  { "reference", std::nullopt } };
    if (velkhorn::engine::runsOnThisProcessor (InstructionSet::avx2))
        engines.push_back ({ "lanesAvx2", GrindRenderer::lanesAvx2 });
    if (velkhorn::engine::runsOnThisProcessor (InstructionSet::avx512))
        engines.push_back ({ "lanesAvx512", GrindRenderer::lanesAvx512 });
    return engines;
}

// The shipped engine and every instruction set's kernels this processor runs (each with all
// its forms, as the automation moves the unison count), and the reference.
INSTANTIATE_TEST_SUITE_P (GrindRenderers, AudioThreadOfEachRenderer, ::testing::ValuesIn (runnableEngines()),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (AudioThread, TheCountersSeeAllocationsAndLocks)
{
    allocationsWhileCounting.store (0);
    locksWhileCounting.store (0);
    juce::CriticalSection section;
    {
        CountingScope counting;
        auto* p = new int (3);
        delete p;
        const juce::ScopedLock lock (section);
    }
    EXPECT_EQ (allocationsWhileCounting.load(), 2);
#if VELKHORN_COUNT_LOCKS
    EXPECT_EQ (locksWhileCounting.load(), 1);
#endif
}
} // namespace
