// Modulation as the processor plays it: the tempo-synced LFO measured in the
// modulated cutoff, the transport re-phasing a free-running LFO, the offsets
// published for the editor; and the pitch-following tilt of each path.
#include "ProcessorRig.h"
#include "support/SignalAnalysis.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velkhorn::test;

namespace
{
/** Upward crossings of the mean, linearly interpolated, in samples. */
std::vector<double> upwardCrossings (const std::vector<double>& x, double stepSamples)
{
    // The mean serves as the crossing level, so a trace riding on a constant offset needs no prior
    // centring. An uneven number of cycles shifts the mean a little, which moves all upward
    // crossings of a steady wave alike and leaves their spacing intact.
    double mean = 0.0;
    for (double v : x)
        mean += v;
    mean /= (double) x.size();

    std::vector<double> crossings;
    // Starts at 1 because each test needs the reading before it. Strictly below, then at or above,
    // counts a reading that lands exactly on the mean once.
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < mean && x[i] >= mean)
        {
            // The divisor is positive here, since x[i - 1] lies below the mean and x[i] does not.
            // With readings -1 and 3 around a mean of 0, t is 0.25; at i = 5 and a step of 16 the
            // crossing falls at 4.25 * 16 = 68 samples.
            const double t = (mean - x[i - 1]) / (x[i] - x[i - 1]);
            crossings.push_back (((double) (i - 1) + t) * stepSamples);
        }
    return crossings;
}

double meanPeriod (const std::vector<double>& crossings)
{
    // One crossing spans no period. The 0 returned then fails the callers' period checks instead
    // of dividing by zero.
    if (crossings.size() < 2)
        return 0.0;
    // The gaps between neighbours add up to last minus first: crossings at 100, 24100 and 48100
    // give 48000 / 2 = 24000 samples.
    return (crossings.back() - crossings.front()) / (double) (crossings.size() - 1);
}

/** A held note with the LFO on the cutoff; samples the engine's modulated
    cutoff (as semitones) once per block of `step` samples. */
struct CutoffTrace
{
    std::vector<double> semitones;
    int step;
};

CutoffTrace traceCutoff (ProcessorRig& rig, long length, int step,
                         const std::function<void (long)>& atBlock = {})
{
    CutoffTrace trace { {}, step };
    rig.render (length, step, { noteOn (0, 45) }, [&] (long start, int) {
        // Runs before the block is processed, so a tempo set here already applies to the block
        // that begins at this position.
        if (atBlock)
            atBlock (start);
        // The cutoff read here is the one the previous block left behind, and at position 0 there
        // is none yet. Reading k therefore belongs to sample (k + 1) * step, a constant shift that
        // cancels out of the periods.
        if (start > 0)
            trace.semitones.push_back (12.0 * std::log2 (rig.processor->getEngine().cutoffHz / 440.0));
    });
    return trace;
}

void setSyncedSineOnCutoff (ProcessorRig& rig, int division)
{
    // The envelope's depth is zeroed along with the LFO settings, because an envelope moving the
    // cutoff would shift the crossings and widen the measured swing.
    rig.set ("lfoSync", 1.0f);
    rig.set ("lfoDiv", (float) division);
    rig.set ("lfoShape", 3.0f);
    rig.set ("lfoToCut", 12.0f);
    rig.set ("envToCut", 0.0f);
}

TEST (SyncedLfo, QuarterAt120BpmHasHalfSecondPeriodInTheCutoff)
{
    ProcessorRig rig (48000.0);
    setSyncedSineOnCutoff (rig, 9); // "1/4"
    rig.playHead.bpm = 120.0;
    const auto trace = traceCutoff (rig, 48000 * 4, 16);

    const auto crossings = upwardCrossings (trace.semitones, trace.step);
    // Four seconds hold eight half-second cycles; one crossing may be lost at the ends of the
    // trace.
    ASSERT_GE (crossings.size(), 7u);
    // 0.0005 s is 24 samples, a little more than one 16-sample step.
    EXPECT_NEAR (meanPeriod (crossings) / 48000.0, 0.5, 0.0005);

    // Twelve semitones each way around the keytracked base.
    double low = 1e9, high = -1e9;
    for (double s : trace.semitones)
    {
        low = std::min (low, s);
        high = std::max (high, s);
    }
    // A cycle has 24000 / 16 = 1500 readings, so the sampled extremes miss the true peaks by far
    // less than the tolerance.
    EXPECT_NEAR (high - low, 24.0, 0.05);
}

TEST (SyncedLfo, FollowsATempoChange)
{
    ProcessorRig rig (48000.0);
    setSyncedSineOnCutoff (rig, 9);
    rig.playHead.bpm = 120.0;
    const long change = 48000 * 2;
    const auto trace = traceCutoff (rig, 48000 * 6, 16, [&] (long start) {
        if (start >= change)
            rig.playHead.bpm = 90.0;
    });

    std::vector<double> before, after;
    for (double t : upwardCrossings (trace.semitones, trace.step))
        (t < (double) change ? before : after).push_back (t);
    // Two seconds at 120 bpm hold four cycles, and the remaining four seconds at 90 bpm hold six,
    // each 60 / 90 s or 32000 samples long.
    ASSERT_GE (before.size(), 3u);
    ASSERT_GE (after.size(), 5u);
    after.erase (after.begin()); // the cycle that spans the change
    EXPECT_NEAR (meanPeriod (before) / 48000.0, 0.5, 0.001);
    EXPECT_NEAR (meanPeriod (after) / 48000.0, 60.0 / 90.0, 0.001);
}

