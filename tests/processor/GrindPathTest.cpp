// The grind path as the processor plays it: the filter following the played
// note, the voices standing still and clearing once the note has died away,
// and the 72-sample alignment of the grind stem with the rest of the engine.
#include "ProcessorRig.h"
#include "processor/engine/EngineStages.h"
#include "support/SignalAnalysis.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace velkhorn::test;

namespace
{
double noteHz (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

/** The harmonic (2..8) of the held note that the filter lifts most on the
    grind stem: its level against the saw frame's own, which falls as 1 / k. */
int liftedHarmonic (ProcessorRig& rig, int note)
{
    auto out = rig.render (48000, 512, { noteOn (0, note) });
    const auto held = slice (out.grindLeft(), 12000, 48000);
    int lifted = 0;
    double level = 0.0;
    for (int k = 2; k <= 8; ++k)
    {
        const double m = k * velkhorn::test::toneMagnitude (held, rig.sampleRate, k * noteHz (note));
        if (m > level)
            level = m, lifted = k;
    }
    return lifted;
}

/** A resonant, undistorted grind with nothing else moving the cutoff. */
void resonantDryGrind (ProcessorRig& rig, float keytrackPercent)
{
    rig.set ("cutoffSemis", 24.0f);
    rig.set ("keytrack", keytrackPercent);
    rig.set ("res", 85.0f);
    rig.set ("envToCut", 0.0f);
    rig.set ("shapeMix", 0.0f);
    rig.set ("subLevel", -60.0f);
}

struct KeytrackCase
{
    const char* name;
    float keytrack;
    int note;
    int lifted;
};

class GrindKeytrack : public ::testing::TestWithParam<KeytrackCase> {};

// Cutoff 24 semitones above the keytracked base: at full keytrack the
// resonant peak sits on the 4th harmonic of any note; without keytrack it
// stays at note 60 (261.6 Hz), the 4th harmonic of C2 but the 2nd of C3.
TEST_P (GrindKeytrack, ResonantPeakFollowsTheNote)
{
    const auto& c = GetParam();
    ProcessorRig rig (48000.0);
    resonantDryGrind (rig, c.keytrack);
    EXPECT_EQ (liftedHarmonic (rig, c.note), c.lifted);
}

INSTANTIATE_TEST_SUITE_P (Table, GrindKeytrack, ::testing::Values (
    KeytrackCase { "fullOnC2", 100.0f, 36, 4 },
    KeytrackCase { "fullOnC3", 100.0f, 48, 4 },
    KeytrackCase { "fullOnC4", 100.0f, 60, 4 },
    KeytrackCase { "noneOnC2", 0.0f, 36, 4 },
    KeytrackCase { "noneOnC3", 0.0f, 48, 2 }), velkhorn::test::caseName);

/** Whether every voice's processing state is back at 0, as the voices' records
    show it (the lanes' state copied into them first). */
bool voicesAtRest (velkhorn::engine::SynthEngine& engine)
{
    velkhorn::engine::storeGrindVoiceState (engine);
    for (const auto& v : engine.voices)
    {
        const auto& o = v.oversampler;
        for (const auto* ring : { &o.outer.upRing, &o.inner.upRing })
            for (double x : *ring)
                if (x != 0.0)
                    return false;
        for (const auto* ring : { &o.outer.oddRing, &o.inner.oddRing })
            for (double x : *ring)
                if (x != 0.0)
                    return false;
        if (o.filter.section1.state1 != 0.0 || o.filter.section2.state2 != 0.0
            || o.filter.inputDrive.previousInput != 0.0 || o.shaper.previousInput != 0.0)
            return false;
    }
    return true;
}

TEST (GrindSilence, VoicesClearOnceTheDelayedEnvelopeHasDiedAndThenStandStill)
{
    ProcessorRig rig (48000.0);
    rig.set ("uniVoices", 7.0f);
    auto& engine = rig.processor->getEngine();

    auto out = rig.render (4800, 512, { noteOn (0, 45) });
    EXPECT_FALSE (voicesAtRest (engine)) << "sounding";
    EXPECT_GT (velkhorn::test::rms (out.grindLeft(), 2000, 4800), 1.0e-3);

    // Released: 60 ms of release plus the 72-sample delay, then silence.
    out = rig.render (48000, 512, { noteOff (0, 45) });
    EXPECT_GT (velkhorn::test::peakAbs (out.grindLeft(), 0, 2000), 1.0e-3) << "the release sounds";
    EXPECT_TRUE (engine.grindCleared);
    EXPECT_TRUE (voicesAtRest (engine));
    EXPECT_EQ (velkhorn::test::peakAbs (out.grindLeft(), 24000), 0.0);
    EXPECT_EQ (velkhorn::test::peakAbs (out.grindRight(), 24000), 0.0);

    // The voices' phases stand still while the path is silent.
    const double phase = engine.voices[3].phase;
    rig.render (4800, 512);
    EXPECT_EQ (engine.voices[3].phase, phase);
}

TEST (GrindSilence, ANoteDuringTheReleaseKeepsTheFilterHistory)
{
    ProcessorRig rig (48000.0);
    rig.set ("ampRelease", 500.0f);
    auto& engine = rig.processor->getEngine();
    rig.render (9600, 512, { noteOn (0, 40), noteOff (4800, 40) });
    velkhorn::engine::storeGrindVoiceState (engine);
    const double before = engine.voices[0].oversampler.filter.section1.state1;
    ASSERT_NE (before, 0.0);
    rig.render (1, 1, { noteOn (0, 43) });
    EXPECT_FALSE (engine.grindCleared);
    EXPECT_FALSE (voicesAtRest (engine));
}

struct RateCase
{
    const char* name;
    double rate;
};

class GrindAlignment : public ::testing::TestWithParam<RateCase> {};

// A note at sample 100: the grind stem's onset is the oversampling chain's
// 72-sample delay later, where the delayed amp envelope opens too.
TEST_P (GrindAlignment, GrindStemStartsSeventyTwoSamplesAfterTheNote)
{
    ProcessorRig rig (GetParam().rate);
    rig.set ("ampAttack", 0.0f);
    rig.set ("subLevel", -60.0f);
    auto out = rig.render (2048, 512, { noteOn (100, 57) });
    EXPECT_EQ (velkhorn::test::peakAbs (out.grindLeft(), 0, 100 + 72 - 30), 0.0);
    const auto onset = velkhorn::test::firstAbove (out.grindLeft(), 1.0e-3);
    EXPECT_GE (onset, 100 + 72 - 30);
    EXPECT_LE (onset, 100 + 72 + 8);
}

INSTANTIATE_TEST_SUITE_P (Rates, GrindAlignment, ::testing::Values (RateCase { "at44k", 44100.0 }, RateCase { "at48k", 48000.0 },
                                                                   RateCase { "at96k", 96000.0 }), velkhorn::test::caseName);
} // namespace
