// The processor's frame around the engine: preparation, reset, sample-accurate MIDI, the host
// transport and the floating-point environment of the audio callback.
#include "ProcessorTestSupport.h"
#include "support/EngineStateScan.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <string>
#include <vector>

using velkhorn::test::FakePlayHead;
using velkhorn::test::prepare;
using velkhorn::test::setPlain;

namespace
{
// Feeds silence as MIDI for the given number of blocks, so held notes keep sounding and envelopes
// keep running. The engine's state carries over from call to call.
void renderBlocks (PluginProcessor& processor, int blockSize, int blocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
        processor.processBlock (buffer, midi);
}

// The whole block is rendered before this returns, so with position 0 the envelope has already
// advanced by blockSize samples. No note-off is sent; the note stays held for the caller.
void playNote (PluginProcessor& processor, int note, int position, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);
    processor.processBlock (buffer, midi);
}

TEST (Preparation, ReportsTheLatencyOnEveryCall)
{
    // The latency stays at 72 samples at whatever rate, so it is a sample count and not a time.
    // The repeated 48000 covers a prepare that changes nothing, and 0.0 one whose rate the engine
    // refuses.
    PluginProcessor processor;
    for (double rate : { 48000.0, 48000.0, 44100.0, 96000.0, 0.0 })
    {
        prepare (processor, rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), 72) << rate;
    }
}

TEST (Preparation, SameRateKeepsASoundingNoteAndNewRateSilences)
{
    PluginProcessor processor;
    prepare (processor, 48000.0, 256);
    playNote (processor, 45, 0, 256);
    renderBlocks (processor, 256, 4);
    auto& engine = processor.getEngine();
    // Without a sounding envelope the comparisons below would hold trivially. By now 5 blocks of
    // 256 samples, about 27 ms, have run.
    ASSERT_FALSE (engine.ampEnvelope.isIdle());
    const double level = engine.ampEnvelope.level;
    // Plain auto takes a copy, so the ring's contents from before the second prepare are still
    // there to compare with.
    const auto ring = engine.latencyRings.rings[1];

    // Preparing again at the same rate renders nothing and must clear nothing, hence the exact
    // comparisons of level and ring.
    prepare (processor, 48000.0, 256);
    EXPECT_EQ (engine.heldNote(), 45);
    EXPECT_EQ (engine.ampEnvelope.level, level);
    EXPECT_EQ (engine.latencyRings.rings[1], ring);

    // A new rate starts over: the note is dropped, the envelope goes idle and takes the new rate,
    // and the delayed envelope value is cleared with it.
    prepare (processor, 44100.0, 256);
    EXPECT_EQ (engine.heldNote(), -1);
    EXPECT_TRUE (engine.ampEnvelope.isIdle());
    EXPECT_EQ (engine.ampEnvelope.sampleRate, 44100.0);
    EXPECT_EQ (engine.delayedAmpEnvelope, 0.0);
}

