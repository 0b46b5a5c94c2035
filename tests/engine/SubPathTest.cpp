// The sub oscillator and the knock, driven stage by stage on a prepared engine.
#include "processor/engine/blocks/EngineFormulas.h"
#include "processor/engine/EngineStages.h"
#include "processor/engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <numbers>

using namespace velkhorn::engine;

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<SynthEngine> preparedEngine()
{
    auto engine = std::make_unique<SynthEngine>();
    engine->prepare (rate);
    return engine;
}

/** A note at a fixed pitch with the sub envelope sounding. */
void holdNote (SynthEngine& e, double note)
{
    e.targetNote = e.currentNote = note;
    e.subEnvelope.attackMs = 0.0;
    e.subEnvelope.sustain = 1.0;
    e.subEnvelope.startAttack();
}

/** The knock amount as the processor sets it, through a sample's smoothed values (from which
    the engine derives the knock's decays), then a note start, which starts the knock. */
void setKnock (SynthEngine& e, double amount)
{
    SmoothedValues values {};
    values[smoothKnock] = amount;
    e.renderSample (values);
    e.noteOn ((int) e.currentNote, 100);
    renderPitch (e);
}

/** The knock's values over the first 100 ms of a held A2 with the given amount. */
std::vector<double> knockBurst (SynthEngine& e, double amount)
{
    holdNote (e, 45.0);
    renderPitch (e);
    setKnock (e, amount);
    std::vector<double> value;
    for (int i = 0; i < 4800; ++i)
        value.push_back (renderKnock (e));
    return value;
}

/** Samples from the burst's top until it has fallen to a tenth of it. */
int samplesFromTopToATenth (const std::vector<double>& burst)
{
    const auto top = std::max_element (burst.begin(), burst.end());
    const auto tenth = std::find_if (top, burst.end(), [peak = *top] (double v) { return v <= 0.1 * peak; });
    return (int) (tenth - top);
}

TEST (SubOscillator, SineAtUnityLevelPeaksAtOne)
{
    auto e = preparedEngine();
    holdNote (*e, 45.0);
    applySubSmoothing (*e, 0.0);
    e->subGain = 1.0;

    double peak = 0.0;
    for (int i = 0; i < 4800; ++i)
    {
        renderPitch (*e);
        peak = std::max (peak, std::abs (renderSubOscillator (*e)));
    }
    // The normalisation 1 / tanh(g) lands an input of 1 on 1; the antialiased
    // mean around the crest sits just below it.
    EXPECT_NEAR (peak, 1.0, 1e-4);
    EXPECT_LE (peak, 1.0 + 1e-12);
}

TEST (SubOscillator, OctaveDownStaysLockedToTheMainPhase)
{
    auto e = preparedEngine();
    holdNote (*e, 45.0); // 110 Hz
    e->subDivider = 2;
    applySubSmoothing (*e, 0.5);
    e->subGain = 1.0;

    LogCoshSaturator reference;
    reference.setGain (0.2 + 1.3 * 0.5);

    int evenCycles = 0, oddCycles = 0;
    for (int i = 0; i < 9600; ++i)
    {
        renderPitch (*e);
        const bool odd = (e->mainCycles % 2) != 0;
        (odd ? oddCycles : evenCycles)++;
        const double subPhase = odd ? 0.5 + 0.5 * e->mainPhase : 0.5 * e->mainPhase;
        const double expected = reference.process (std::sin (2.0 * std::numbers::pi * subPhase));
        // The engine's quick sine rounds differently from the C library's, and the saturator's
        // difference quotient magnifies that unit in the last place by 1 / step near the crest;
        // a sub off its lock would be wrong by far more.
        ASSERT_NEAR (renderSubOscillator (*e), expected, 1e-10) << i;
    }
    EXPECT_GT (evenCycles, 1000);
    EXPECT_GT (oddCycles, 1000);
}

// The quick sine of the shipped sub: a few units of full scale from the C library's over the
// cycle the sub's phase stays in, phases below 0 and beyond 1 too (where 2 pi phase itself
// rounds by more), and exact at the quarter cycles.
TEST (SubOscillator, QuickSineFollowsTheLibrarySine)
{
    const auto apart = [] (double phase)
    { return std::abs (formulas::sineOfCycle<ScalarMaths> (phase) - std::sin (2.0 * std::numbers::pi * phase)); };
    double worstInside = 0.0, worstOutside = 0.0;
    for (double phase = 0.0; phase < 1.0; phase += 0.0000173)
        worstInside = std::max (worstInside, apart (phase));
    for (double phase = -2.0; phase <= 3.0; phase += 0.000173)
        worstOutside = std::max (worstOutside, apart (phase));
    EXPECT_LT (worstInside, 1.0e-15);
    EXPECT_LT (worstOutside, 1.0e-14);
    EXPECT_EQ (formulas::sineOfCycle<ScalarMaths> (0.0), 0.0);
    EXPECT_EQ (formulas::sineOfCycle<ScalarMaths> (0.25), 1.0);
    EXPECT_EQ (formulas::sineOfCycle<ScalarMaths> (0.75), -1.0);
}

