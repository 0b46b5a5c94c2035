#include "SharedBank.h"
#include "processor/engine/grind/GrindLanes.h"
#include "processor/engine/grind/GrindVoices.h"

#include "support/SignalAnalysis.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

using namespace velkhorn::engine;

namespace
{
using velkhorn::test::sharedBank;

/** The drop envelope's decay per sample: a tenth in `timeMs`. */
double dropCoefficient (double timeMs, double rate)
{
    return std::exp (-std::numbers::ln10 / (timeMs * 0.001 * rate));
}

/** Seven prepared voices and a reader, rendered the way the engine drives
    them (on the shipped kernels): a main phase along f0 for voice 0, the
    note-start phases for the others. Voice settings default to a clean chain
    (open filter at the drive's 0 dB, no resonance, shaper mixed out). */
struct UnisonRig
{
    double rate;
    UnisonVoices voices {};
    GrindLanes lanes {};
    WavetableReader reader {};
    double mainPhase = 0.0;
    double gain = 1.0;
    int count = 1;

    UnisonRig (double sampleRate, int voiceCount, double detuneCents, double spread)
        : rate (sampleRate), count (voiceCount)
    {
        for (auto& v : voices)
            v.prepare (rate);
        prepareGrindLanes (lanes, voices, rate, shippedEngineKernels());
        reader.bank = &sharedBank();
        reader.sampleRate = rate;
        setLaneFilterDrive (lanes, 0.15);
        setLaneFilterResonance (lanes, 0.0);
        setLaneShaperCurve (lanes, ShaperCurve::tanh);
        setLaneShaperMix (lanes, 0.0);
        gain = layoutUnison (voices, count, detuneCents, spread);
        for (int k = 1; k < maxUnisonVoices; ++k)
            voices[(std::size_t) k].phase = count > 1 ? unisonStartPhases[(std::size_t) (k - 1)] : 0.0;
    }