TEST (Preparation, RateThatIsNotAPositiveNumberIsIgnored)
{
    PluginProcessor processor;
    prepare (processor, 48000.0, 256);
    playNote (processor, 45, 0, 256);
    auto& engine = processor.getEngine();
    // Each refused rate must leave both the 48 kHz setting and the held note alone. The note would
    // be lost if the call were treated as a change of rate, as the 44.1 kHz case above shows.
    for (double rate : { 0.0, -48000.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        prepare (processor, rate, 256);
        EXPECT_EQ (engine.sampleRate, 48000.0) << rate;
        EXPECT_EQ (engine.heldNote(), 45) << rate;
    }
    // Two more blocks run the engine on the rate it kept, so the scan also covers values computed
    // after the refused calls.
    renderBlocks (processor, 256, 2);
    EXPECT_TRUE (velkhorn::test::subnormalFields (engine).empty());
}

struct LineCase
{
    const char* name;
    double rate;
    // The expected sizes in the table fit 50 ms plus 8 samples here and 30 ms plus 8 for haas: at
    // 48 kHz 2400 + 8 = 2408 and 1440 + 8 = 1448.
    size_t chorus;
    size_t haas;
};

class DelayLineSizes : public ::testing::TestWithParam<LineCase> {};

TEST_P (DelayLineSizes, FollowTheRate)
{
    PluginProcessor processor;
    prepare (processor, GetParam().rate, 512);
    const auto& engine = processor.getEngine();
    EXPECT_EQ (engine.chorusLineLeft.size(), GetParam().chorus);
    EXPECT_EQ (engine.chorusLineRight.size(), GetParam().chorus);
    EXPECT_EQ (engine.haasLine.size(), GetParam().haas);
}

// The 10 Hz row is the lower edge: 50 ms and 30 ms are 0.5 and 0.3 of a sample, which truncate to
// 0 and leave just the 8 extra samples, so a line is not empty even then.
INSTANTIATE_TEST_SUITE_P (Table, DelayLineSizes, ::testing::Values (
    LineCase { "at48k", 48000.0, 2408, 1448 },
    LineCase { "at44k", 44100.0, 2213, 1331 },
    LineCase { "at96k", 96000.0, 4808, 2888 },
    LineCase { "atTenHertz", 10.0, 8, 8 }), velkhorn::test::caseName);

TEST (Reset, ForgetsNotesAndSilencesButKeepsSettings)
{
    PluginProcessor processor;
    prepare (processor, 48000.0, 256);
    playNote (processor, 50, 0, 256);
    renderBlocks (processor, 256, 2);
    auto& engine = processor.getEngine();
    // These three values are planted by hand. The first two must be undone by the reset, while the
    // bend stands for a controller position, which must survive it.
    engine.chorusLineLeft[10] = 0.5;
    engine.tiltNote.current = 60.0;
    engine.bendSemitones = 1.0;

    processor.reset();
    EXPECT_EQ (engine.heldNote(), -1);
    EXPECT_TRUE (engine.ampEnvelope.isIdle());
    EXPECT_EQ (engine.velocityGain.current, 1.0);
    // The tilt smoother returns to the pivot note, not to 0, just as the velocity gain returns to
    // 1 and not to silence.
    EXPECT_EQ (engine.tiltNote.current, engine.tiltPivotNote);
    EXPECT_EQ (engine.chorusLineLeft[10], 0.0);
    EXPECT_EQ (engine.bendSemitones, 1.0);
    EXPECT_EQ (engine.sampleRate, 48000.0);
}

// ---- Sample accuracy ------------------------------------------------------------------------

struct TimingCase
{
    const char* name;
    int blockSize;
    int eventPosition; // in the first block; at or past its end means "after the block"
    int expectedStart; // first sample (counted from the first block's start) with envelope > 0
};

class NoteOnTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P (NoteOnTiming, EnvelopeStartsAtTheEventsSample)
{
    const auto& c = GetParam();
    PluginProcessor processor;
    prepare (processor, 48000.0, c.blockSize);

    // The -1 marks slots the probe has not written. Such a slot is neither above 0 nor equal to 0,
    // so a gap before the note's start fails the loop at the end.
    std::vector<double> envelope ((size_t) (c.blockSize * 4), -1.0);
    // The probe holds a raw pointer into the vector, so the vector must not be resized while
    // blocks render. Four blocks of slots cover every sample rendered below.
    processor.getEngine().ampEnvelopeProbe = { envelope.data(), (int) envelope.size(), 0 };

    juce::AudioBuffer<float> buffer (2, c.blockSize);
    for (int b = 0; b < 4; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), c.eventPosition);
        processor.processBlock (buffer, midi);
    }

    const auto first = std::find_if (envelope.begin(), envelope.end(), [] (double v) { return v > 0.0; });
    ASSERT_NE (first, envelope.end());
    const int start = (int) (first - envelope.begin());
    // The event's own sample already takes the first attack step, so it reads about 0.044 and not
    // 0. The curve aims at 1.2 and gets to 1.2 - 1.2 / 6 = 1 after the 48 samples of 1 ms.
    EXPECT_EQ (start, c.expectedStart);
    // The very first step of the attack from 0: (0 - 1.2) x exp(-ln 6 / 48) + 1.2 for 1 ms.
    EXPECT_NEAR (*first, 1.2 - 1.2 * std::exp (-std::log (6.0) / 48.0), 1e-12);
    for (int i = 0; i < start; ++i)
        ASSERT_EQ (envelope[(size_t) i], 0.0) << i;
}

