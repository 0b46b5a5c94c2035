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
TEST (LatencyRing, DelaysByExactlySeventyTwoWrites)
{
    LatencyRing ring;
    for (int n = 0; n < 500; ++n)
    {
        ring.write ((double) n + 1.0);
        const double expected = n >= 72 ? (double) (n - 72) + 1.0 : 0.0;
        ASSERT_EQ (ring.read(), expected) << "after write " << n;
    }
}

TEST (LatencyRing, ClearGivesSeventyTwoZeros)
{
    LatencyRing ring;
    for (int n = 0; n < 100; ++n)
        ring.write (1.0);
    ring.clear();
    EXPECT_EQ (ring.index, 0);
    for (int n = 0; n < 72; ++n)
    {
        ring.write (5.0);
        ASSERT_EQ (ring.read(), 0.0) << n;
    }
    ring.write (5.0);
    EXPECT_EQ (ring.read(), 5.0);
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
    for (int i = 0; i < 8; ++i)
        y = saturator.process (1.0);
    EXPECT_NEAR (y, 1.0, 1e-12);
}

TEST_P (SaturatorGain, FixedScaleGivesTanhOfGain)
{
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
    EXPECT_NEAR (z, std::tanh (0.7 + 2.5e-7), 1e-15);
}

TEST (LogCoshSaturator, HugeInputsNeitherOverflowNorExceedTheCeiling)
{
    LogCoshSaturator saturator (1);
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
    EXPECT_DOUBLE_EQ (saturator.previousAntiderivative, saturator.antiderivative (0.5));
    saturator.clear();
    EXPECT_EQ (saturator.previousInput, 0.0);
    EXPECT_EQ (saturator.previousAntiderivative, 0.0);
}
} // namespace
