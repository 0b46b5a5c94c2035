// The 72-sample alignment ring and the antialiased tanh saturator.
#include "processor/engine/blocks/LatencyRing.h"
#include "processor/engine/blocks/LogCoshSaturator.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <numbers>

using namespace velkhorn::engine;

namespace
{
using OneRing = LatencyRings<1>;

/** One sample of a single ring: advance, put, and what the next sample's put overwrites. */
double step (OneRing& ring, double x)
{
    // The old value has to be read here, after this put and before the next one, which overwrites
    // it.
    ring.advance();
    ring.put (0, x);
    return ring.delayed (0);
}

TEST (LatencyRing, DelaysByExactlySeventyTwoWrites)
{
    OneRing ring;
    for (int n = 0; n < 500; ++n)
    {
        // Values start at 1 so the first one written stands out from the zeros of an empty ring.
        // At n = 71 the answer is still 0; at n = 72 it is 1, put at n = 0.
        const double expected = n >= 72 ? (double) (n - 72) + 1.0 : 0.0;
        ASSERT_EQ (step (ring, (double) n + 1.0), expected) << "after write " << n;
    }
}

TEST (LatencyRing, ClearGivesSeventyTwoZeros)
{
    OneRing ring;
    for (int n = 0; n < 100; ++n)
        step (ring, 1.0);
    ring.clear();
    EXPECT_EQ (ring.index, 0);
    for (int n = 0; n < 72; ++n)
        ASSERT_EQ (step (ring, 5.0), 0.0) << n;
    EXPECT_EQ (step (ring, 5.0), 5.0);
}

/** Clearing one ring of a set zeroes only that ring and keeps the shared index, so the others
    still give what was put 72 samples before. */
TEST (LatencyRing, ClearingOneRingKeepsTheOthersAndTheIndex)
{
    LatencyRings<3> rings;
    const auto put = [&rings] (double x)
    {
        rings.advance();
        for (int r = 0; r < 3; ++r)
            rings.put (r, x * (r + 1));
    };
    for (int n = 0; n < 100; ++n)
        put ((double) (n + 1));
    const int index = rings.index;
    rings.clearRing (1);
    EXPECT_EQ (rings.index, index);
    for (int n = 100; n < 100 + 72; ++n)
    {
        put (7.0);
        // At n = 100 this is 29, put when n was 28; at n = 171 it is 100, the last value put
        // before ring 1 was cleared.
        const double before = (double) (n - 72 + 1);
        ASSERT_EQ (rings.delayed (0), before) << n;
        ASSERT_EQ (rings.delayed (1), 0.0) << n;
        ASSERT_EQ (rings.delayed (2), before * 3.0) << n;
    }
    put (7.0);
    EXPECT_EQ (rings.delayed (1), 14.0);
}

struct GainCase
{
    const char* name;
    double gain;
};

class SaturatorGain : public ::testing::TestWithParam<GainCase> {};

TEST_P (SaturatorGain, SteadyUnitInputGivesExactlyOneWhenNormalised)
{
    LogCoshSaturator saturator;
    saturator.setGain (GetParam().gain);
    double y = 0.0;
    // The first call averages the curve over the step up to 1. From the second call on both ends
    // are 1, so the output is tanh (gain) times the normalisation 1 / tanh (gain).
    for (int i = 0; i < 8; ++i)
        y = saturator.process (1.0);
    EXPECT_NEAR (y, 1.0, 1e-12);
}

TEST_P (SaturatorGain, FixedScaleGivesTanhOfGain)
{
    // The constructor argument holds the normalisation at 1 whatever setGain is given, so gain 0.2
    // settles at about 0.1974.
    LogCoshSaturator saturator (1);
    saturator.setGain (GetParam().gain);
    double y = 0.0;
    for (int i = 0; i < 8; ++i)
        y = saturator.process (1.0);
    EXPECT_NEAR (y, std::tanh (GetParam().gain), 1e-12);
}

TEST_P (SaturatorGain, SlowSignalsFollowTheCurve)
{
    // For a slowly moving input the mean over each step equals the curve at the step's middle.
    LogCoshSaturator saturator;
    saturator.setGain (GetParam().gain);
    double previous = 0.0;
    double worst = 0.0;
    for (int i = 1; i < 20000; ++i)
    {
        // The input moves by at most about 4.7e-4 per sample. At gain 20 the mean then differs
        // from the midpoint value by about 3e-6, which sets how tight the limit below can be.
        const double u = 1.5 * std::sin (2.0 * std::numbers::pi * i / 20000.0);
        const double y = saturator.process (u);
        const double expected = saturator.normalisation * std::tanh (saturator.gain * 0.5 * (u + previous));
        worst = std::max (worst, std::abs (y - expected));
        previous = u;
    }
    EXPECT_LT (worst, 1e-5);
}

INSTANTIATE_TEST_SUITE_P (Table, SaturatorGain, ::testing::Values (
    GainCase { "subAtZeroDrive", 0.2 },
    GainCase { "subAtPreparation", 0.395 },
    GainCase { "unit", 1.0 },
    GainCase { "subAtFullDrive", 1.5 },
    GainCase { "filterDriveAt24dB", 2.38 },
    GainCase { "hard", 20.0 }), velkhorn::test::caseName);

TEST (LogCoshSaturator, InitialNormalisationIsThatOfUnitGain)
{
    LogCoshSaturator free;
    EXPECT_DOUBLE_EQ (free.normalisation, 1.0 / std::tanh (1.0));
    LogCoshSaturator fixed (1);
    EXPECT_EQ (fixed.normalisation, 1.0);
}

TEST (LogCoshSaturator, EqualConsecutiveInputsUseTheMidpointForm)
{
    LogCoshSaturator saturator (1);
    saturator.process (0.7);
    const double y = saturator.process (0.7);
    EXPECT_TRUE (std::isfinite (y));
    EXPECT_DOUBLE_EQ (y, std::tanh (0.7));
    // Nearly equal inputs too.
    const double z = saturator.process (0.7 + 5e-7);
    // Dividing a difference of antiderivatives by 5e-7 would magnify rounding to about 1e-10, far
    // beyond this tolerance, so nearly equal inputs need the midpoint form as well.
    EXPECT_NEAR (z, std::tanh (0.7 + 2.5e-7), 1e-15);
}

TEST (LogCoshSaturator, HugeInputsNeitherOverflowNorExceedTheCeiling)
{
    LogCoshSaturator saturator (1);
    // cosh overflows a double near 710, so the logarithm of a plain cosh would already be infinite
    // at 1e3. A mean of tanh stays within 1; the 1e-9 leaves room for rounding.
    for (double u : { 1.0e3, -1.0e6, 1.0e12, 3.0, -1.0e300 })
    {
        const double y = saturator.process (u);
        ASSERT_TRUE (std::isfinite (y)) << u;
        ASSERT_LE (std::abs (y), 1.0 + 1e-9) << u;
    }
}

TEST (LogCoshSaturator, SetGainKeepsTheHistoryConsistent)
{
    LogCoshSaturator saturator;
    saturator.process (0.5);
    saturator.setGain (0.395);
    // The stored antiderivative has to belong to the new gain, or the next quotient would subtract
    // values of two different curves.
    EXPECT_DOUBLE_EQ (saturator.previousAntiderivative, saturator.antiderivative (0.5));
    saturator.clear();
    EXPECT_EQ (saturator.previousInput, 0.0);
    EXPECT_EQ (saturator.previousAntiderivative, 0.0);
}
} // namespace