TEST_P (NoteOnTiming, OutputStartsSeventyTwoSamplesAfterTheEvent)
{
    const auto& c = GetParam();
    PluginProcessor processor;
    prepare (processor, 48000.0, c.blockSize);

    std::vector<float> output;
    juce::AudioBuffer<float> buffer (2, c.blockSize);
    // Enough blocks to pass the expected sample at every block size: single-sample blocks starting
    // at 0 give 72 + 3 = 75 blocks, and the sound is due at index 72.
    const int blocks = (c.expectedStart + 72) / c.blockSize + 3;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), c.eventPosition);
        processor.processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + c.blockSize);
    }

    // The comparison is exact: the output has to be a true 0 until the delay has passed, and the
    // note's first output sample must differ from 0.
    const auto first = std::find_if (output.begin(), output.end(), [] (float v) { return v != 0.0f; });
    ASSERT_NE (first, output.end());
    EXPECT_EQ ((int) (first - output.begin()), c.expectedStart + 72);
}

// An event at or past the end of its block acts on the first sample of the next one, whatever its
// distance: position 900 in a block of 512 starts at 512, not at 900.
INSTANTIATE_TEST_SUITE_P (Table, NoteOnTiming, ::testing::Values (
    TimingCase { "block512At100", 512, 100, 100 },
    TimingCase { "block512AtStart", 512, 0, 0 },
    TimingCase { "block512AtLastSample", 512, 511, 511 },
    TimingCase { "block512AtEndActsAfterTheBlock", 512, 512, 512 },
    TimingCase { "block512PastEndActsAfterTheBlock", 512, 900, 512 },
    TimingCase { "block64At63", 64, 63, 63 },
    TimingCase { "block64AtEnd", 64, 64, 64 },
    TimingCase { "block33At17", 33, 17, 17 },
    TimingCase { "singleSampleBlocks", 1, 0, 0 },
    TimingCase { "singleSampleBlockPastEnd", 1, 1, 1 }), velkhorn::test::caseName);

// Plain tests run under the suite name NoteOnTiming and the table's under Table/NoteOnTiming, so a
// filter on the bare name selects just the plain ones.
TEST (NoteOnTiming, DelayedEnvelopeArrivesSeventyTwoSamplesLater)
{
    PluginProcessor processor;
    // With blocks of one sample the engine's fields can be read after each sample, and the block
    // index is the sample index: 100 + 72 = 172.
    prepare (processor, 48000.0, 1);
    auto& engine = processor.getEngine();
    juce::AudioBuffer<float> buffer (2, 1);
    int firstDelayed = -1;
    for (int i = 0; i < 400 && firstDelayed < 0; ++i)
    {
        juce::MidiBuffer midi;
        if (i == 100)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
        processor.processBlock (buffer, midi);
        // Both envelopes must have arrived, so the later of the two sets the index.
        if (engine.delayedAmpEnvelope > 0.0 && engine.delayedSubEnvelope > 0.0)
            firstDelayed = i;
    }
    EXPECT_EQ (firstDelayed, 172);
}

TEST (NoteOnTiming, NoteOffInTheSameBlockReleasesAtItsSample)
{
    PluginProcessor processor;
    prepare (processor, 48000.0, 512);
    std::vector<double> envelope (512, -1.0);
    processor.getEngine().ampEnvelopeProbe = { envelope.data(), 512, 0 };
    // Set after prepare, so the release time has to reach the engine through the next
    // processBlock.
    setPlain (processor, "ampRelease", 0.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 10);
    midi.addEvent (juce::MidiMessage::noteOff (1, 40), 300);
    processor.processBlock (buffer, midi);
    EXPECT_GT (envelope[299], 0.0);
    EXPECT_EQ (envelope[300], 0.0); // a release of 0 ms is over at the event's own sample
}

