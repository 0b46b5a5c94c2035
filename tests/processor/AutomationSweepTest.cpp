// Every parameter automated at random each block, with extremes favoured,
// over sample rates and block sizes, while random notes, full bends and the
// mod wheel play: the host gets only finite, normal (or zero) samples, the
// ceiling holds whenever it is on, and afterwards a plain note sounds right.
#include "ProcessorRig.h"
#include "support/SignalAnalysis.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace velkhorn::test;

namespace
{
// One row of the sweep table. Rate and block size together also seed the random sequence and make
// up the test's name.
struct SweepCase
{
    double sampleRate;
    int blockSize; // 0: a different size every block
};

// GoogleTest needs unique names of letters, digits and underscores, so the rate is cut to a whole
// number: 44100.0 with 512 gives "44100Hz_512", and 48000.0 with 0 gives "48000Hz_varying".
std::string sweepName (const ::testing::TestParamInfo<SweepCase>& param)
{
    const auto& c = param.param;
    return std::to_string ((int) c.sampleRate) + "Hz_" + (c.blockSize > 0 ? std::to_string (c.blockSize) : std::string ("varying"));
}

class AutomationSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P (AutomationSweep, OutputStaysFiniteNormalAndUnderTheCeiling)
{
    const auto& c = GetParam();
    ProcessorRig rig (c.sampleRate, true, 4096);
    auto& processor = *rig.processor;
    const auto& parameters = processor.getParameters();

    // A fixed seed per case makes a failure repeatable: the same case draws the same values,
    // events and block sizes on each run with the same standard library.
    std::mt19937 random (1234u + (unsigned) c.sampleRate + (unsigned) c.blockSize);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> noteDistribution (0, 127);
    std::uniform_int_distribution<int> sizeDistribution (1, 1500);

    // Normalised value for setValueNotifyingHost: a quarter of the draws give exactly 0, a quarter
    // exactly 1, and the rest a second uniform draw. A pick of 0.3 gives 1.0; a pick of 0.7 draws
    // again.
    const auto randomValue = [&] {
        const float pick = unit (random);
        if (pick < 0.25f)
            return 0.0f;
        if (pick < 0.5f)
            return 1.0f;
        return unit (random);
    };

    // About a second of audio (a few thousand blocks of one sample).
    const int typicalBlock = c.blockSize > 0 ? c.blockSize : 750;
    // The clamp keeps large blocks from giving too few parameter changes and small ones from
    // running too long. At 48000 Hz, blocks of 512 give 93 rounds; at 44100 Hz, blocks of 4096
    // would give 10 and are raised to 30; blocks of 7 are held at 200.
    const int blockCount = typicalBlock == 1 ? 3000 : std::clamp ((int) (c.sampleRate / typicalBlock), 30, 200);
    long badSamples = 0, subnormalSamples = 0, overCeiling = 0, audible = 0;
    // Number of the latest note-on, -1 until there is one. A newer note-on replaces it, so earlier
    // notes may stay down until the all-notes-off after the loop.
    int heldNote = -1;