TEST (SyncedLfo, NoTempoMeans120Bpm)
{
    ProcessorRig rig (48000.0);
    setSyncedSineOnCutoff (rig, 12); // "1/8": 0.25 s at 120 bpm
    rig.playHead.bpm = 0.0;          // a host that reports no usable tempo
    const auto trace = traceCutoff (rig, 48000 * 2, 16);
    EXPECT_NEAR (meanPeriod (upwardCrossings (trace.semitones, trace.step)) / 48000.0, 0.25, 0.0005);
}

struct RephaseCase
{
    const char* name;
    bool synced;
    int division;
    float rateHz;
    double ppq;
    // Fraction of a cycle at the position, before the rendered sample advances it. Beat 6 in a
    // cycle of four beats is 1.5 cycles, so 0.5; at 1.5 Hz, ppq 2.0 is 1 s, again 1.5 cycles and
    // 0.5.
    double expectedPhase;
};

class TransportRephase : public ::testing::TestWithParam<RephaseCase> {};

TEST_P (TransportRephase, FreeLfoTakesThePhaseOfThePosition)
{
    const auto& c = GetParam();
    ProcessorRig rig (48000.0);
    rig.set ("lfoTrigger", 1.0f); // "Free"
    rig.set ("lfoSync", c.synced ? 1.0f : 0.0f);
    rig.set ("lfoDiv", (float) c.division);
    rig.set ("lfoRate", c.rateHz);
    rig.set ("lfoShape", 1.0f);
    rig.render (1000, 100); // settle the per-block settings, transport stopped

    rig.playHead.playing = true;
    rig.playHead.ppq = c.ppq;
    // Position in seconds at the rig's 120 bpm, where a quarter note lasts 0.5 s. Both forms must
    // agree, as the synced rows expect a phase from beats and the free one from seconds.
    rig.playHead.seconds = c.ppq * 0.5;
    // A single sample, so the phase read afterwards is the re-phased value plus exactly one
    // increment.
    rig.render (1, 1);
    const auto& lfo = rig.processor->getEngine().lfo;
    EXPECT_NEAR (lfo.phase, std::fmod (c.expectedPhase + lfo.increment, 1.0), 1e-9);

    // Playing on without a jump does not re-phase: the phase keeps advancing.
    const double before = lfo.phase;
    // The rig advances the play head by each block's length, so these ten blocks follow on without
    // a gap. At 1.5 Hz the phase moves by 480 * 1.5 / 48000 = 0.015.
    rig.render (480, 48);
    EXPECT_NEAR (lfo.phase, std::fmod (before + 480 * lfo.increment, 1.0), 1e-9);
}

INSTANTIATE_TEST_SUITE_P (Table, TransportRephase, ::testing::Values (
    RephaseCase { "quarterAtBeatOneAndAQuarter", true, 9, 2.0f, 1.25, 0.25 },
    RephaseCase { "barAtBeatSix", true, 3, 2.0f, 6.0, 0.5 },
    RephaseCase { "freeRateTimesSeconds", false, 9, 1.5f, 2.0, 0.5 }), velkhorn::test::caseName);

TEST (LiveModulation, PublishesTheOffsetsOfTheLastSample)
{
    ProcessorRig rig (48000.0);
    rig.set ("envToCut", 0.0f);
    rig.set ("wheelToPos", 50.0f);
    rig.set ("wheelToCut", 24.0f);
    rig.set ("wheelToRes", 30.0f);
    rig.set ("wheelToDrv", 25.0f);
    rig.render (24000, 512, { noteOn (0, 45), { 0, juce::MidiMessage::controllerEvent (1, 1, 127) } });

    const auto& live = rig.processor->getLiveModulation();
    EXPECT_NEAR (live[0].load(), 0.5f, 1e-6f);          // position units
    EXPECT_NEAR (live[1].load(), 24.0f / 72.0f, 1e-6f); // 72 semitones = 1
    EXPECT_NEAR (live[2].load(), 0.3f, 1e-6f);          // resonance 0..1
    EXPECT_NEAR (live[3].load(), 0.25f, 1e-6f);         // 36 dB = 1

    // The wheel back to rest: nothing is modulated any more.
    rig.render (24000, 512, { { 0, juce::MidiMessage::controllerEvent (1, 1, 0) } });
    for (const auto& value : live)
        EXPECT_EQ (value.load(), 0.0f);
}