TEST (NoteOnTiming, EmptyBlockStillHandlesItsEvents)
{
    PluginProcessor processor;
    prepare (processor, 48000.0, 64);
    // With no samples, both events lie at or past the end of the block, yet they must take effect
    // in this call and not be lost.
    juce::AudioBuffer<float> buffer (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 52, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 5);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getEngine().heldNote(), 52);
    // The target is checked because no sample runs to move the smoothed value towards it.
    // Controller value 127 maps to 1.0.
    EXPECT_EQ (processor.getEngine().wheel.target, 1.0);
}

// ---- Host transport ---------------------------------------------------------------------------

TEST (Transport, StartOfPlaybackRephasesOnceAndJumpsRephaseAgain)
{
    PluginProcessor processor;
    setPlain (processor, "chorusRate", 0.4f);
    prepare (processor, 48000.0, 480);
    FakePlayHead head;
    processor.setPlayHead (&head);
    auto& engine = processor.getEngine();

    head.playing = true;
    head.bpm = 120.0;
    head.ppq = 1.0;
    head.seconds = 0.5;
    // The block goes from stopped to playing, which sets the phase from the host's time: 0.5 x 0.4
    // = 0.2.
    renderBlocks (processor, 480, 1);
    EXPECT_NEAR (engine.chorusPhase, 0.2, 1e-6); // 0.5 s at 0.4 Hz

    // Playing on without a jump (480 samples at 48 kHz and 120 bpm is 0.02 quarter notes).
    engine.chorusPhase = 0.9;
    // The planted 0.9 differs from the 0.204 that 0.51 s would give, so it stays only if this
    // block does not re-phase.
    head.ppq = 1.02;
    head.seconds = 0.51;
    renderBlocks (processor, 480, 1);
    EXPECT_EQ (engine.chorusPhase, 0.9);

    // A jump of more than 0.001 quarter notes.
    head.ppq = 8.0;
    // 4 s at 0.4 Hz is 1.6 cycles, and the whole cycle is dropped.
    head.seconds = 4.0;
    renderBlocks (processor, 480, 1);
    EXPECT_NEAR (engine.chorusPhase, 0.6, 1e-6);

    // Without seconds the time comes from the position: 8.04 quarter notes at 120 bpm = 4.02 s.
    engine.chorusPhase = 0.9;
    head.playing = false;
    // A stopped block leaves the phase alone, and it makes the next playing block count as a new
    // start.
    renderBlocks (processor, 480, 1);
    EXPECT_EQ (engine.chorusPhase, 0.9);
    head.playing = true;
    head.seconds.reset();
    head.ppq = 8.04;
    renderBlocks (processor, 480, 1);
    EXPECT_NEAR (engine.chorusPhase, std::fmod (4.02 * 0.4, 1.0), 1e-6);
    // The play head is declared after the processor and so destroyed before it; detaching it keeps
    // the processor from holding a dangling pointer.
    processor.setPlayHead (nullptr);
}

TEST (Transport, MissingTempoCountsAs120Bpm)
{
    PluginProcessor processor;
    setPlain (processor, "chorusRate", 0.4f);
    prepare (processor, 48000.0, 480);
    FakePlayHead head;
    processor.setPlayHead (&head);
    auto& engine = processor.getEngine();

    for (std::optional<double> tempo : { std::optional<double> {}, std::optional<double> { 0.0 }, std::optional<double> { -10.0 } })
    {
        head.bpm = tempo;
        head.playing = true;
        head.ppq = 2.0;
        head.seconds = 1.0;
        // Cleared first, so that 0.4 can come only from the re-phase at this start of playback.
        engine.chorusPhase = 0.0;
        renderBlocks (processor, 480, 1);
        EXPECT_NEAR (engine.chorusPhase, 0.4, 1e-6);
        // Advanced as 120 bpm predicts: no re-phase.
        engine.chorusPhase = 0.9;
        // The fallback tempo matters here: 480 samples last 0.01 s, which is 0.02 quarter notes at
        // 120 bpm. A tempo taken as 0 would predict no movement and see a jump.
        head.ppq = 2.02;
        head.seconds = 1.01;
        renderBlocks (processor, 480, 1);
        EXPECT_EQ (engine.chorusPhase, 0.9);
        // Stopping between passes makes the next tempo begin with a start of playback again.
        head.playing = false;
        renderBlocks (processor, 480, 1);
    }
    processor.setPlayHead (nullptr);
}

