// The post chain on a prepared engine, fed with test tones in place of the
// grind voices: the cleanup high-pass in its two modes, the tracked notch at
// the fundamental, how the cleanup frequency glides or jumps, the silent
// chain, and recovery from a runaway value.
#include "processor/engine/EngineStages.h"
#include "processor/engine/SynthEngine.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

using namespace velkhorn::engine;

namespace
{
// Sample counts below are read against this rate: 960 samples are 20 ms and 4800 are 100 ms.
constexpr double rate = 48000.0;

/** A prepared engine whose post chain sees a sounding note at f0, with no
    tilt, unity output gain and the ceiling off, so the grind stem is the
    cleaned, chorused and widened grind pair itself. */
std::unique_ptr<SynthEngine> soundingEngine (double f0, bool track, double fixedHz = 80.0)
{
    auto e = std::make_unique<SynthEngine>();
    e->cleanupTrack = track;
    e->cleanupHz = fixedHz;
    e->prepare (rate);
    // The usual note scale, 69 at 440 Hz with 12 steps to the octave: 55 Hz is three octaves down,
    // so the note is 33. Current and target are set alike so that no pitch glide is left to run.
    e->currentNote = e->targetNote = 69.0 + 12.0 * std::log2 (f0 / 440.0);
    e->fundamentalHz = f0;
    // Written after prepare() so that nothing it initialises can replace them. Both at 1 mean a
    // sounding note; the tests of silence pull them to 0.
    e->delayedAmpEnvelope = 1.0;
    e->delayedSubEnvelope = 1.0;
    e->outputGain = 1.0;
    e->softClipOn = false;
    e->tiltGrindDbPerOct = 0.0;
    e->tiltSubDbPerOct = 0.0;
    return e;
}

/** Gain in dB of the grind path for a small tone at hz (after settling). */
double grindGainDb (SynthEngine& e, double hz)
{
    const double amplitude = 0.01; // small: the level-dependent damping stays out of it
    double sumIn = 0.0, sumOut = 0.0;
    // Half a second to let the filters settle, then one full second measured. Tones at whole Hz
    // complete whole cycles in that second, so the sums do not depend on where a cycle was cut.
    const int settle = 24000, measure = 48000;
    for (int i = 0; i < settle + measure; ++i)
    {
        const double x = amplitude * std::sin (2.0 * std::numbers::pi * hz * i / rate);
        const auto out = renderPostChain (e, { x, x }, 0.0, 0.0);
        if (i >= settle)
        {
            sumIn += x * x;
            sumOut += out.grindLeft * out.grindLeft;
        }
    }
    // A ratio of energies, hence 10 rather than 20; the tone's amplitude cancels out.
    return 10.0 * std::log10 (sumOut / sumIn);
}

// f0 is the pitch the engine believes is playing and toneHz the tone sent through the filters, so
// the two may differ. In the fixed cases f0 does not enter the expected gain, and the corner is
// the 80 Hz default of soundingEngine.
struct CleanupCase
{
    const char* name;
    bool track;
    double f0;
    double toneHz;
    double expectedDb;
    double toleranceDb;
};

class CleanupResponse : public ::testing::TestWithParam<CleanupCase> {};

// Each case builds its own engine, so no filter state carries over from one tone to the next.
TEST_P (CleanupResponse, GainAtTone)
{
    const auto& c = GetParam();
    auto e = soundingEngine (c.f0, c.track);
    EXPECT_NEAR (grindGainDb (*e, c.toneHz), c.expectedDb, c.toleranceDb);
}

// Second-order Butterworth high-pass: |H| = r^2 / sqrt(1 + r^4), r = f / fc.
double butterworthDb (double f, double fc)
{
    // r2 is already the square of the ratio, so r2 * r2 is r^4. An octave above the corner r2 is
    // 4, which gives 4 / sqrt(17), about -0.26 dB; an octave below it is 0.25, about -12.3 dB.
    const double r2 = (f / fc) * (f / fc);
    return 20.0 * std::log10 (r2 / std::sqrt (1.0 + r2 * r2));
}

// Notch of damping 0.5: |H| = |1 - w^2| / sqrt((1 - w^2)^2 + 0.25 w^2), w = f / fc.
double notchDb (double f, double fc)
{
    // At the second harmonic w is 2 and a is -3, giving 3 / sqrt(10), about -0.46 dB. At w = 1 the
    // result is minus infinity, so the table gives the fundamental a plain range instead of
    // calling this.
    const double w = f / fc, a = 1.0 - w * w;
    return 20.0 * std::log10 (std::abs (a) / std::sqrt (a * a + 0.25 * w * w));
}

// The corner keeps a fixed ratio to the fundamental, so the 220 Hz case repeats the factor and
// lands near 196 Hz.
const double trackedCorner = 55.0 * 0.8908987181403393; // 49.0 Hz

// The high-pass and the notch work in series, so their decibels add: 110 Hz over a 55 Hz note
// expects about -0.17 - 0.46 = -0.63 dB.
INSTANTIATE_TEST_SUITE_P (Table, CleanupResponse, ::testing::Values (
    CleanupCase { "fixedAtCorner", false, 55.0, 80.0, -3.0103, 0.05 },
    CleanupCase { "fixedOctaveAbove", false, 55.0, 160.0, butterworthDb (160.0, 80.0), 0.05 },
    CleanupCase { "fixedOctaveBelow", false, 55.0, 40.0, butterworthDb (40.0, 80.0), 0.1 },
    CleanupCase { "fixedFarAbove", false, 55.0, 2000.0, 0.0, 0.02 },
    CleanupCase { "trackedFundamentalIsNotched", true, 55.0, 55.0, -75.0, 25.0 }, // at least 50 dB down
    CleanupCase { "trackedSecondHarmonic", true, 55.0, 110.0,
                  butterworthDb (110.0, trackedCorner) + notchDb (110.0, 55.0), 0.05 },
    CleanupCase { "trackedThirdHarmonic", true, 55.0, 165.0,
                  butterworthDb (165.0, trackedCorner) + notchDb (165.0, 55.0), 0.05 },
    CleanupCase { "trackedFollowsAHighNote", true, 220.0, 440.0,
                  butterworthDb (440.0, 220.0 * 0.8908987181403393) + notchDb (440.0, 220.0), 0.05 }), velkhorn::test::caseName);

TEST (Cleanup, TrackedFrequenciesSitAtAndBelowTheFundamental)
{
    auto e = soundingEngine (55.0, true);
    // The input is silent, yet the frequencies still settle: they follow the pitch and the
    // envelopes, not the audio.
    for (int i = 0; i < 9600; ++i)
        renderPostChain (*e, {}, 0.0, 0.0);
    EXPECT_NEAR (e->cleanupCutoff, 49.0, 0.01);
    EXPECT_NEAR (e->cleanupSmoother.current, 55.0, 1e-9);
    // Section 2 is the notch and section 0 belongs to the high-pass. The coefficient is the
    // tangent form that makes a digital section hit its frequency exactly.
    const double notchG = std::tan (std::numbers::pi * 55.0 / rate);
    EXPECT_DOUBLE_EQ (e->cleanupSections[2].coefficient, notchG);
    EXPECT_DOUBLE_EQ (e->cleanupSections[2].damping, 0.5);
    EXPECT_DOUBLE_EQ (e->cleanupSections[0].damping, std::sqrt (2.0));
}

TEST (Cleanup, GlidesWithinTwentyMillisecondsWhileSounding)
{
    auto e = soundingEngine (55.0, true);
    for (int i = 0; i < 4800; ++i)
        renderPostChain (*e, {}, 0.0, 0.0);
    // Only the fundamental moves; the envelopes stay at 1, which is what makes the smoother glide
    // rather than jump.
    e->fundamentalHz = 110.0;
    for (int i = 0; i < 960; ++i)
        renderPostChain (*e, {}, 0.0, 0.0);
    // 90 % of the way from 55 to 110 after 20 ms.
    EXPECT_NEAR (e->cleanupSmoother.current, 55.0 + 0.9 * 55.0, 0.3);
}

TEST (Cleanup, JumpsWhenThePreviousNoteHasDied)
{
    auto e = soundingEngine (55.0, true);
    for (int i = 0; i < 4800; ++i)
        renderPostChain (*e, {}, 0.0, 0.0);
    e->delayedAmpEnvelope = 0.0;
    e->delayedSubEnvelope = 0.0;
    e->fundamentalHz = 110.0;
    // One sample is enough, and the comparison is exact, because a jump leaves no remainder as a
    // glide would.
    renderPostChain (*e, {}, 0.0, 0.0);
    EXPECT_EQ (e->cleanupSmoother.current, 110.0);
}

TEST (Cleanup, FixedModeIgnoresThePitchAndLeavesTheNotchAlone)
{
    auto e = soundingEngine (55.0, false, 120.0);
    // A copy, so the later comparison is with the section as it was before the run.
    const auto notchBefore = e->cleanupSections[2];
    for (int i = 0; i < 48000; ++i)
        renderPostChain (*e, { 0.1, 0.1 }, 0.0, 0.0);
    EXPECT_NEAR (e->cleanupCutoff, 120.0, 1e-6);
    EXPECT_EQ (e->cleanupSections[2].coefficient, notchBefore.coefficient);
    // After a second of non-zero input a section that had been run would hold some state, so zero
    // shows that the notch was skipped.
    EXPECT_EQ (e->cleanupSections[2].state1, 0.0);
}

TEST (Cleanup, FrequenciesStayInsideTheRate)
{
    // 40 kHz lies above half the rate, where the tangent in the coefficient no longer makes sense.
    // The limit is 0.45 * 48000 = 21600 Hz; at the other end a 2 Hz note would put the corner
    // below 2 Hz, and 10 Hz is the floor.
    auto e = soundingEngine (40000.0, true);
    renderPostChain (*e, { 0.5, 0.5 }, 0.0, 0.0);
    EXPECT_LE (e->cleanupSmoother.current, 0.45 * rate);
    EXPECT_LE (e->cleanupCutoff, 0.45 * rate);
    auto low = soundingEngine (2.0, true);
    renderPostChain (*low, { 0.5, 0.5 }, 0.0, 0.0);
    EXPECT_GE (low->cleanupCutoff, 10.0);
}

//==============================================================================
TEST (SilentChain, ClearsOnceAndKeepsTheChorusTurning)
{
    auto e = soundingEngine (55.0, false);
    e->chorusOn = true;
    e->chorusMix = 0.5;
    e->chorusRateHz = 1.0;
    e->haasDelayMs = 5.0;
    for (int i = 0; i < 1000; ++i)
        renderPostChain (*e, { 0.3 * std::sin (i * 0.05), 0.2 }, 0.0, 0.0);
    // Makes sure there is something to clear; without it the zero checks below could pass on a
    // chain that never ran.
    ASSERT_NE (e->cleanupSections[0].state1, 0.0);

    // Only the grind envelope falls. The sub envelope stays at 1 for the last checks of this test.
    e->delayedAmpEnvelope = 0.0;
    const double phaseBefore = e->chorusPhase;
    const auto out = renderPostChain (*e, { 0.3, 0.3 }, 0.0, 0.0);
    EXPECT_EQ (out.grindLeft, 0.0);
    EXPECT_EQ (out.grindRight, 0.0);
    EXPECT_TRUE (e->postCleared);
    EXPECT_EQ (e->cleanupSections[0].state1, 0.0);
    EXPECT_EQ (e->chorusIndexLeft, 0);
    EXPECT_EQ (e->haasIndex, 0);
    for (double v : e->chorusLineLeft)
        ASSERT_EQ (v, 0.0);
    // Clearing must not restart the sweep: the phase still moves on by one sample at 1 Hz, 1/48000
    // of a cycle.
    EXPECT_NEAR (e->chorusPhase, phaseBefore + 1.0 / rate, 1e-12);

    // The sub still sounds through the silent grind chain.
    const auto withSub = renderPostChain (*e, {}, 0.0, 0.4);
    EXPECT_NEAR (withSub.sub, 0.4, 1e-12);
    EXPECT_NEAR (withSub.mainLeft, 0.4, 1e-12);
}

TEST (SilentChain, TiltJumpsToThePitchDuringSilence)
{
    auto e = soundingEngine (55.0, false);
    e->delayedAmpEnvelope = 0.0;
    e->delayedSubEnvelope = 0.0;
    e->currentNote = e->targetNote = 80.0;
    renderPostChain (*e, {}, 0.0, 0.0);
    EXPECT_EQ (e->tiltNote.current, 80.0);

    // While sounding it glides instead.
    e->delayedSubEnvelope = 1.0;
    e->currentNote = e->targetNote = 40.0;
    renderPostChain (*e, {}, 0.0, 0.0);
    // One gliding sample from 80 towards 40 may cover less than one note; a jump would read 40.
    EXPECT_GT (e->tiltNote.current, 79.0);
}

TEST (Knock, BurstIsAddedToTheSubBeforeItsTiltAndEnvelope)
{
    auto e = soundingEngine (55.0, false);
    e->currentNote = e->targetNote = 57.0; // an octave above the pivot 45
    e->tiltSubDbPerOct = -6.0;
    // Snapped so that the tilt applies in full at the first sample instead of gliding in.
    e->tiltNote.snapTo (57.0);
    e->delayedSubEnvelope = 0.5;
    const auto out = renderPostChain (*e, {}, 0.2, 0.3);
    // One octave at -6 dB is a gain of about 0.501, so the result is near 0.5 * 0.501 * 0.5 =
    // 0.125. A burst added after the tilt or the envelope would come out larger.
    EXPECT_NEAR (out.sub, (0.3 + 0.2) * std::pow (2.0, -6.0 / 6.020599913279624) * 0.5, 1e-12);
}

TEST (Runaway, ABadValueNeverReachesTheOutputAndTheChainRecovers)
{
    auto e = soundingEngine (55.0, false);
    e->softClipOn = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only the left input is bad, but all five outputs must be zero, the right side and the sub
    // included.
    const auto bad = renderPostChain (*e, { nan, 0.1 }, 0.0, 0.0);
    for (double v : { bad.mainLeft, bad.mainRight, bad.grindLeft, bad.grindRight, bad.sub })
        EXPECT_EQ (v, 0.0);

    // A finite but enormous value counts as a runaway too, so a test for NaN alone would not do.
    const auto huge = renderPostChain (*e, { 0.1, 0.1 }, 0.0, 1.0e300);
    EXPECT_EQ (huge.mainLeft, 0.0);

    double last = 0.0;
    // 100 ms of ordinary tone shows that no NaN stayed behind in filter state or delay lines, and
    // the non-zero check rules out a chain that stays muted.
    for (int i = 0; i < 4800; ++i)
        last = renderPostChain (*e, { 0.5 * std::sin (i * 0.1), 0.5 * std::sin (i * 0.1) }, 0.0, 0.0).grindLeft;
    EXPECT_TRUE (std::isfinite (last));
    EXPECT_NE (last, 0.0);
}
} // namespace