TEST (LiveModulation, ClampedTargetsShowOnlyTheReachableOffset)
{
    ProcessorRig rig (48000.0);
    rig.set ("grindPos", 80.0f);
    rig.set ("res", 90.0f);
    rig.set ("shapeDrive", 30.0f);
    rig.set ("cutoffSemis", 50.0f);
    rig.set ("envToCut", 0.0f);
    rig.set ("wheelToPos", 100.0f);
    rig.set ("wheelToCut", 24.0f);
    rig.set ("wheelToRes", 100.0f);
    rig.set ("wheelToDrv", 100.0f);
    rig.render (24000, 512, { noteOn (0, 45), { 0, juce::MidiMessage::controllerEvent (1, 1, 127) } });

    const auto& live = rig.processor->getLiveModulation();
    // Each offset is cut to the room left above the setting: position 80 of 100 leaves 0.2,
    // resonance 90 leaves 0.1, and a drive of 30 dB leaves 6 of 36. The cutoff gets 10 of the 24
    // semitones asked for, stopping at 60.
    EXPECT_NEAR (live[0].load(), 0.2f, 1e-6f);
    EXPECT_NEAR (live[1].load(), 10.0f / 72.0f, 1e-6f);
    EXPECT_NEAR (live[2].load(), 0.1f, 1e-6f);
    EXPECT_NEAR (live[3].load(), 6.0f / 36.0f, 1e-6f);
}

TEST (Velocity, ScalesBothPathsByItsGain)
{
    const auto play = [] (int velocity) {
        ProcessorRig rig (48000.0);
        // The soft clipper stays off in both renders, since a level-dependent stage would bend the
        // ratio between loud and soft.
        rig.set ("softClipOn", 0.0f);
        rig.set ("velocity", 100.0f);
        return rig.render (24000, 512, { noteOn (0, 40, velocity) });
    };
    auto loud = play (127);
    auto soft = play (64);
    // At full velocity depth this reduces to 64 / 127, about 0.504.
    const double expected = 1.0 - (1.0 - 64.0 / 127.0);
    // Channels 2 and 4 are the left sides of the Grind and Sub stems.
    for (int channel : { 2, 4 })
        EXPECT_NEAR (velkhorn::test::rms (soft.channels[channel], 4800) / velkhorn::test::rms (loud.channels[channel], 4800),
                     expected, 1e-4) << channel;
}

//==============================================================================
struct TiltCase
{
    const char* name;
    int note;
    float pivot;
    float slopeDbPerOctave;
};

class PathTilt : public ::testing::TestWithParam<TiltCase> {};

/** Level of a held note on one stem with the given tilt slopes, ceiling off. */
double stemLevel (int note, float pivot, float subSlope, float grindSlope, int channel)
{
    ProcessorRig rig (48000.0);
    rig.set ("softClipOn", 0.0f);
    rig.set ("tiltPivot", pivot);
    rig.set ("tiltSubDb", subSlope);
    rig.set ("tiltGrindDb", grindSlope);
    rig.set ("glideTime", 0.0f);
    auto out = rig.render (24000, 512, { noteOn (0, note) });
    return velkhorn::test::rms (out.channels[channel], 6000);
}

TEST_P (PathTilt, SubGainFollowsItsSlopeAroundThePivot)
{
    const auto& c = GetParam();
    // Both renders play the same note, so whatever level the pitch itself gives cancels in the
    // ratio and only the tilt is left.
    const double flat = stemLevel (c.note, c.pivot, 0.0f, 0.0f, 4);
    const double tilted = stemLevel (c.note, c.pivot, c.slopeDbPerOctave, 0.0f, 4);
    ASSERT_GT (flat, 1e-4);
    // Slope times the distance from the pivot in octaves: note 69 over pivot 45 at -1.5 dB gives
    // -1.5 * 24 / 12 = -3 dB. At the pivot the expected change is 0 whatever the slope.
    const double expectedDb = c.slopeDbPerOctave * (c.note - c.pivot) / 12.0;
    EXPECT_NEAR (20.0 * std::log10 (tilted / flat), expectedDb, 0.01);
}

TEST_P (PathTilt, GrindGainFollowsItsSlopeAroundThePivot)
{
    const auto& c = GetParam();
    const double flat = stemLevel (c.note, c.pivot, 0.0f, 0.0f, 2);
    const double tilted = stemLevel (c.note, c.pivot, 0.0f, c.slopeDbPerOctave, 2);
    // A silent stem would make the ratio below meaningless, so the test stops here first.
    ASSERT_GT (flat, 1e-4);
    const double expectedDb = c.slopeDbPerOctave * (c.note - c.pivot) / 12.0;
    EXPECT_NEAR (20.0 * std::log10 (tilted / flat), expectedDb, 0.01);
}

INSTANTIATE_TEST_SUITE_P (Table, PathTilt, ::testing::Values (
    TiltCase { "twoOctavesAbove", 69, 45.0f, -1.5f },
    TiltCase { "atPivot", 45, 45.0f, -6.0f },
    TiltCase { "oneOctaveBelow", 33, 45.0f, -3.0f },
    TiltCase { "steepUp", 60, 24.0f, 6.0f },
    TiltCase { "lowPivotHighNote", 84, 12.0f, -6.0f },
    TiltCase { "highPivotLowNote", 24, 72.0f, 2.5f }), velkhorn::test::caseName);
} // namespace
