// The per-sample parameter smoothers and the per-block snapshot they start from.
#include "processor/engine/blocks/ParameterSmoother.h"
#include "processor/engine/blocks/SmootherPair.h"
#include "processor/engine/RawParameterSet.h"
#include "processor/engine/SmoothedParameters.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>

using namespace velkhorn::engine;

namespace
{
TEST (ParameterSmoother, CoefficientCoversNinetyPercentInTwentyMilliseconds)
{
    ParameterSmoother smoother;
    smoother.prepare (48000.0);
    // The time constant is 20 ms / ln 10, about 8.686 ms or 416.9 samples. After 960 samples exp
    // (-960 / 416.9) = 0.1 of the distance is left, which is why step 959 must still be below 0.9
    // and step 960 close to it.
    EXPECT_DOUBLE_EQ (smoother.coefficient, 1.0 - std::exp (-1.0 / (0.008685889638065035 * 48000.0)));
    EXPECT_NEAR (smoother.coefficient, 0.0023957, 1e-7);

    smoother.snapTo (0.0);
    smoother.setTarget (1.0);
    for (int i = 0; i < 959; ++i)
        smoother.next();
    EXPECT_LT (smoother.current, 0.9);
    smoother.next();
    EXPECT_NEAR (smoother.current, 0.9, 1e-3);
}

TEST (ParameterSmoother, FiveMillisecondVariantUsesItsOwnConstant)
{
    ParameterSmoother smoother;
    smoother.prepare (48000.0, 5.0);
    // The constant is 5 ms / ln 10, so a tenth of the distance is left after 240 samples at this
    // rate.
    EXPECT_DOUBLE_EQ (smoother.coefficient, 1.0 - std::exp (-1.0 / (48000.0 * 0.002171472409516259)));
}

TEST (ParameterSmoother, SnapsExactlyAndThenStaysBitIdentical)
{
    ParameterSmoother smoother;
    smoother.prepare (48000.0);
    smoother.setTarget (1.0);
    int steps = 0;
    // An exponential approach closes a fixed share of the distance per step, so without a landing
    // rule it would creep toward 1. The step limit keeps a smoother that fails to land from
    // hanging the test.
    while (smoother.current != 1.0 && steps < 100000)
    {
        smoother.next();
        ++steps;
    }
    ASSERT_LT (steps, 100000);
    // 1e-6 of the step remains after ln(1e6) / -ln(1 - c) samples.
    EXPECT_NEAR (steps, std::log (1.0e6) / -std::log (1.0 - smoother.coefficient), 2.0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (smoother.next(), 1.0);
}

TEST (ParameterSmoother, SnapToleranceIsRelativeToLargeTargets)
{
    ParameterSmoother smoother;
    smoother.prepare (48000.0);
    smoother.snapTo (1000.0);
    // The distance of 0.0005 is inside the tolerance of about 0.001, so one step lands. An
    // absolute tolerance of 1e-6 would keep stepping. The next target is 0.0095 away and must not
    // be reached at once.
    smoother.setTarget (1000.0005); // within 1e-6 x 1000.0005
    EXPECT_EQ (smoother.next(), 1000.0005);
    smoother.setTarget (1000.01);
    EXPECT_NE (smoother.next(), 1000.01);
}

TEST (ParameterSmoother, RateOfZeroOrBelowDoesNotSmooth)
{
    // A coefficient of 1 makes next() return the target at once. NaN is in the list because it
    // fails every ordered comparison, so a test for rate <= 0 alone would let it through to the
    // exponential.
    for (double rate : { 0.0, -44100.0, std::nan ("") })
    {
        ParameterSmoother smoother;
        smoother.prepare (rate);
        EXPECT_EQ (smoother.coefficient, 1.0);
        smoother.setTarget (0.25);
        EXPECT_EQ (smoother.next(), 0.25);
    }
}

struct StepCase
{
    const char* name;
    double current, target, coefficient;
};

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double largest = std::numeric_limits<double>::max();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

/** Where the smoothers step and where they land: either side of the landing distance, large and
    negative targets, signed zeros, numbers beyond the range and values that are not numbers. */
const StepCase stepCases[] {
    { "rising toward one", 0.0, 1.0, 0.0023957 },
    { "falling toward a negative target", 0.5, -3.0, 0.0023957 },
    { "a distance of exactly the landing lands", -1.0e-6, 0.0, 0.0023957 },
    { "a distance just beyond the landing steps", -1.0000001e-6, 0.0, 0.0023957 },
    { "a large target lands within its millionth", 1000.0, 1000.0005, 0.0023957 },
    { "a large target steps beyond it", 1000.0, 1000.01, 0.0023957 },
    { "a large negative target lands within its millionth", -1000.0, -1000.0005, 0.0023957 },
    { "a negative zero target from zero", 0.0, -0.0, 0.0023957 },
    { "a zero target from negative zero", -0.0, 0.0, 0.5 },
    { "no smoothing", 0.1, 0.7, 1.0 },
    { "a distance beyond the range", -largest, largest, 0.25 },
    { "an infinite target", 0.0, infinity, 0.0023957 },
    { "a negative infinite target", 0.0, -infinity, 0.0023957 },
    { "from infinity toward a number", infinity, 0.0, 0.0023957 },
    { "a target that is not a number", 1.0, notANumber, 0.0023957 },
    { "from a value that is not a number", notANumber, 2.0, 0.0023957 },
};

/** The same number, or both not numbers. */
bool sameValue (double a, double b)
{
    // Comparing bits tells 0.0 from -0.0, which == would not. NaN needs its own clause because it
    // is unequal to itself and its bits may differ between the scalar and the vector path.
    return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b) || (std::isnan (a) && std::isnan (b));
}

/** A smoother standing at the case's value, toward its target. */
ParameterSmoother smootherAt (const StepCase& c)
{
    // The fields are set directly, so the infinities, NaNs and signed zeros of the table reach
    // next() without passing through prepare, snapTo or setTarget.
    ParameterSmoother smoother;
    smoother.coefficient = c.coefficient;
    smoother.current = c.current;
    smoother.target = c.target;
    return smoother;
}

class SmoothersSideBySide : public ::testing::TestWithParam<StepCase> {};

/** Two smoothers in one register step each lane as ParameterSmoother::next steps the lane's
    smoother: the case in the low lane beside the next one in the high lane, and the other way
    round, over a few steps. */
TEST_P (SmoothersSideBySide, StepEachLaneAsTheSmootherDoes)
{
    const auto& c = GetParam();
    size_t index = 0;
    // This compares pointers, not text. It finds the case because the parameters are copies of
    // stepCases entries and share their name pointers; a case from elsewhere would run past the
    // end of the table.
    while (stepCases[index].name != c.name)
        ++index;
    // The modulo pairs the last case with the first, so the NaN start value shares a register with
    // an ordinary rise toward 1.
    const auto& other = stepCases[(index + 1) % std::size (stepCases)];
    // The two lanes often need different outcomes, such as one landing while the other steps.
    // Running both orders shows whether the choice is made per lane and whether either lane
    // disturbs its neighbour.
    for (const bool low : { true, false })
    {
        SCOPED_TRACE (low ? "low lane" : "high lane");
        const StepCase& a = low ? c : other;
        const StepCase& b = low ? other : c;
        ParameterSmoother first = smootherAt (a), second = smootherAt (b);
        // _mm_setr_pd takes the low lane first, so a goes to lane 0 and matches lanes[0] after the
        // store.
        const __m128d targets = _mm_setr_pd (a.target, b.target);
        const __m128d coefficients = _mm_setr_pd (a.coefficient, b.coefficient);
        __m128d current = _mm_setr_pd (a.current, b.current);
        for (int step = 0; step < 4; ++step)
        {
            // The result is fed back as the next input, so the later steps also cover a lane that
            // has already landed.
            current = smoothersNext (current, targets, coefficients);
            const double expectedLow = first.next(), expectedHigh = second.next();
            // _mm_store_pd needs an address aligned to 16 bytes.
            alignas (16) double lanes[2];
            _mm_store_pd (lanes, current);
            EXPECT_TRUE (sameValue (lanes[0], expectedLow)) << "step " << step << ": " << lanes[0] << " for " << expectedLow;
            EXPECT_TRUE (sameValue (lanes[1], expectedHigh)) << "step " << step << ": " << lanes[1] << " for " << expectedHigh;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table, SmoothersSideBySide, ::testing::ValuesIn (stepCases), velkhorn::test::caseName);

TEST (RawParameterSet, NamesEveryParameterOnceInReadingOrder)
{
    const auto& entries = RawParameterSet::entries();
    std::set<std::string> ids;
    for (const auto& e : entries)
        ids.insert (e.id);
    // A repeated id would collapse in the set and leave it smaller than rawParameterCount. The
    // positions checked below also pin the order.
    EXPECT_EQ (ids.size(), (size_t) rawParameterCount);
    EXPECT_STREQ (entries.front().id, "mode");
    EXPECT_STREQ (entries[12].id, "cutoffSemis");
    EXPECT_STREQ (entries[41].id, "ampAttack");
    EXPECT_STREQ (entries.back().id, "grindDropMs");
}

TEST (ParameterSnapshot, ReadsEachValueAndMissingOnesAsZero)
{
    std::atomic<float> cutoff { 36.0f };
    std::atomic<float> knock { 50.0f };
    // The set holds pointers to the atomics, and read loads the values through them. The pointer
    // for grindDrop is not assigned here, and its value must come out as 0.
    RawParameterSet raw;
    raw.cutoffSemis = &cutoff;
    raw.knock = &knock;
    const auto snapshot = ParameterSnapshot::read (raw);
    EXPECT_EQ (snapshot.cutoffSemis, 36.0f);
    EXPECT_EQ (snapshot.knock, 50.0f);
    EXPECT_EQ (snapshot.grindDrop, 0.0f);
}

// The pointer to member picks the one snapshot field to set, and smoother is the index of the
// target that field must produce.
struct TargetCase
{
    const char* name;
    float ParameterSnapshot::*field;
    float value;
    int smoother;
    double target;
};

class SmootherTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P (SmootherTargets, ScaledAsTheEngineUsesThem)
{
    const auto& c = GetParam();
    ParameterSnapshot snapshot;
    snapshot.*c.field = c.value;
    EXPECT_DOUBLE_EQ (smootherTargets (snapshot)[(size_t) c.smoother], c.target);
}

// Percentages become fractions and keep their sign, so -100 gives -1.0. Decibels, semitones, cents
// and milliseconds pass unchanged: a drive of 6 dB stays 6.0 here and is not turned into a gain
// factor.
INSTANTIATE_TEST_SUITE_P (Table, SmootherTargets, ::testing::Values (
    TargetCase { "cutoffInSemitones", &ParameterSnapshot::cutoffSemis, 24.0f, smoothCutoffSemis, 24.0 },
    TargetCase { "keytrackPercent", &ParameterSnapshot::keytrack, 50.0f, smoothKeytrack, 0.5 },
    TargetCase { "resonancePercent", &ParameterSnapshot::res, 50.0f, smoothRes, 0.5 },
    TargetCase { "filterDriveInDb", &ParameterSnapshot::fltDrive, 6.0f, smoothFltDrive, 6.0 },
    TargetCase { "lfoToCutInSemitones", &ParameterSnapshot::lfoToCut, -12.0f, smoothLfoToCut, -12.0 },
    TargetCase { "wheelToDrvPercent", &ParameterSnapshot::wheelToDrv, -100.0f, smoothWheelToDrv, -1.0 },
    TargetCase { "subLevelInDb", &ParameterSnapshot::subLevel, -6.0f, smoothSubLevel, -6.0 },
    TargetCase { "grindPosPercent", &ParameterSnapshot::grindPos, 25.0f, smoothGrindPos, 0.25 },
    TargetCase { "detuneInCents", &ParameterSnapshot::uniDetune, 12.0f, smoothUniDetune, 12.0 },
    TargetCase { "haasInMs", &ParameterSnapshot::haasMs, 10.0f, smoothHaasMs, 10.0 },
    TargetCase { "tiltGrindDbPerOctave", &ParameterSnapshot::tiltGrindDb, -1.5f, smoothTiltGrindDb, -1.5 },
    TargetCase { "knockPercent", &ParameterSnapshot::knock, 100.0f, smoothKnock, 1.0 },
    TargetCase { "grindDropInSemitones", &ParameterSnapshot::grindDrop, 12.0f, smoothGrindDrop, 12.0 }), velkhorn::test::caseName);

TEST (SmootherBank, PreparationSnapsAndBlocksOnlySetTargets)
{
    SmootherBank smoothers {};
    ParameterSnapshot snapshot;
    snapshot.cutoffSemis = 30.0f;
    // Preparation puts current on the target, so the first block starts at 30 instead of gliding
    // up from the initial value.
    prepareSmoothers (smoothers, 48000.0, snapshot);
    EXPECT_EQ (smoothers[smoothCutoffSemis].current, 30.0);

    snapshot.cutoffSemis = 40.0f;
    setSmootherTargets (smoothers, snapshot);
    // Setting targets must leave current alone, or a parameter change would jump at the block's
    // start.
    EXPECT_EQ (smoothers[smoothCutoffSemis].current, 30.0);
    SmoothedValues values {};
    stepSmoothers (smoothers, values);
    EXPECT_GT (values[smoothCutoffSemis], 30.0);
    // One step covers 0.0023957 of the distance of 10, giving about 30.024, so the value has moved
    // but is nowhere near 40.
    EXPECT_LT (values[smoothCutoffSemis], 30.1);
}
} // namespace
