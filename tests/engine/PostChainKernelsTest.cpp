// The post chain's cheaper forms against the plain ones: the quick delay read must hit the
// same six samples as the plain read wherever the read straddles the line's wrap (and two quick
// reads side by side the very numbers of single ones), and the
// cleanup pair of every kernel table (one division per Newton step) the numbers of two literal
// sections up to rounding, however hot the input; every table's ceilings follow the single
// saturator up to rounding, and the quick prewarp std::tan.
#include "processor/engine/kernels/EngineKernels.h"
#include "processor/engine/modulation/ModulationMatrix.h"
#include "processor/engine/modulation/ModulationRun.h"
#include "processor/engine/post/DelayLine.h"
#include "reference/LiteralVoices.h"
#include "processor/engine/blocks/SvfSection.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>
#include <numbers>

using namespace velkhorn::engine;

namespace
{
//==============================================================================
struct QuickReadCase
{
    const char* name;
    int length;
    double delay;
};

class QuickDelayRead : public ::testing::TestWithParam<QuickReadCase> {};

TEST_P (QuickDelayRead, MatchesThePlainReadAtEveryWritePosition)
{
    const auto& c = GetParam();
    std::vector<double> line ((size_t) c.length);
    for (int i = 0; i < c.length; ++i)
        line[(size_t) i] = std::sin (0.37 * i) + 0.25 * std::cos (1.9 * i);

    for (int position = 0; position < c.length; ++position)
    {
        const double plain = readDelayLine (line, position, c.delay);
        const double quick = readDelayLineQuick (line, position, c.delay);
        EXPECT_NEAR (quick, plain, 1.0e-13 * (1.0 + std::abs (plain))) << "write position " << position;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, QuickDelayRead,
                          ::testing::Values (QuickReadCase { "wholeDelay", 64, 5.0 },
                                             QuickReadCase { "fractionalDelay", 64, 7.3125 },
                                             QuickReadCase { "justAboveWhole", 64, 9.0 + 1.0e-12 },
                                             QuickReadCase { "justBelowWhole", 64, 9.0 - 1.0e-12 },
                                             QuickReadCase { "clampedShort", 64, 0.5 },
                                             QuickReadCase { "clampedLong", 64, 500.0 },
                                             QuickReadCase { "longestUnclamped", 64, 59.75 },
                                             QuickReadCase { "notANumber", 64, std::numeric_limits<double>::quiet_NaN() },
                                             QuickReadCase { "shortestLine", 8, 3.5 },
                                             QuickReadCase { "chorusLine", 2408, 1013.37 }), velkhorn::test::caseName);

TEST (QuickDelayRead, OutOfRangeWritePositionsAndShortLinesReadAsThePlainRead)
{
    std::vector<double> line (16, 0.0);
    for (int i = 0; i < 16; ++i)
        line[(size_t) i] = (double) i;
    for (const int position : { -3, 16, 40 })
        EXPECT_EQ (readDelayLineQuick (line, position, 4.5), readDelayLine (line, position, 4.5)) << position;

    const std::vector<double> empty;
    EXPECT_EQ (readDelayLineQuick (empty, 0, 3.0), 0.0);
}

/** The instruction sets this processor runs, for tables of cases run on each. */
std::vector<InstructionSet> runnableSets();

/** The chorus's four reads side by side, on every instruction set: the same numbers as four
    single reads, through clamped delays, reads across the line's wrap and taps from two lines. */
TEST (QuickDelayRead, TapsSideBySideGiveTheSameNumbersAsSingleReads)
{
    std::vector<double> longLine (2408), otherLine (2408);
    for (size_t i = 0; i < longLine.size(); ++i)
    {
        longLine[i] = std::sin (0.37 * (double) i) + 0.25 * std::cos (1.9 * (double) i);
        otherLine[i] = std::cos (0.71 * (double) i);
    }

    const double delays[] { 2.0, 5.5, 576.0, 863.123, 1013.37, 2403.9, 1.0e9, -4.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity() };
    for (const auto set : runnableSets())
        for (const int position : { 0, 1, 3, 700, 2405, 2407 })
            for (const double first : delays)
                for (const double second : delays)
                {
                    const std::vector<double>* lines[delayTapCount] { &longLine, &otherLine, &longLine, &otherLine };
                    const int positions[delayTapCount] { position, (position + 17) % 2408, (position + 1203) % 2408, position };
                    const double tapDelays[delayTapCount] { first, second, second + 0.61, first * 0.5 };
                    DelayTap taps[delayTapCount];
                    for (int j = 0; j < delayTapCount; ++j)
                        taps[j] = { lines[j]->data(), (int) lines[j]->size(), positions[j], tapDelays[j] };
                    double reads[delayTapCount];
                    engineKernels (set).readDelayTaps (taps, reads);
                    for (int j = 0; j < delayTapCount; ++j)
                        ASSERT_EQ (reads[j], readDelayLineQuick (*lines[j], positions[j], tapDelays[j]))
                            << engineKernels (set).name << ", tap " << j << " at " << positions[j] << ", delay " << tapDelays[j];
                }
}

/** A run of reads of one line at neighbouring write positions, on every instruction set: the
    same numbers as single reads, for a swept delay (most registers straight from the line), runs
    whose positions fold past the line's end, read points across its wrap, clamped delays and
    delays that are not numbers. */
TEST (QuickDelayRead, RunsOfNeighbouringReadsGiveTheSameNumbersAsSingleReads)
{
    constexpr int length = 2408, count = 16;
    std::vector<double> line ((size_t) length);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = std::sin (0.37 * (double) i) + 0.25 * std::cos (1.9 * (double) i);

    struct Sweep
    {
        const char* name;
        double (*delayAt) (int k);
    };
    const Sweep sweeps[] {
        { "slowSweep", [] (int k) { return 1013.37 + 0.013 * k; } },
        { "fastSweep", [] (int k) { return 600.0 + 1.7 * k; } },
        { "wholeDelays", [] (int k) { return 576.0 + (double) (k % 3); } },
        { "clamped", [] (int k) { return k % 2 == 0 ? 0.5 : 1.0e9; } },
        { "notNumbers", [] (int k) { return k % 3 == 0 ? std::numeric_limits<double>::quiet_NaN() : 12.25; } },
        { "acrossTheWrap", [] (int k) { return 2403.9 - 0.2 * k; } },
    };
    for (const auto set : runnableSets())
        for (const auto& sweep : sweeps)
            for (const int first : { 0, 1, 5, 700, length - count / 2, length - 1 })
            {
                double delays[count], reads[count];
                for (int k = 0; k < count; ++k)
                    delays[k] = sweep.delayAt (k);
                engineKernels (set).readDelayRun (line.data(), length, first, delays, count, reads);
                for (int k = 0; k < count; ++k)
                {
                    const int position = (first + k) % length;
                    ASSERT_EQ (reads[k], readDelayLineQuick (line, position, delays[k]))
                        << engineKernels (set).name << ", " << sweep.name << ", read " << k << " at " << position;
                }
            }
}

//==============================================================================
struct PairCase
{
    const char* name;
    double g;
    double damping;
    bool newton;
    double level;
};

/** The instruction sets this processor runs, for tables of cases run on each. */
std::vector<InstructionSet> runnableSets()
{
    std::vector<InstructionSet> sets;
    for (const auto set : { InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512 })
        if (runsOnThisProcessor (set))
            sets.push_back (set);
    return sets;
}

struct KernelPairCase
{
    PairCase section;
    InstructionSet set;
};

std::vector<KernelPairCase> kernelPairCases()
{
    std::vector<KernelPairCase> cases;
    for (const auto set : runnableSets())
        for (const auto& c : { PairCase { "cleanupHighPass", 0.0052, 1.4142135623730951, true, 0.8 },
                               PairCase { "cleanupNotch", 0.0072, 0.5, true, 0.8 },
                               PairCase { "hotInput", 0.02, 0.5, true, 40.0 },
                               PairCase { "negativeDamping", 0.05, -0.3, true, 0.5 },
                               PairCase { "linear", 0.1, 1.0, false, 1.0 } })
            cases.push_back ({ c, set });
    return cases;
}

class SvfKernelPair : public ::testing::TestWithParam<KernelPairCase> {};

TEST_P (SvfKernelPair, FollowsTheExactPairUpToRounding)
{
    const auto& c = GetParam().section;
    const auto stepPair = engineKernels (GetParam().set).stepSectionPair;
    SvfSection exactLeft, exactRight, quickLeft, quickRight;
    for (auto* s : { &exactLeft, &exactRight, &quickLeft, &quickRight })
        s->newton = c.newton;
    exactLeft.setCoefficients (c.g, c.damping);
    quickLeft.setCoefficients (c.g, c.damping);
    exactRight.setCoefficients (c.g * 1.5, c.damping);
    quickRight.setCoefficients (c.g * 1.5, c.damping);

    double peak = 0.0, worst = 0.0;
    for (int i = 0; i < 4000; ++i)
    {
        const double inLeft = c.level * std::sin (0.05 * i) + (i % 97 == 0 ? c.level : 0.0);
        const double inRight = c.level * std::sin (0.031 * i + 1.0);
        SvfSection::Outputs eLeft {}, eRight {}, qLeft {}, qRight {};
        eLeft = velkhorn::reference::processSection (exactLeft, inLeft);
        eRight = velkhorn::reference::processSection (exactRight, inRight);
        stepPair (quickLeft, quickRight, inLeft, inRight, qLeft, qRight);
        for (const auto& [e, q] : { std::pair { eLeft, qLeft }, std::pair { eRight, qRight } })
        {
            ASSERT_TRUE (std::isfinite (q.highPass) && std::isfinite (q.lowPass)) << i;
            peak = std::max ({ peak, std::abs (e.highPass), std::abs (e.lowPass) });
            worst = std::max ({ worst, std::abs (e.highPass - q.highPass), std::abs (e.lowPass - q.lowPass) });
        }
    }
    ASSERT_GT (peak, 0.0);
    EXPECT_LT (worst, 1.0e-11 * peak) << "worst " << worst << " of peak " << peak;
}

std::string setName (InstructionSet set)
{
    switch (set)
    {
        case InstructionSet::sse2: return "sse2";
        case InstructionSet::avx2: return "avx2";
        case InstructionSet::avx512: break;
    }
    return "avx512";
}

INSTANTIATE_TEST_SUITE_P (Table, SvfKernelPair, ::testing::ValuesIn (kernelPairCases()),
                          [] (const auto& testInfo) { return std::string (testInfo.param.section.name) + "_" + setName (testInfo.param.set); });

// A pair of one saturating and one linear section: each lane takes its own form.
TEST (SvfKernelPair, SectionsOfDifferentKindsEachTakeTheirOwnForm)
{
    for (const auto set : runnableSets())
    {
        SvfSection singleLeft, singleRight, pairLeft, pairRight;
        singleRight.newton = pairRight.newton = false;
        for (auto* s : { &singleLeft, &singleRight, &pairLeft, &pairRight })
            s->setCoefficients (0.03, -0.2);
        double worst = 0.0;
        for (int i = 0; i < 500; ++i)
        {
            const double in = std::sin (0.07 * i);
            const auto expectedLeft = velkhorn::reference::processSection (singleLeft, in);
            const auto expectedRight = velkhorn::reference::processSection (singleRight, in);
            SvfSection::Outputs left {}, right {};
            engineKernels (set).stepSectionPair (pairLeft, pairRight, in, in, left, right);
            worst = std::max ({ worst, std::abs (left.highPass - expectedLeft.highPass),
                                std::abs (right.highPass - expectedRight.highPass) });
        }
        EXPECT_LT (worst, 1.0e-12) << setName (set);
    }
}

// The cleanup filter in one call: its two pairs as two pair calls give them, bit for bit, with
// the notch and without, the high-pass pair's outputs handed on inside the register.
TEST (SvfKernelPair, TheCleanupFilterIsItsTwoPairCalls)
{
    for (const auto set : runnableSets())
        for (const bool notch : { true, false })
        {
            const auto& kernels = engineKernels (set);
            std::array<SvfSection, 4> sections {}, pairs {};
            for (auto* four : { &sections, &pairs })
            {
                (*four)[0].setCoefficients (0.0052, 1.4142135623730951);
                (*four)[1].setCoefficients (0.0052, 1.4142135623730951);
                (*four)[2].setCoefficients (0.0072, 0.5);
                (*four)[3].setCoefficients (0.0072, 0.5);
            }
            for (int i = 0; i < 2000; ++i)
            {
                double left = 0.8 * std::sin (0.05 * i) + (i % 97 == 0 ? 3.0 : 0.0), right = 0.7 * std::sin (0.031 * i + 1.0);
                SvfSection::Outputs a {}, b {};
                kernels.stepSectionPair (pairs[0], pairs[1], left, right, a, b);
                double expectedLeft = a.highPass, expectedRight = b.highPass;
                if (notch)
                {
                    kernels.stepSectionPair (pairs[2], pairs[3], expectedLeft, expectedRight, a, b);
                    expectedLeft = a.highPass + a.lowPass;
                    expectedRight = b.highPass + b.lowPass;
                }
                kernels.stepCleanup (sections.data(), notch, left, right);
                ASSERT_EQ (left, expectedLeft) << setName (set) << ", sample " << i;
                ASSERT_EQ (right, expectedRight) << setName (set) << ", sample " << i;
                for (size_t k = 0; k < 4; ++k)
                    ASSERT_TRUE (sections[k].state1 == pairs[k].state1 && sections[k].state2 == pairs[k].state2
                                 && sections[k].bandPass == pairs[k].bandPass)
                        << setName (set) << ", section " << k << ", sample " << i;
            }
        }
}

//==============================================================================
// Every table's ceilings against one saturator stepped at a time: the same outputs up to
// rounding, through large steps, the midpoint form of tiny steps and inputs far past full scale.
class CeilingKernels : public ::testing::TestWithParam<InstructionSet> {};

/** Ceiling k's input at sample i: large steps, stretches that hold still (so the tiny-step
    midpoint form runs too), inputs far past full scale. */
double ceilingInput (int k, int i)
{
    const double level = k == 1 ? 30.0 : 1.5;
    // Every 500th stretch holds still.
    const double phase = (i / 500) % 3 == 2 ? (double) (i / 500) : (double) i;
    return level * std::sin (0.013 * (k + 1) * phase + k) + (k == 2 && i % 211 == 0 ? 1.0e6 : 0.0);
}

/** What a run must give for one frame of inputs: the ceilings stepped one at a time, and the
    values they leave clamped to full scale. */
template <int laneCount>
void stepOneAtATime (const EngineKernels& kernels, std::vector<LogCoshSaturator>& saturators,
                     double (&values)[laneCount], double* expected)
{
    kernels.stepCeilings (saturators.data(), values);
    for (int k = 0; k < laneCount; ++k)
        expected[k] = std::clamp (values[k], -1.0, 1.0);
}

/** The ceilings stepped across runs end in the state of those stepped one at a time, bit for bit. */
void expectTheSameEnd (const std::vector<LogCoshSaturator>& inRuns, const std::vector<LogCoshSaturator>& oneAtATime,
                       const std::string& where)
{
    const auto bits = [] (double x) { return std::bit_cast<std::uint64_t> (x); };
    for (size_t k = 0; k < oneAtATime.size(); ++k)
    {
        EXPECT_EQ (bits (inRuns[k].previousInput), bits (oneAtATime[k].previousInput)) << where << ", ceiling " << k;
        EXPECT_EQ (bits (inRuns[k].previousAntiderivative), bits (oneAtATime[k].previousAntiderivative))
            << where << ", ceiling " << k;
    }
}

// Stepped across runs of any length (inputs in frames of seven values), the ceilings give what
// they give a sample at a time, bit for bit, and end in the same state.
TEST_P (CeilingKernels, AcrossARunAreTheirSamplesOneAtATime)
{
    constexpr int laneCount = 5, stride = 7;
    const auto& kernels = engineKernels (GetParam());
    std::vector<LogCoshSaturator> oneAtATime ((size_t) laneCount, LogCoshSaturator (1));
    auto inRuns = oneAtATime;
    const int runLengths[] { 1, 7, 64, 3, 33, 64, 2, 63, 16, 5 };
    int i = 0;
    for (int r = 0; i < 6000; ++r)
    {
        const int length = runLengths[r % (int) std::size (runLengths)];
        std::vector<double> frames ((size_t) (length * stride), -7.0);
        std::vector<double> expected ((size_t) (length * laneCount));
        for (int q = 0; q < length; ++q, ++i)
        {
            double values[laneCount];
            for (int k = 0; k < laneCount; ++k)
                values[k] = frames[(size_t) (q * stride + k)] = ceilingInput (k, i);
            stepOneAtATime (kernels, oneAtATime, values, &expected[(size_t) (q * laneCount)]);
        }
        kernels.stepCeilingRun (inRuns.data(), frames.data(), stride, length);
        for (int q = 0; q < length; ++q)
        {
            for (int k = 0; k < laneCount; ++k)
                ASSERT_EQ (frames[(size_t) (q * stride + k)], expected[(size_t) (q * laneCount + k)])
                    << "run of " << length << ", sample " << q << ", ceiling " << k;
            for (int k = laneCount; k < stride; ++k)
                ASSERT_EQ (frames[(size_t) (q * stride + k)], -7.0) << "the rest of the frame stays";
        }
        expectTheSameEnd (inRuns, oneAtATime, "after run " + std::to_string (r));
        if (::testing::Test::HasFailure())
            return;
    }
}

// A stereo pair whose two sides carry the same bits (a mono sound) is stepped as the pair it
// is: its outputs and end are those of its sides one at a time, bit for bit (the sign of a
// zero too), whether its sides are alike all through, or apart by a single bit of one input,
// of a saturator's state or of its gain.
TEST_P (CeilingKernels, StereoPairsAlikeOrOneBitApartAreTheirSamplesOneAtATime)
{
    constexpr int laneCount = 5, stride = 7, runLength = 40;
    const auto& kernels = engineKernels (GetParam());
    const auto bits = [] (double x) { return std::bit_cast<std::uint64_t> (x); };
    const auto oneUp = [] (double x) { return std::nextafter (x, 2.0 * x + 1.0); };
    struct Case
    {
        const char* name;
        /** Which side of each pair moves (-1 for none), at which sample of the run, and how. */
        int side, at;
        enum What { input, zero, previousAntiderivative, gain } what;
    };
    const Case cases[] {
        { "alike", -1, 0, Case::input },
        { "one input a unit apart at the run's end", 1, runLength - 1, Case::input },
        { "one input a unit apart at the run's start", 3, 0, Case::input },
        { "still at zeros of opposite signs", 1, 0, Case::zero },
        { "the first side's saturator a unit further on", 0, 0, Case::previousAntiderivative },
        { "the second side's gain a unit higher", 3, 0, Case::gain },
    };
    for (const auto& c : cases)
        for (const int length : { 1, 3, 4, 5, runLength })
        {
            std::vector<LogCoshSaturator> oneAtATime ((size_t) laneCount, LogCoshSaturator (1));
            for (auto& saturator : oneAtATime)
                saturator.setGain (2.5);
            // A run taken alike before, so the states are settled away from rest.
            for (int i = 0; i < 9; ++i)
            {
                double values[laneCount];
                for (int k = 0; k < laneCount; ++k)
                    values[k] = c.what == Case::zero ? 0.0 : ceilingInput (k & ~1, i);
                kernels.stepCeilings (oneAtATime.data(), values);
            }
            if (c.what == Case::previousAntiderivative)
                oneAtATime[(size_t) c.side].previousAntiderivative = oneUp (oneAtATime[(size_t) c.side].previousAntiderivative);
            if (c.what == Case::gain)
            {
                auto& saturator = oneAtATime[(size_t) c.side];
                saturator.gain = oneUp (saturator.gain);
            }
            auto inRun = oneAtATime;
            std::vector<double> frames ((size_t) (length * stride), -7.0), expected ((size_t) (length * laneCount));
            for (int q = 0; q < length; ++q)
            {
                double values[laneCount];
                for (int k = 0; k < laneCount; ++k)
                {
                    values[k] = c.what == Case::zero ? (k == c.side ? -0.0 : 0.0) : ceilingInput (k & ~1, 9 + q);
                    if (c.what == Case::input && k == c.side && q == std::min (c.at, length - 1))
                        values[k] = oneUp (values[k]);
                    frames[(size_t) (q * stride + k)] = values[k];
                }
                stepOneAtATime (kernels, oneAtATime, values, &expected[(size_t) (q * laneCount)]);
            }
            kernels.stepCeilingRun (inRun.data(), frames.data(), stride, length);
            for (int q = 0; q < length; ++q)
                for (int k = 0; k < laneCount; ++k)
                    ASSERT_EQ (bits (frames[(size_t) (q * stride + k)]), bits (expected[(size_t) (q * laneCount + k)]))
                        << c.name << ", run of " << length << ", sample " << q << ", ceiling " << k;
            expectTheSameEnd (inRun, oneAtATime, std::string (c.name) + ", run of " + std::to_string (length));
            if (::testing::Test::HasFailure())
                return;
        }
}

TEST_P (CeilingKernels, FollowTheSingleSaturatorUpToRounding)
{
    constexpr int laneCount = 5;
    const auto step = engineKernels (GetParam()).stepCeilings;

    std::vector<LogCoshSaturator> lanes ((size_t) laneCount, LogCoshSaturator (1));
    std::vector<LogCoshSaturator> single ((size_t) laneCount, LogCoshSaturator (1));
    double worst = 0.0, peak = 0.0;
    for (int i = 0; i < 6000; ++i)
    {
        double values[laneCount] {};
        for (int k = 0; k < laneCount; ++k)
            values[k] = ceilingInput (k, i);
        double expected[laneCount] {};
        for (int k = 0; k < laneCount; ++k)
            expected[k] = std::clamp (single[(size_t) k].process (values[k]), -1.0, 1.0);
        step (lanes.data(), values);
        for (int k = 0; k < laneCount; ++k)
        {
            const double got = std::clamp (values[k], -1.0, 1.0);
            ASSERT_TRUE (std::isfinite (got)) << "lane " << k << " sample " << i;
            peak = std::max (peak, std::abs (expected[k]));
            worst = std::max (worst, std::abs (got - expected[k]));
        }
    }
    ASSERT_GT (peak, 0.5);
    EXPECT_LT (worst, 1.0e-9) << "worst " << worst;
}

INSTANTIATE_TEST_SUITE_P (Table, CeilingKernels, ::testing::ValuesIn (runnableSets()),
                          [] (const auto& testInfo) { return setName (testInfo.param); });

//==============================================================================
// The quick prewarp against std::tan: at most one unit in the last place apart over the
// cleanup filter's whole range at the usual rates, and std::tan itself above its series' reach.
TEST (QuickPrewarp, StaysWithinOneUnitInTheLastPlaceOfTan)
{
    using std::numbers::pi;
    int differing = 0, points = 0;
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (double hz = 10.0; hz <= 0.45 * rate; hz *= 1.0007)
        {
            const double x = pi * hz / rate;
            const double quick = quickPrewarp (x);
            const double exact = std::tan (x);
            ++points;
            if (quick != exact)
            {
                ++differing;
                ASSERT_TRUE (quick == std::nextafter (exact, 0.0) || quick == std::nextafter (exact, 1.0))
                    << "hz " << hz << " at " << rate << ": " << quick << " vs " << exact;
            }
            if (x > 0.125)
            {
                ASSERT_EQ (quick, exact) << "hz " << hz << " at " << rate;
            }
        }
    EXPECT_LT (differing, points / 10) << differing << " of " << points << " differ";
    EXPECT_EQ (quickPrewarp (0.0), 0.0);
    EXPECT_EQ (quickPrewarp (-0.05), -quickPrewarp (0.05));
    EXPECT_TRUE (std::isnan (quickPrewarp (std::numeric_limits<double>::quiet_NaN())));
}

} // namespace

//==============================================================================
// A one-voice run's cleanup and tilt coefficients, every sample side by side: each sample's
// numbers are those of its own inputs, whatever its neighbours are (beyond the series' reach,
// not a number) and wherever the run starts, and follow tan and 2^x up to rounding.
namespace
{
struct PostRunCase
{
    const char* name;
    int from, to;
    // Sample `odd`'s frequency (the notch's, the high-pass's a whole tone lower) and tilt note, the
    // rest gliding from 55 Hz and note 33.
    int odd;
    double oddHz, oddNote;
};

/** The run's inputs for case c: a glide with one odd sample. */
PostRunCoefficients postRunInputs (const PostRunCase& c)
{
    PostRunCoefficients run;
    run.sampleRate = 48000.0;
    run.tiltPivot = 45.0;
    run.cleanup = run.notch = run.tilt = true;
    for (int i = 0; i < PostRunCoefficients::capacity; ++i)
    {
        const bool odd = i == c.odd;
        run.notchHz[i] = odd ? c.oddHz : 55.0 + 0.75 * i;
        run.highPassHz[i] = 0.8908987181403393 * run.notchHz[i];
        run.tiltNote[i] = odd ? c.oddNote : 33.0 + 0.125 * i;
        run.tiltGrindDb[i] = -1.5;
        run.tiltSubDb[i] = -3.0 + 0.01 * i;
    }
    return run;
}

/** The same run with every sample's inputs those of sample i. */
PostRunCoefficients runOfOneSample (const PostRunCoefficients& inputs, int i)
{
    auto run = inputs;
    for (int k = 0; k < PostRunCoefficients::capacity; ++k)
    {
        run.notchHz[k] = inputs.notchHz[i];
        run.highPassHz[k] = inputs.highPassHz[i];
        run.tiltNote[k] = inputs.tiltNote[i];
        run.tiltGrindDb[k] = inputs.tiltGrindDb[i];
        run.tiltSubDb[k] = inputs.tiltSubDb[i];
    }
    return run;
}

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

class PostRunKernel : public ::testing::TestWithParam<PostRunCase> {};

TEST_P (PostRunKernel, EachSampleTakesTheNumbersOfItsOwnInputs)
{
    const auto& c = GetParam();
    for (const auto set : runnableSets())
    {
        SCOPED_TRACE (std::string ("instruction set ") + std::to_string ((int) set));
        const auto compute = engineKernels (set).computePostRunCoefficients;
        auto run = postRunInputs (c);
        compute (run, c.from, c.to);
        for (int i = c.from; i < c.to; ++i)
        {
            auto alone = runOfOneSample (run, i);
            compute (alone, 0, PostRunCoefficients::capacity);
            const std::pair<double, double> outputs[] = {
                { run.highPassG[i], alone.highPassG[0] }, { run.highPassH[i], alone.highPassH[0] },
                { run.notchG[i], alone.notchG[0] },       { run.notchH[i], alone.notchH[0] },
                { run.grindTilt[i], alone.grindTilt[0] }, { run.subTilt[i], alone.subTilt[0] }
            };
            for (size_t k = 0; k < std::size (outputs); ++k)
                ASSERT_TRUE (sameBits (outputs[k].first, outputs[k].second))
                    << "sample " << i << " output " << k << ": " << outputs[k].first << " vs " << outputs[k].second;

            if (std::isnan (run.notchHz[i]) || std::isnan (run.tiltNote[i]))
                continue;
            const double g = std::tan (std::numbers::pi * run.notchHz[i] / run.sampleRate);
            EXPECT_NEAR (run.notchG[i], g, 4.0e-16 * g) << "sample " << i;
            EXPECT_NEAR (run.notchH[i], 1.0 / (g * g + 0.5 * g + 1.0), 1.0e-15) << "sample " << i;
            const double tilt = std::exp2 ((run.tiltNote[i] - 45.0) * run.tiltSubDb[i] / 12.0 / 6.020599913279624);
            EXPECT_NEAR (run.subTilt[i], tilt, 1.0e-15 * tilt) << "sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, PostRunKernel,
    ::testing::Values (PostRunCase { "wholeRun", 0, 64, -1, 0.0, 0.0 },
                       PostRunCase { "restAfterARecovery", 13, 64, -1, 0.0, 0.0 },
                       PostRunCase { "shortRun", 0, 23, -1, 0.0, 0.0 },
                       PostRunCase { "oneCutoffBeyondTheSeries", 0, 64, 37, 9000.0, 40.0 },
                       PostRunCase { "cutoffBeyondTheSeriesBeforeTheStart", 9, 64, 8, 9000.0, 40.0 },
                       PostRunCase { "tiltNoteFarAway", 0, 64, 5, 80.0, 1.0e6 },
                       PostRunCase { "notANumber", 0, 64, 50, std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::quiet_NaN() }),
    velkhorn::test::caseName);
} // namespace

//==============================================================================
// A run's modulation targets, every sample side by side: each sample's numbers are those of a
// run of its own inputs, whether any cutoff of the run lies beyond the series' reach or not, and
// follow the matrix, std::exp2 and std::tan up to rounding.
namespace
{
struct ModulationRunCase
{
    const char* name;
    int count;
    // Sample `odd`'s envelope (its cutoff 48 semitones up at 1, held at 0.45 of the rate), the rest's a slow rise from 0.
    int odd;
    double oddEnvelope;
};

ModulationRun modulationRunInputs (const ModulationRunCase& c)
{
    ModulationRun run {};
    run.count = c.count;
    run.held = true;
    run.cutoffBaseRate = 48000.0;
    run.prewarpScale = std::numbers::pi / 192000.0;
    for (int r = 0; r < ModulationRun::rowCount; ++r)
        std::fill (std::begin (run.in[r]), std::end (run.in[r]), 0.0);
    run.in[envelopeSource * 4 + cutoffTarget][0] = 48.0;
    run.in[lfoSource * 4 + resonanceTarget][0] = 0.25;
    run.in[envelopeSource * 4 + driveTarget][0] = 0.3;
    run.in[ModulationRun::cutoffSemisRow][0] = 12.0;
    run.in[ModulationRun::keytrackRow][0] = 1.0;
    run.in[ModulationRun::resonanceRow][0] = 0.4;
    run.in[ModulationRun::positionRow][0] = 0.2;
    run.in[ModulationRun::driveRow][0] = 12.0;
    for (int i = 0; i < c.count; ++i)
    {
        run.in[ModulationRun::lfoRow][i] = std::sin (0.05 * i);
        run.in[ModulationRun::envelopeRow][i] = i == c.odd ? c.oddEnvelope : 0.004 * i;
        run.in[ModulationRun::pitchRow][i] = 80.0 + 0.01 * i;
    }
    return run;
}

class ModulationRunKernel : public ::testing::TestWithParam<ModulationRunCase> {};

TEST_P (ModulationRunKernel, EachSampleTakesTheNumbersOfItsOwnInputs)
{
    const auto& c = GetParam();
    constexpr int sources[] = { ModulationRun::lfoRow, ModulationRun::envelopeRow, ModulationRun::wheelRow,
                                ModulationRun::pitchRow };
    for (const auto set : runnableSets())
    {
        SCOPED_TRACE (std::string ("instruction set ") + std::to_string ((int) set));
        const auto modulate = engineKernels (set).modulateRun;
        const auto inputs = modulationRunInputs (c);
        auto run = inputs;
        modulate (run, 48000.0);
        for (int i = 0; i < c.count; ++i)
        {
            auto alone = inputs;
            for (const int r : sources)
                std::fill (std::begin (alone.in[r]), std::end (alone.in[r]), inputs.in[r][i]);
            modulate (alone, 48000.0);
            const std::pair<double, double> outputs[] = {
                { run.cutoffHz[i], alone.cutoffHz[0] },   { run.position[i], alone.position[0] },
                { run.resonance[i], alone.resonance[0] }, { run.driveDb[i], alone.driveDb[0] },
                { run.limitedHz[i], alone.limitedHz[0] }, { run.damping[i], alone.damping[0] },
                { run.g[i], alone.g[0] },                 { run.resonantNormaliser[i], alone.resonantNormaliser[0] },
                { run.butterworthNormaliser[i], alone.butterworthNormaliser[0] }
            };
            for (size_t k = 0; k < std::size (outputs); ++k)
                ASSERT_TRUE (sameBits (outputs[k].first, outputs[k].second))
                    << "sample " << i << " output " << k << ": " << outputs[k].first << " vs " << outputs[k].second;

            const ModulationBases bases { 12.0, 1.0, 0.4, 0.2, 12.0 };
            const ModulationSources sourcesAt { inputs.in[ModulationRun::lfoRow][i], inputs.in[ModulationRun::envelopeRow][i],
                                                0.0 };
            double depths[modulationDepthCount];
            for (int k = 0; k < modulationDepthCount; ++k)
                depths[k] = inputs.in[k][0];
            const auto exact = applyModulation (depths, bases, sourcesAt, inputs.in[ModulationRun::pitchRow][i], 48000.0);
            EXPECT_NEAR (run.cutoffHz[i], exact.cutoffHz, 1.0e-13 * exact.cutoffHz) << "sample " << i;
            EXPECT_EQ (run.resonance[i], exact.resonance) << "sample " << i;
            EXPECT_EQ (run.driveDb[i], exact.driveDb) << "sample " << i;
            const double g = std::tan (run.limitedHz[i] * run.prewarpScale);
            EXPECT_NEAR (run.g[i], g, 4.0e-16 * g) << "sample " << i;
        }
        EXPECT_EQ (run.lastCutoffNote, 80.0 + 0.01 * (c.count - 1) + 12.0
                                           + 48.0 * (c.count - 1 == c.odd ? c.oddEnvelope : 0.004 * (c.count - 1)));
    }
}

INSTANTIATE_TEST_SUITE_P (Table, ModulationRunKernel,
                          ::testing::Values (ModulationRunCase { "wholeRun", 64, -1, 0.0 },
                                             ModulationRunCase { "shortRun", 23, -1, 0.0 },
                                             ModulationRunCase { "oneSample", 1, -1, 0.0 },
                                             ModulationRunCase { "oneCutoffBeyondTheSeries", 64, 41, 1.0 },
                                             ModulationRunCase { "lastCutoffBeyondTheSeries", 30, 29, 0.9 }),
                          velkhorn::test::caseName);
} // namespace