TEST (SubOscillator, SilentSubClearsItsSaturatorOnce)
{
    auto e = preparedEngine();
    holdNote (*e, 45.0);
    for (int i = 0; i < 100; ++i)
    {
        renderPitch (*e);
        renderSubOscillator (*e);
    }
    ASSERT_NE (e->subSaturator.previousInput, 0.0);

    e->subEnvelope.clear();
    e->delayedSubEnvelope = 0.0;
    renderPitch (*e);
    EXPECT_EQ (renderSubOscillator (*e), 0.0);
    EXPECT_TRUE (e->subCleared);
    EXPECT_EQ (e->subSaturator.previousInput, 0.0);
    EXPECT_EQ (e->subSaturator.previousAntiderivative, 0.0);

    // The delayed envelope still sounding keeps the oscillator running.
    e->delayedSubEnvelope = 0.3;
    renderPitch (*e);
    EXPECT_NE (renderSubOscillator (*e), 0.0);
    EXPECT_FALSE (e->subCleared);
}

TEST (SubSaturation, DriveMapsToGainAndKeepsUnityAtOne)
{
    auto e = preparedEngine();
    const std::pair<double, double> table[] { { 0.0, 0.2 }, { 0.5, 0.85 }, { 1.0, 1.5 }, { 1.7, 1.5 }, { -0.3, 0.2 } };
    for (const auto& [drive, gain] : table)
    {
        applySubSmoothing (*e, drive);
        EXPECT_DOUBLE_EQ (e->subSaturator.gain, gain) << drive;
        e->subSaturator.clear();
        e->subSaturator.process (1.0);
        EXPECT_NEAR (e->subSaturator.process (1.0), 1.0, 1e-12) << drive;
    }
}

//==============================================================================
TEST (Knock, PitchStartsAnOctaveUpAndFallsToATenthIn30Ms)
{
    auto e = preparedEngine();
    holdNote (*e, 45.0);
    renderPitch (*e);
    setKnock (*e, 1.0);

    const double subHz = e->fundamentalHz;
    std::vector<double> ratio;
    for (int i = 0; i < 2400; ++i)
    {
        const double before = e->knockPhase;
        renderKnock (*e);
        double step = e->knockPhase - before;
        if (step < 0.0)
            step += 1.0;
        ratio.push_back (1.0 + step * rate / subHz);
    }
    EXPECT_NEAR (std::log2 (ratio[0]), 1.0, 1e-9);
    // 30 ms in: a tenth of the octave left.
    EXPECT_NEAR (std::log2 (ratio[1440]), 0.1, 0.001);
    for (size_t i = 1; i < ratio.size(); ++i)
        ASSERT_LE (ratio[i], ratio[i - 1]);
}

TEST (Knock, BurstRisesInAMillisecondAndDecaysInTwenty)
{
    auto e = preparedEngine();
    const auto value = knockBurst (*e, 1.0);

    EXPECT_NEAR (value[47], 0.9, 0.01);        // 90 % after 1 ms
    int top = 0;
    while (value[(size_t) top] < 1.0)
        ++top;
    EXPECT_NEAR (top, 144, 2);                 // above 0.999 (then exactly 1) after about 3 ms
    EXPECT_NEAR (value[(size_t) top + 960], 0.1, 0.002); // a tenth 20 ms later

    // Over after a while: exactly 0.
    for (int i = 0; i < 48000; ++i)
        renderKnock (*e);
    EXPECT_EQ (renderKnock (*e), 0.0);
    EXPECT_EQ (e->knockPitchEnvelope, 0.0);
}

TEST (Knock, SmallAmountIsShorterAndScaled)
{
    const auto value = knockBurst (*preparedEngine(), 0.25);
    EXPECT_NEAR (*std::max_element (value.begin(), value.end()), 0.25, 1e-12);

    // Shorter: a quarter of the knock falls to a tenth in 0.25 x 17 + 3 = 7.25 ms, the
    // whole knock in 20.
    EXPECT_NEAR (samplesFromTopToATenth (value), 0.00725 * rate, 3.0);
    EXPECT_NEAR (samplesFromTopToATenth (knockBurst (*preparedEngine(), 1.0)), 0.020 * rate, 3.0);
}

TEST (Knock, ZeroAmountLeavesThePhaseAlone)
{
    auto e = preparedEngine();
    holdNote (*e, 45.0);
    renderPitch (*e);
    setKnock (*e, 0.0);
    e->knockPhase = 0.3;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (renderKnock (*e), 0.0);
    EXPECT_EQ (e->knockPhase, 0.3);
}

TEST (Knock, ShiftsTheSubPhase)
{
    auto e = preparedEngine();
    holdNote (*e, 45.0);
    applySubSmoothing (*e, 0.0);
    e->subGain = 1.0;
    renderPitch (*e);
    e->knockPhase = 0.25;

    LogCoshSaturator reference;
    reference.setGain (0.2);
    reference.process (0.0);
    const double expected = reference.process (std::sin (2.0 * std::numbers::pi * (0.25 + e->mainPhase)));
    e->subSaturator.clear();
    e->subSaturator.process (0.0);
    EXPECT_DOUBLE_EQ (renderSubOscillator (*e), expected);
}
} // namespace