    for (int block = 0; block < blockCount; ++block)
    {
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (randomValue());
        // Read after the parameters are randomised and before the block is rendered, so it is the
        // setting this block runs with; the level check below depends on that order.
        const bool ceilingOn = rig.get ("softClipOn") > 0.5f;

        const int n = c.blockSize > 0 ? c.blockSize : sizeDistribution (random);
        juce::MidiBuffer midi;
        for (int e = 0; e < 3; ++e)
        {
            // Truncation keeps the position within 0 to n - 1, so a block of one sample puts its
            // events at 0. Positions need not come in order, since MidiBuffer sorts by time.
            const int at = (int) (unit (random) * (float) n);
            // One draw picks the event: 30% note-on, 10% note-off, 20% bend, 10% mod wheel, 2%
            // pedal, otherwise nothing. Before the first note-on, a draw of 0.35 fails the
            // note-off condition and falls through to the bend.
            const float kind = unit (random);
            if (kind < 0.3f)
            {
                heldNote = noteDistribution (random);
                midi.addEvent (juce::MidiMessage::noteOn (1, heldNote, (juce::uint8) (1 + noteDistribution (random))), at);
            }
            else if (kind < 0.4f && heldNote >= 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, heldNote), at);
            else if (kind < 0.6f)
                midi.addEvent (juce::MidiMessage::pitchWheel (1, unit (random) < 0.5f ? 16383 : (int) (unit (random) * 16383.0f)), at);
            else if (kind < 0.7f)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (int) (unit (random) * 127.0f)), at);
            else if (kind < 0.72f)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, unit (random) < 0.5f ? 0 : 127), at);
        }

        // JUCE leaves a new buffer's samples undefined, so processBlock has to write every channel
        // in full or the checks below read leftovers.
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), n);
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                // Failures are counted rather than asserted, so the whole sweep runs and reports
                // totals. A sample lands in at most one of the three failure counts; exactly 1.0
                // still passes the ceiling.
                const float x = buffer.getSample (ch, i);
                if (! std::isfinite (x))
                    ++badSamples;
                else if (std::fpclassify (x) == FP_SUBNORMAL)
                    ++subnormalSamples;
                else if (ceilingOn && std::abs (x) > 1.0f)
                    ++overCeiling;
                if (std::abs (x) > 1.0e-3f)
                    ++audible;
            }
    }
    EXPECT_EQ (badSamples, 0);
    EXPECT_EQ (subnormalSamples, 0);
    EXPECT_EQ (overCeiling, 0);
    // Without this, a processor that put out only zeros would pass the three checks above.
    EXPECT_GT (audible, 0); // the automation did make sound

    // Back to the defaults, everything released: the next note sounds as it should.
    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    // The loop can end with notes down, the pedal pressed, and wheel and bend off centre.
    // Controller 121 is MIDI's "reset all controllers"; a block of one sample is enough to deliver
    // both messages.
    juce::MidiBuffer allOff;
    allOff.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    allOff.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), 0);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 1);
    processor.processBlock (buffer, allOff);
    rig.render ((long) (c.sampleRate * 6.0), 1024); // longer than the longest release

    const long length = (long) c.sampleRate;
    auto out = rig.render (length, 512, { noteOn (0, 45) });
    // The first quarter of the second is skipped so that the note's onset does not disturb the
    // pitch and level measurements.
    const auto held = slice (out.mainLeft(), (size_t) length / 4, (size_t) length);
    // Note 45 is 440 x 2^((45 - 69) / 12) = 110 Hz. The tolerance of 5e-4 allows about 0.055 Hz,
    // under one cent.
    EXPECT_NEAR (velkhorn::test::fundamentalFrequency (held, c.sampleRate) / 110.0, 1.0, 5e-4);
    EXPECT_GT (velkhorn::test::rms (held), 0.05);
    EXPECT_LE (velkhorn::test::peakAbs (held), 1.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, AutomationSweep, ::testing::Values (
    SweepCase { 44100.0, 1 }, SweepCase { 44100.0, 7 }, SweepCase { 44100.0, 64 },
    SweepCase { 44100.0, 512 }, SweepCase { 44100.0, 4096 }, SweepCase { 44100.0, 0 },
    SweepCase { 48000.0, 1 }, SweepCase { 48000.0, 7 }, SweepCase { 48000.0, 64 },
    SweepCase { 48000.0, 512 }, SweepCase { 48000.0, 4096 }, SweepCase { 48000.0, 0 },
    SweepCase { 88200.0, 1 }, SweepCase { 88200.0, 7 }, SweepCase { 88200.0, 64 },
    SweepCase { 88200.0, 512 }, SweepCase { 88200.0, 4096 }, SweepCase { 88200.0, 0 },
    SweepCase { 96000.0, 1 }, SweepCase { 96000.0, 7 }, SweepCase { 96000.0, 64 },
    SweepCase { 96000.0, 512 }, SweepCase { 96000.0, 4096 }, SweepCase { 96000.0, 0 },
    SweepCase { 192000.0, 1 }, SweepCase { 192000.0, 7 }, SweepCase { 192000.0, 64 },
    SweepCase { 192000.0, 512 }, SweepCase { 192000.0, 4096 }, SweepCase { 192000.0, 0 }),
    sweepName);
} // namespace