// ---- Floating point ---------------------------------------------------------------------------

TEST (Denormals, LongSilenceAfterANoteLeavesNoneInTheEngine)
{
    PluginProcessor processor;
    setPlain (processor, "ampRelease", 500.0f);
    setPlain (processor, "envRelease", 500.0f);
    setPlain (processor, "subRelOfs", 500.0f);
    prepare (processor, 48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 33, (juce::uint8) 127), 0);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 20);
    processor.processBlock (buffer, midi);
    renderBlocks (processor, 512, 20);
    // The buffer is reused, so without this the note-on would be sent again along with the
    // note-off.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 33), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), 0);
    processor.processBlock (buffer, midi);
    // 94 blocks of 512 samples are 48128 samples, just over a second.
    renderBlocks (processor, 512, 94 * 10); // ten seconds

    const auto found = velkhorn::test::subnormalFields (processor.getEngine());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE (found.empty()) << found.front();
    EXPECT_TRUE (processor.getEngine().ampEnvelope.isIdle());
}

TEST (Denormals, FlushToZeroOnlyInsideTheCallback)
{
    PluginProcessor processor;
    prepare (processor, 48000.0, 256);
    const unsigned int before = _mm_getcsr();
    // 0x8000 is flush-to-zero and 0x0040 is denormals-are-zero. Were they already on, an unchanged
    // register would not show that the callback restores them.
    ASSERT_EQ (before & 0x8040u, 0u) << "test expects FTZ and DAZ off outside the callback";
    playNote (processor, 40, 0, 256);
    EXPECT_EQ (_mm_getcsr(), before);
}

TEST (Denormals, EngineAloneStaysCleanWithoutFlushToZero)
{
    // The engine's own arithmetic ends every decay on an exact 0: no flush-to-zero needed.
    velkhorn::engine::SynthEngine engine;
    engine.prepare (48000.0);
    // There is no processor here to pass parameters on, so the fields are set directly. Full
    // sustain makes each release start from a high level.
    engine.ampEnvelope.releaseMs = engine.subEnvelope.releaseMs = engine.modEnvelope.releaseMs = 300.0;
    engine.ampEnvelope.sustain = engine.subEnvelope.sustain = engine.modEnvelope.sustain = 1.0;
    velkhorn::engine::SmoothedValues values {};
    engine.handleMidi (0x90, 40, 100);
    engine.handleMidi (0xB0, 1, 127);
    for (int i = 0; i < 4800; ++i)
        engine.renderSample (values);
    engine.handleMidi (0x80, 40, 0);
    engine.handleMidi (0xB0, 1, 0);
    // Five seconds are many times the 300 ms release, and this thread has not switched
    // flush-to-zero on, so a tail that only crept towards 0 could show up as a subnormal.
    for (int i = 0; i < 48000 * 5; ++i)
        engine.renderSample (values);
    const auto found = velkhorn::test::subnormalFields (engine);
    EXPECT_TRUE (found.empty()) << found.front();
    // The smoothed wheel has to land on its target exactly, not merely come near it.
    EXPECT_EQ (engine.wheel.current, 0.0);
    EXPECT_EQ (engine.delayedAmpEnvelope, 0.0);
}

TEST (BlockEnd, PublishesLiveModulationForTheEditor)
{
    PluginProcessor processor;
    prepare (processor, 48000.0, 128);
    auto& engine = processor.getEngine();
    renderBlocks (processor, 128, 1);
    // What the last sample left: position, cutoff / 72, resonance, drive (already / 36).
    engine.modulationOffsets = { 0.25, 36.0, -0.1, 0.5 };
    // A block of no samples renders nothing that could overwrite the planted offsets, so what is
    // published is exactly these values: the cutoff as 36 / 72 = 0.5, the other three unscaled.
    juce::AudioBuffer<float> buffer (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    const auto& live = processor.getLiveModulation();
    EXPECT_FLOAT_EQ (live[0].load(), 0.25f);
    EXPECT_FLOAT_EQ (live[1].load(), 0.5f);
    EXPECT_FLOAT_EQ (live[2].load(), -0.1f);
    EXPECT_FLOAT_EQ (live[3].load(), 0.5f);
}
} // namespace
