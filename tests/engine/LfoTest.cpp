/*
 * Checks the LFO from its pure functions up to the running object. Tables pin the static shape,
 * division and transport formulas, and later tests build on them: advance() is compared with
 * shapeValue() at the phase it leaves behind. The object tests write fields such as phase and
 * value directly, then watch what prepare(), restart() or advance() makes of them. Phase is
 * counted in cycles and kept within [0, 1), and unusable input has to end in a finite, defined
 * result.
 */
#include "processor/engine/modulation/Lfo.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using velkhorn::engine::Lfo;
using velkhorn::engine::wrapPhase;

namespace
{
struct ShapeCase
{
    const char* name;
    Lfo::Shape shape;
    double phase;
    double expected;
};

class LfoShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P (LfoShapes, ValueAtPhase)
{
    const auto& c = GetParam();
    EXPECT_NEAR (Lfo::shapeValue (c.shape, c.phase), c.expected, 1e-12);
}

// The saw starts at 0 and climbs by 2 per cycle, so phase 0.49 gives 0.98; at 0.5 it drops to -1,
// and 0.75 gives 2 * 0.75 - 2 = -0.5. Phase 0.5 already belongs to the low half of the square. A
// shape value outside the named ones gives 0.
INSTANTIATE_TEST_SUITE_P (Table, LfoShapes, ::testing::Values (
    ShapeCase { "triangleStart", Lfo::triangle, 0.0, 0.0 },
    ShapeCase { "trianglePeak", Lfo::triangle, 0.25, 1.0 },
    ShapeCase { "triangleMiddle", Lfo::triangle, 0.5, 0.0 },
    ShapeCase { "triangleTrough", Lfo::triangle, 0.75, -1.0 },
    ShapeCase { "triangleLate", Lfo::triangle, 0.875, -0.5 },
    ShapeCase { "sawStart", Lfo::saw, 0.0, 0.0 },
    ShapeCase { "sawBeforeJump", Lfo::saw, 0.49, 0.98 },
    ShapeCase { "sawAfterJump", Lfo::saw, 0.5, -1.0 },
    ShapeCase { "sawLate", Lfo::saw, 0.75, -0.5 },
    ShapeCase { "squareHigh", Lfo::square, 0.1, 1.0 },
    ShapeCase { "squareLow", Lfo::square, 0.5, -1.0 },
    ShapeCase { "sineQuarter", Lfo::sine, 0.25, 1.0 },
    ShapeCase { "sineThreeQuarters", Lfo::sine, 0.75, -1.0 },
    ShapeCase { "unknownShapeIsSilent", static_cast<Lfo::Shape> (9), 0.3, 0.0 }), velkhorn::test::caseName);

struct DivisionCase
{
    const char* name;
    int division;
    // Length of one LFO cycle in quarter notes.
    double quarterNotes;
};

class LfoDivisions : public ::testing::TestWithParam<DivisionCase> {};

TEST_P (LfoDivisions, LengthAndRateAt120Bpm)
{
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ (Lfo::divisionQuarterNotes (c.division), c.quarterNotes);
    // At 120 bpm a quarter note lasts 0.5 s.
    EXPECT_NEAR (Lfo::syncedRateHz (120.0, c.division), 1.0 / (0.5 * c.quarterNotes), 1e-12);
}

// Indices run from the longest cycle to the shortest. A dotted length is 1.5 times the plain one
// and a triplet two thirds of it, so 1/4 leads to 1.5 and 2/3. Indices outside 0..19 are held to
// the nearest end: -3 reads as 0 and 40 as 19.
INSTANTIATE_TEST_SUITE_P (Table, LfoDivisions, ::testing::Values (
    DivisionCase { "d4_1", 0, 16.0 }, DivisionCase { "d2_1", 1, 8.0 },
    DivisionCase { "d1_1dot", 2, 6.0 }, DivisionCase { "d1_1", 3, 4.0 },
    DivisionCase { "d1_2dot", 4, 3.0 }, DivisionCase { "d1_1T", 5, 8.0 / 3.0 },
    DivisionCase { "d1_2", 6, 2.0 }, DivisionCase { "d1_4dot", 7, 1.5 },
    DivisionCase { "d1_2T", 8, 4.0 / 3.0 }, DivisionCase { "d1_4", 9, 1.0 },
    DivisionCase { "d1_8dot", 10, 0.75 }, DivisionCase { "d1_4T", 11, 2.0 / 3.0 },
    DivisionCase { "d1_8", 12, 0.5 }, DivisionCase { "d1_16dot", 13, 0.375 },
    DivisionCase { "d1_8T", 14, 1.0 / 3.0 }, DivisionCase { "d1_16", 15, 0.25 },
    DivisionCase { "d1_32dot", 16, 0.1875 }, DivisionCase { "d1_16T", 17, 1.0 / 6.0 },
    DivisionCase { "d1_32", 18, 0.125 }, DivisionCase { "d1_32T", 19, 1.0 / 12.0 },
    DivisionCase { "belowRangeIsLongest", -3, 16.0 }, DivisionCase { "aboveRangeIsShortest", 40, 1.0 / 12.0 }), velkhorn::test::caseName);

TEST (Lfo, SyncedRateFollowsTempoAndStopsAtZeroTempo)
{
    // At 90 bpm a quarter note lasts 60 / 90 = 2/3 s, hence 1.5 Hz.
    EXPECT_DOUBLE_EQ (Lfo::syncedRateHz (90.0, 9), 1.5);
    EXPECT_DOUBLE_EQ (Lfo::syncedRateHz (0.0, 9), 0.0);
    EXPECT_DOUBLE_EQ (Lfo::syncedRateHz (-10.0, 9), 0.0);
    EXPECT_DOUBLE_EQ (Lfo::syncedRateHz (std::numeric_limits<double>::quiet_NaN(), 9), 0.0);
}

// A synced row is decided by ppq and division, a free one by rateHz and seconds.
struct TransportCase
{
    const char* name;
    bool synced;
    double ppq;
    int division;
    double rateHz;
    double seconds;
    double expectedPhase;
};

class LfoTransport : public ::testing::TestWithParam<TransportCase> {};

TEST_P (LfoTransport, PhaseImpliedByPosition)
{
    const auto& c = GetParam();
    EXPECT_NEAR (Lfo::transportPhase (c.synced, c.ppq, c.division, c.rateHz, c.seconds), c.expectedPhase, 1e-12);
}

// Synced phase is ppq divided by the division's length, then wrapped: 3.0 / 4 = 0.75, and 7.0 /
// 0.5 = 14 wraps to 0. Free phase is rate times seconds, so 2.0 * 1.25 = 2.5 wraps to 0.5; the ppq
// of 99 in that row would give 0 if it were used.
INSTANTIATE_TEST_SUITE_P (Table, LfoTransport, ::testing::Values (
    TransportCase { "quarterAtBeatAndAHalf", true, 1.5, 9, 0, 0, 0.5 },
    TransportCase { "wholeBarAtBeatThree", true, 3.0, 3, 0, 0, 0.75 },
    TransportCase { "eighthOnTheBeat", true, 7.0, 12, 0, 0, 0.0 },
    TransportCase { "negativePositionWraps", true, -0.25, 9, 0, 0, 0.75 },
    TransportCase { "freeRateTimesSeconds", false, 99.0, 9, 2.0, 1.25, 0.5 },
    TransportCase { "freeNonFiniteIsZero", false, 0, 0, std::numeric_limits<double>::infinity(), 1.0, 0.0 }), velkhorn::test::caseName);

TEST (Lfo, PrepareRestartsWithShapeStartValue)
{
    Lfo lfo;
    lfo.setShape (Lfo::square);
    lfo.setRate (3.0);
    // Phase and value are moved off their start values so that the checks below can see the reset.
    lfo.phase = 0.7;
    lfo.value = -0.4;
    lfo.prepare (44100.0);
    EXPECT_EQ (lfo.phase, 0.0);
    EXPECT_EQ (lfo.value, 1.0);
    EXPECT_DOUBLE_EQ (lfo.increment, 3.0 / 44100.0);
    // The coefficient leaves a tenth of a jump after 4 ms: exp (-ln 10 / n) applied n times is
    // 0.1, with n = 0.004 * 44100 = 176.4 samples.
    EXPECT_NEAR (lfo.edgeSmoothing, 1.0 - std::exp (-std::log (10.0) / (0.004 * 44100.0)), 1e-15);

    lfo.setShape (Lfo::sine);
    lfo.restart();
    EXPECT_EQ (lfo.value, 0.0);
}

TEST (Lfo, ShapeSelectionFallsBackToTriangle)
{
    using velkhorn::engine::lfoShapeForChoice;
    EXPECT_EQ (lfoShapeForChoice (1.0f), Lfo::saw);
    EXPECT_EQ (lfoShapeForChoice (2.0f), Lfo::square);
    EXPECT_EQ (lfoShapeForChoice (3.0f), Lfo::sine);
    // 0 is the triangle's own choice; the others lie outside the list and end there too.
    for (const float choice : { 0.0f, -1.0f, 4.0f, 100.0f })
        EXPECT_EQ (lfoShapeForChoice (choice), Lfo::triangle) << choice;
}

TEST (Lfo, PeriodMatchesRate)
{
    Lfo lfo;
    lfo.prepare (48000.0);
    lfo.setShape (Lfo::sine);
    lfo.setRate (2.0);

    // Count upward zero crossings over 10 s: 20 cycles.
    int crossings = 0;
    double previous = lfo.value;
    for (int i = 0; i < 480000; ++i)
    {
        const double v = lfo.advance();
        // Only a step from below zero counts, so a start at 0 is not taken for a crossing.
        if (previous < 0.0 && v >= 0.0)
            ++crossings;
        previous = v;
    }
    EXPECT_EQ (crossings, 20);
}

TEST (Lfo, SquareEdgeTakesFourMilliseconds)
{
    Lfo lfo;
    lfo.prepare (48000.0);
    lfo.setShape (Lfo::square);
    lfo.setRate (1.0);
    lfo.restart();

    // Run up to the falling edge at half a cycle.
    for (int i = 0; i < 23999; ++i)
        lfo.advance();
    // After 23999 steps of 1/48000 the phase is one step short of 0.5.
    ASSERT_NEAR (lfo.value, 1.0, 1e-12);

    // From +1 to -1 is a jump of 2: 90 % of it (down to -0.8) takes 4 ms = 192 samples.
    int samplesTo90 = 0;
    double previous = lfo.value;
    double largestStep = 0.0;
    // The sample limit ends the loop if the level is never reached; the count then fails the check
    // below.
    while (lfo.value > -0.8 && samplesTo90 < 1000)
    {
        const double v = lfo.advance();
        largestStep = std::max (largestStep, std::abs (v - previous));
        previous = v;
        ++samplesTo90;
    }
    EXPECT_NEAR (samplesTo90, 192, 2);
    // The first step is the largest: 1 - exp (-ln 10 / 192) is about 0.0119, and that share of a
    // jump of 2 is 0.024.
    EXPECT_LT (largestStep, 0.03); // against an unsmoothed jump of 2
}

TEST (Lfo, TriangleAndSineAreNotSmoothed)
{
    for (const Lfo::Shape shape : { Lfo::triangle, Lfo::sine })
    {
        Lfo lfo;
        lfo.prepare (48000.0);
        lfo.setShape (shape);
        lfo.setRate (5.0);
        for (int i = 0; i < 5000; ++i)
        {
            const double v = lfo.advance();
            // advance() moves the phase first and returns the value at the new phase, so both
            // sides see the same phase.
            ASSERT_DOUBLE_EQ (v, Lfo::shapeValue (shape, lfo.phase));
        }
    }
}

TEST (Lfo, SetPhaseTakesValueAtOnceEvenForSmoothedShapes)
{
    Lfo lfo;
    lfo.prepare (48000.0);
    lfo.setShape (Lfo::saw);
    lfo.setPhase (0.75);
    // A smoothed value would only have begun to move towards -0.5 here.
    EXPECT_DOUBLE_EQ (lfo.value, -0.5);
    lfo.setPhase (1.25);
    EXPECT_DOUBLE_EQ (lfo.phase, 0.25);
}

TEST (Lfo, RecoversFromBadPhase)
{
    Lfo lfo;
    lfo.prepare (48000.0);
    lfo.setShape (Lfo::saw);
    lfo.phase = std::numeric_limits<double>::quiet_NaN();
    lfo.value = std::numeric_limits<double>::infinity();
    const double v = lfo.advance();
    EXPECT_TRUE (std::isfinite (v));
    // Comparisons with NaN are false, so these two checks also fail on a phase that is still NaN.
    EXPECT_GE (lfo.phase, 0.0);
    EXPECT_LT (lfo.phase, 1.0);
}

TEST (Lfo, RateBelowZeroOrBadSampleRateStandsStill)
{
    Lfo lfo;
    lfo.prepare (48000.0);
    lfo.setRate (-5.0);
    EXPECT_EQ (lfo.increment, 0.0);
    // A rate of 0 would be a divisor in both the increment and the smoothing exponent. The
    // increment becomes 0 instead, and a coefficient of 1 takes any jump whole.
    lfo.prepare (0.0);
    lfo.setRate (5.0);
    EXPECT_EQ (lfo.increment, 0.0);
    EXPECT_EQ (lfo.edgeSmoothing, 1.0);
}

TEST (Lfo, WrapPhase)
{
    EXPECT_EQ (wrapPhase (2.25), 0.25);
    EXPECT_EQ (wrapPhase (-0.25), 0.75);
    // -1e-300 plus 1 rounds to exactly 1.0 in a double, which lies outside [0, 1), so the result
    // has to be 0.
    EXPECT_EQ (wrapPhase (-1e-300), 0.0);
    EXPECT_EQ (wrapPhase (std::numeric_limits<double>::quiet_NaN()), 0.0);
}
} // namespace