namespace
{
// One row of the extremes table; tiltDb goes to both tiltSubDb and tiltGrindDb.
struct ExtremeCase
{
    const char* name;
    double sampleRate;
    int note;
    double bend;      // -1..1
    float tiltDb;     // both paths
    float pivot;
};

class ExtremeSettings : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P (ExtremeSettings, StayFiniteWithTheCeilingOffAndTheNextNoteRecovers)
{
    const auto& c = GetParam();
    ProcessorRig rig (c.sampleRate);
    // These are values in each parameter's own range, not the normalised 0 to 1 of the sweep. With
    // softClipOn at 0 the output may exceed 1.0, so only finiteness and subnormals are checked
    // while they apply.
    const std::pair<const char*, float> settings[] {
        { "softClipOn", 0.0f }, { "tiltSubDb", c.tiltDb }, { "tiltGrindDb", c.tiltDb }, { "tiltPivot", c.pivot },
        { "bendRange", 24.0f }, { "res", 100.0f }, { "fltDrive", 24.0f }, { "shapeDrive", 36.0f },
        { "subLevel", 12.0f }, { "grindLevel", 12.0f }, { "outTrim", 6.0f }, { "uniVoices", 7.0f },
        { "knock", 100.0f }, { "grindDrop", 60.0f }, { "keytrack", 200.0f }, { "cutoffSemis", 60.0f },
        { "lfoToRes", 100.0f }, { "envToRes", 100.0f }, { "wheelToRes", 100.0f },
        { "lfoToDrv", 100.0f }, { "envToDrv", 100.0f }, { "wheelToDrv", 100.0f },
        { "lfoToCut", 24.0f }, { "envToCut", 60.0f }, { "wheelToCut", 24.0f },
        { "chorusOn", 1.0f }, { "chorusMix", 100.0f }, { "haasMs", 20.0f },
        { "cleanupMode", 0.0f }, { "lfoSync", 0.0f }, { "lfoRate", 20.0f }, { "lfoShape", 2.0f },
    };
    for (const auto& [id, value] : settings)
        rig.set (id, value);

    const long length = (long) c.sampleRate;
    // Wheel and bend arrive at sample 0 and the note at sample 10, so the note starts with both
    // already at their extremes.
    auto out = rig.render (length, 512, { { 0, juce::MidiMessage::controllerEvent (1, 1, 127) }, pitchBend (0, c.bend),
                                          noteOn (10, c.note, 127) });
    double largest = 0.0;
    for (const auto& channel : out.channels)
        for (double x : channel)
        {
            ASSERT_TRUE (std::isfinite (x));
            // The cast matters: 1e-40 is a normal double but a subnormal float, and the host
            // receives floats.
            ASSERT_NE (std::fpclassify ((float) x), FP_SUBNORMAL);
            largest = std::max (largest, std::abs (x));
        }
    EXPECT_GT (largest, 0.0);

    // Plain settings again: the next note after the release sounds right.
    for (auto* parameter : rig.processor->getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    // The same rig plays on, so anything the extreme settings left in its state carries over. The
    // old note is released at sample 0 and the new one starts one second later.
    auto next = rig.render (length * 2, 512, { noteOff (0, c.note), pitchBend (0, 0.0),
                                                { 0, juce::MidiMessage::controllerEvent (1, 1, 0) },
                                                noteOn (length, 45) });
    // From a quarter second into the new note to the end of the render: samples 60000 to 96000 at
    // 48000 Hz.
    const auto held = slice (next.mainLeft(), (size_t) (length + length / 4), (size_t) (2 * length));
    EXPECT_NEAR (velkhorn::test::fundamentalFrequency (held, c.sampleRate) / 110.0, 1.0, 5e-4);
    EXPECT_LE (velkhorn::test::peakAbs (held), 1.0);
}

// The rows pair the highest note with full upward bend and the lowest with full downward bend; the
// last two differ in tilt sign as well as rate.
INSTANTIATE_TEST_SUITE_P (Table, ExtremeSettings, ::testing::Values (
    ExtremeCase { "highNoteFullBendUp44k1", 44100.0, 127, 1.0, 6.0f, 12.0f },
    ExtremeCase { "highNoteFullBendUp48k", 48000.0, 127, 1.0, 6.0f, 12.0f },
    ExtremeCase { "highNoteFullBendUp192k", 192000.0, 127, 1.0, 6.0f, 12.0f },
    ExtremeCase { "lowNoteFullBendDown48k", 48000.0, 0, -1.0, -6.0f, 72.0f },
    ExtremeCase { "lowNoteSteepCut96k", 96000.0, 0, -1.0, 6.0f, 72.0f }), velkhorn::test::caseName);
} // namespace