    GrindPair next (double f0, double cutoffHz, double dropRatio = 1.0)
    {
        mainPhase += f0 / rate;
        mainPhase -= std::floor (mainPhase);
        auto pair = renderGrindLanes (lanes, voices, count, reader, mainPhase, f0, dropRatio, cutoffHz);
        pair.left *= gain;
        pair.right *= gain;
        return pair;
    }
};

struct LayoutCase
{
    const char* name;
    int count;
    std::array<double, 7> offsets; // of the sounding voices; the rest unused
};

class UnisonLayout : public ::testing::TestWithParam<LayoutCase> {};

// Offsets read back from the ratios (2^(d o / 1200)) and the pans from the
// gains (sqrt((1 +- p) / 2)) at detune 20 cents and spread 0.5.
TEST_P (UnisonLayout, PlacesTheVoicesSymmetricallyWithTheOddOneOutLeft)
{
    const auto& c = GetParam();
    UnisonVoices voices {};
    const double gain = layoutUnison (voices, c.count, 20.0, 0.5);
    EXPECT_NEAR (gain, 1.0 / std::sqrt ((double) std::clamp (c.count, 1, 7)), 1.0e-15);
    for (int k = 0; k < std::clamp (c.count, 1, 7); ++k)
    {
        const auto& v = voices[(std::size_t) k];
        const double offset = std::log2 (v.detuneRatio) * 1200.0 / 20.0;
        EXPECT_NEAR (offset, c.offsets[(std::size_t) k], 1.0e-12) << "voice " << k;
        const double pan = v.gainRight * v.gainRight - v.gainLeft * v.gainLeft;
        EXPECT_NEAR (pan, 0.5 * c.offsets[(std::size_t) k], 1.0e-12) << "voice " << k;
        EXPECT_NEAR (v.gainLeft * v.gainLeft + v.gainRight * v.gainRight, 1.0, 1.0e-12) << "equal power";
    }
}

INSTANTIATE_TEST_SUITE_P (Table, UnisonLayout, ::testing::Values (
    LayoutCase { "one", 1, { 0 } },
    LayoutCase { "two", 2, { 0, -1 } },
    LayoutCase { "three", 3, { 0, -1, 1 } },
    LayoutCase { "four", 4, { 0, -0.5, 0.5, -1 } },
    LayoutCase { "five", 5, { 0, -0.5, 0.5, -1, 1 } },
    LayoutCase { "six", 6, { 0, -1.0 / 3, 1.0 / 3, -2.0 / 3, 2.0 / 3, -1 } },
    LayoutCase { "seven", 7, { 0, -1.0 / 3, 1.0 / 3, -2.0 / 3, 2.0 / 3, -1, 1 } },
    LayoutCase { "zeroActsAsOne", 0, { 0 } },
    LayoutCase { "nineActsAsSeven", 9, { 0, -1.0 / 3, 1.0 / 3, -2.0 / 3, 2.0 / 3, -1, 1 } }), velkhorn::test::caseName);

TEST (UnisonLayout, ThreeVoicesAtTwelveCentsAndSpreadSixTenths)
{
    UnisonVoices voices {};
    EXPECT_NEAR (layoutUnison (voices, 3, 12.0, 0.6), 0.5774, 1.0e-4);
    EXPECT_NEAR (voices[1].detuneRatio, std::pow (2.0, -12.0 / 1200.0), 1.0e-15);
    EXPECT_NEAR (voices[2].detuneRatio, std::pow (2.0, 12.0 / 1200.0), 1.0e-15);
    EXPECT_NEAR (voices[1].gainLeft, std::sqrt (0.8), 1.0e-15);
    EXPECT_NEAR (voices[0].gainLeft, std::sqrt (0.5), 1.0e-15);
    layoutUnison (voices, 3, 0.0, 0.0);
    for (const auto& v : voices)
    {
        EXPECT_EQ (v.detuneRatio, 1.0);
        EXPECT_EQ (v.gainLeft, v.gainRight);
    }
}

/** Power of each channel within +-bandHz of hz. */
std::pair<double, double> powerNear (const std::vector<double>& left, const std::vector<double>& right,
                                     double rate, double hz, double bandHz)
{
    const auto pl = velkhorn::test::windowedPowerSpectrum (left);
    const auto pr = velkhorn::test::windowedPowerSpectrum (right);
    const double binHz = rate / (double) left.size();
    double l = 0.0, r = 0.0;
    for (auto k = (std::size_t) ((hz - bandHz) / binHz); k <= (std::size_t) ((hz + bandHz) / binHz); ++k)
        l += pl[k], r += pr[k];
    return { l, r };
}

// Three voices, 50 cents apart at a spread of 0.6: the fourth harmonic of a
// 220 Hz note splits into three equal partials at 880 x 2^(-50/1200), 880 and
// 880 x 2^(50/1200) Hz, the low one four times stronger on the left than the
// right ((1 + 0.6) / (1 - 0.6)), the high one mirrored, and nothing between.
TEST (UnisonSpectrum, ShowsTheDetunedPartialsPannedBySlot)
{
    constexpr double rate = 48000.0;
    UnisonRig rig (rate, 3, 50.0, 0.6);
    constexpr int n = 1 << 17;
    std::vector<double> left ((std::size_t) n), right ((std::size_t) n);
    for (int i = 0; i < 2000; ++i)
        rig.next (220.0, 21600.0);
    for (int i = 0; i < n; ++i)
    {
        const auto pair = rig.next (220.0, 21600.0);
        left[(std::size_t) i] = pair.left;
        right[(std::size_t) i] = pair.right;
    }

    const double cents = std::pow (2.0, 50.0 / 1200.0);
    const auto low = powerNear (left, right, rate, 880.0 / cents, 4.0);
    const auto mid = powerNear (left, right, rate, 880.0, 4.0);
    const auto high = powerNear (left, right, rate, 880.0 * cents, 4.0);
    const auto between = powerNear (left, right, rate, 880.0 * std::pow (2.0, 25.0 / 1200.0), 4.0);

    using velkhorn::test::decibels;
    const double midTotal = mid.first + mid.second;
    EXPECT_NEAR (decibels ((low.first + low.second) / midTotal), 0.0, 0.3);
    EXPECT_NEAR (decibels ((high.first + high.second) / midTotal), 0.0, 0.3);
    EXPECT_NEAR (decibels (low.first / low.second), decibels (4.0), 0.1);
    EXPECT_NEAR (decibels (high.second / high.first), decibels (4.0), 0.1);
    EXPECT_NEAR (decibels (mid.first / mid.second), 0.0, 0.1);
    EXPECT_LT (decibels ((between.first + between.second) / midTotal), -80.0);
}

// With the common gain 1 / sqrt(N) and equal-power pans, voices that beat
// against each other add up in power: the level over a long stretch stays
// within 1 dB of the single voice's as N goes from 1 to 7.
TEST (UnisonLevel, StaysSteadyAsVoicesAreAdded)
{
    constexpr double rate = 48000.0;
    const auto levelFor = [rate] (int count)
    {
        UnisonRig rig (rate, count, 12.0, 0.6);
        setLaneFilterResonance (rig.lanes, 0.2);
        setLaneShaperMix (rig.lanes, 1.0);
        setLaneShaperDriveDecibels (rig.lanes, 12.0);
        double power = 0.0;
        const int length = (int) (4.0 * rate);
        for (int i = 0; i < length; ++i)
        {
            const auto pair = rig.next (110.0, 440.0);
            power += pair.left * pair.left + pair.right * pair.right;
        }
        return power / length;
    };
    const double single = levelFor (1);
    for (int count = 2; count <= 7; ++count)
        EXPECT_NEAR (velkhorn::test::decibels (levelFor (count) / single), 0.0, 1.0) << count << " voices";
}

// A drop of two octaves decaying over 200 ms on seven voices 50 cents apart:
// every voice's share of the drop phase wraps several times. Each voice's
// output, taken alone, must move by no more per sample than the triangle
// frame's steepest slope allows at the fastest phase rate of the moment. A
// phase that jumped on a wrap (by the detune's fraction of a cycle) shows as a
// step two to six times above that bound.
TEST (GrindDrop, KeepsEveryDetunedVoiceContinuous)
{
    constexpr double rate = 48000.0;
    constexpr double f0 = 55.0;
    constexpr double depth = 24.0;

    // Steepest slope per unit phase of the triangle frame over all its levels.
    double slope = 0.0;
    for (int level = 0; level < WavetableBank::levelCount; ++level)
    {
        const float* cycle = sharedBank().cycle (level, 3);
        for (int i = 0; i < WavetableBank::cycleLength; ++i)
            slope = std::max (slope, std::abs ((double) cycle[(i + 1) & 2047] - (double) cycle[i]) * 2048.0);
    }

    for (int alone = 0; alone < maxUnisonVoices; ++alone)
    {
        UnisonRig rig (rate, 7, 50.0, 1.0);
        rig.reader.position = 1.0;
        rig.gain = 1.0;
        for (int k = 0; k < maxUnisonVoices; ++k)
        {
            rig.voices[(std::size_t) k].gainLeft = k == alone ? 1.0 : 0.0;
            rig.voices[(std::size_t) k].gainRight = 0.0;
        }
        const double ratio = rig.voices[(std::size_t) alone].detuneRatio;

        double envelope = 1.0, dropPhase = 0.0;
        const double coefficient = dropCoefficient (200.0, rate);
        double previous = 0.0, worstShare = 0.0;
        int wraps = 0;
        double lastShare = 0.0;
        std::vector<double> ratios;
        for (int i = 0; i < (int) (0.5 * rate); ++i)
        {
            const double dropRatio = advanceGrindDrop (rig.voices, envelope, dropPhase, depth, coefficient, f0, rate);
            ratios.push_back (dropRatio);
            const double share = rig.voices[(std::size_t) alone].dropPhase;
            wraps += share < lastShare ? 1 : 0;
            lastShare = share;
            const double y = rig.next (f0, 21600.0, dropRatio).left;
            if (i > 200) // past the chain's start-up from silence
            {
                // The phase rate that can reach this output: the fastest of the
                // last 150 samples (the chain delays by 72), and the chain's
                // overshoot allowed for (x 1.25).
                const double fastest = *std::max_element (ratios.end() - 150, ratios.end());
                const double bound = 1.25 * slope * f0 * ratio * fastest / rate;
                worstShare = std::max (worstShare, std::abs (y - previous) / bound);
            }
            previous = y;
        }
        EXPECT_GT (wraps, 5) << "voice " << alone;
        EXPECT_LT (worstShare, 1.0) << "voice " << alone << ": steepest step against its bound";
    }
}

struct DropCase
{
    const char* name;
    double depth;
    double timeMs;
    int samplesIn;
    double expectedSemitones;
};

class GrindDropPitch : public ::testing::TestWithParam<DropCase> {};

TEST_P (GrindDropPitch, FallsNinetyPercentInTheDropTime)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    UnisonVoices voices {};
    double envelope = 1.0, phase = 0.0;
    const double coefficient = dropCoefficient (c.timeMs, rate);
    double ratio = 1.0;
    for (int i = 0; i <= c.samplesIn; ++i)
        ratio = advanceGrindDrop (voices, envelope, phase, c.depth, coefficient, 110.0, rate);
    EXPECT_NEAR (12.0 * std::log2 (ratio), c.expectedSemitones, 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (Table, GrindDropPitch, ::testing::Values (
    DropCase { "octaveAtTheStart", 12.0, 20.0, 0, 12.0 },
    DropCase { "tenthAfterTheTime", 12.0, 20.0, 960, 1.2 },
    DropCase { "hundredthAfterTwice", 12.0, 20.0, 1920, 0.12 },
    DropCase { "noDepthNoDrop", 0.0, 20.0, 0, 0.0 }), velkhorn::test::caseName);

/** A change at sample 100 of a note held on the lanes (and, for some, back at sample 200). */
struct StepChangeCase
{
    const char* name;
    int countBefore;
    int countAfter;
    double f0After;
    double detuneAfter;
    double rateAfter;  // the voices and lanes prepared again at this rate (0: not)
    int countAtTwoHundred; // 0: stays
    bool lanesPreparedAgain = true; // with rateAfter: the lanes too, after the voices
};

class UnisonVoiceSteps : public ::testing::TestWithParam<StepChangeCase> {};

// Every detuned voice's record after each sample holds the frequency f0 x ratio, the increment
// frequency / rate and its phase moved on by that increment (wrapped into [0, 1)) to the bit, as
// if found anew at every sample: a held note's kept steps follow whatever moves under them.
TEST_P (UnisonVoiceSteps, FollowEveryChangeUnderAHeldNote)
{
    const auto& c = GetParam();
    UnisonRig rig (48000.0, c.countBefore, 25.0, 1.0);
    double f0 = 97.5;
    for (int i = 0; i < 300; ++i)
    {
        if (i == 100)
        {
            f0 = c.f0After;
            rig.count = c.countAfter;
            if (c.rateAfter > 0.0)
            {
                rig.rate = c.rateAfter;
                for (auto& v : rig.voices)
                    v.prepare (rig.rate);
                if (c.lanesPreparedAgain)
                    prepareGrindLanes (rig.lanes, rig.voices, rig.rate, shippedEngineKernels());
                rig.reader.sampleRate = rig.rate;
            }
            layoutUnison (rig.voices, c.countAfter, c.detuneAfter, 1.0);
        }
        if (i == 200 && c.countAtTwoHundred > 0)
        {
            rig.count = c.countAtTwoHundred;
            layoutUnison (rig.voices, rig.count, c.detuneAfter, 1.0);
        }
        std::array<double, maxUnisonVoices> before {};
        for (int k = 0; k < maxUnisonVoices; ++k)
            before[(std::size_t) k] = rig.voices[(std::size_t) k].phase;
        rig.next (f0, 5000.0);
        for (int k = 1; k < rig.count; ++k)
        {
            const auto& v = rig.voices[(std::size_t) k];
            const double frequency = f0 * v.detuneRatio;
            const double increment = frequency / v.sampleRate;
            double phase = before[(std::size_t) k] + increment;
            if (phase >= 1.0 || phase < 0.0)
                phase -= std::floor (phase);
            ASSERT_EQ (v.sampleRate, rig.rate);
            ASSERT_EQ (std::bit_cast<std::uint64_t> (v.frequencyHz), std::bit_cast<std::uint64_t> (frequency))
                << "sample " << i << ", voice " << k;
            ASSERT_EQ (std::bit_cast<std::uint64_t> (v.increment), std::bit_cast<std::uint64_t> (increment))
                << "sample " << i << ", voice " << k;
            ASSERT_EQ (std::bit_cast<std::uint64_t> (v.phase), std::bit_cast<std::uint64_t> (phase))
                << "sample " << i << ", voice " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table, UnisonVoiceSteps, ::testing::Values (
    StepChangeCase { "heldThroughout", 7, 7, 97.5, 25.0, 0.0, 0 },
    StepChangeCase { "pitchMoves", 7, 7, 103.25, 25.0, 0.0, 0 },
    StepChangeCase { "detuneMoves", 7, 7, 97.5, 40.0, 0.0, 0 },
    StepChangeCase { "voicesJoin", 3, 7, 97.5, 25.0, 0.0, 0 },
    StepChangeCase { "parkedWhilePitchMovesThenBack", 7, 1, 130.0, 25.0, 0.0, 7 },
    StepChangeCase { "fiveVoicesPitchMoves", 5, 5, 61.0, 25.0, 0.0, 0 },
    StepChangeCase { "preparedAgainAtAnotherRate", 7, 7, 97.5, 25.0, 96000.0, 0 },
    StepChangeCase { "voicesAlonePreparedAgainAtAnotherRate", 7, 7, 97.5, 25.0, 96000.0, 0, false }),
                          velkhorn::test::caseName);

TEST (GrindDrop, WithoutDepthLeavesThePhasesAlone)
{
    UnisonVoices voices {};
    double envelope = 1.0, phase = 0.25;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (advanceGrindDrop (voices, envelope, phase, 0.0, 0.99, 110.0, 48000.0), 1.0);
    EXPECT_EQ (phase, 0.25);
    EXPECT_EQ (envelope, 1.0);
    for (const auto& v : voices)
        EXPECT_EQ (v.dropPhase, 0.0);
}
} // namespace
