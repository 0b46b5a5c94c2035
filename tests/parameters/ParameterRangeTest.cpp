/*
 * Table-driven checks of the arithmetic beneath the parameters: mapping between normalised and
 * real values, snapping to a step, and turning values into text. Each table row becomes a test of
 * its own, and a small spec builds a fresh range for every case, so the cases share no mutable
 * state. The range tables also feed in values beyond the ends, NaN and infinities, and expect a
 * finite, legal result each time. The last tests cover the two helpers that derive a number of
 * decimals and a decimal scale from a step.
 */
#include "parameters/ParameterRange.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using velkhorn::parameters::Parameter;
using velkhorn::parameters::range;

namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Plain numbers from which make() builds the range, so the tables can hold specs as constants.
struct RangeSpec
{
    double min, max, step, centre; // centre NaN: linear
    juce::NormalisableRange<float> make() const
    {
        // NaN is not equal even to itself, so the marker for a linear range has to be found with
        // isnan.
        return std::isnan (centre) ? range (min, max, step) : range (min, max, step, centre);
    }
};

const RangeSpec glide { 0, 2000, 0.01, 200 };
const RangeSpec bipolar { -100, 100, 0.5, nan };
const RangeSpec lfoRate { 0.02, 20, 0.001, 2 };
const RangeSpec bend { 0, 24, 1, nan };

enum class Direction { from0To1, to0To1, snap };

// One conversion: the input goes through the range in the given direction. The text in what is
// printed on failure.
struct RangeCase
{
    const char* what;
    RangeSpec spec;
    Direction direction;
    double input;
    double expected;
};

class RangeFunctions : public ::testing::TestWithParam<RangeCase> {};

TEST_P (RangeFunctions, MapValue)
{
    const auto& c = GetParam();
    auto r = c.spec.make();
    // The range works in float, so the input is narrowed first; NaN and the infinities survive
    // that.
    const auto x = (float) c.input;
    float result = 0;
    switch (c.direction)
    {
        case Direction::from0To1: result = r.convertFrom0to1 (x); break;
        case Direction::to0To1: result = r.convertTo0to1 (x); break;
        case Direction::snap: result = r.snapToLegalValue (x); break;
    }
    EXPECT_TRUE (std::isfinite (result)) << c.what;
    // The tolerance is relative above 1 and absolute below it. At 2000 it is 0.002, still less
    // than glide's step of 0.01, so landing on a neighbouring step fails.
    EXPECT_NEAR (result, c.expected, 1e-6 * std::max (1.0, std::abs (c.expected))) << c.what;
}

// Snapping goes to the nearest step: 0.26 / 0.5 = 0.52 rounds to one step, 0.24 / 0.5 = 0.48 to
// none. It also applies after denormalising: 0.51 of 24 is 12.24, which becomes 12. Infinities go
// to the end on their side, and NaN goes to the minimum.
INSTANTIATE_TEST_SUITE_P (Table, RangeFunctions, ::testing::Values (
    RangeCase { "centre sits mid-travel", glide, Direction::from0To1, 0.5, 200 },
    RangeCase { "centre normalises to 0.5", glide, Direction::to0To1, 200, 0.5 },
    RangeCase { "normalised ends", glide, Direction::from0To1, 1.0, 2000 },
    RangeCase { "above 1 gives max", glide, Direction::from0To1, 1.7, 2000 },
    RangeCase { "below 0 gives min", glide, Direction::from0To1, -0.3, 0 },
    RangeCase { "value above max normalises to 1", glide, Direction::to0To1, 5000, 1 },
    RangeCase { "value below min normalises to 0", glide, Direction::to0To1, -5, 0 },
    RangeCase { "linear centre", bipolar, Direction::from0To1, 0.5, 0 },
    RangeCase { "snap up to the step", bipolar, Direction::snap, 0.26, 0.5 },
    RangeCase { "snap down to the step", bipolar, Direction::snap, 0.24, 0 },
    RangeCase { "three decimals kept", lfoRate, Direction::snap, 1.23449, 1.234 },
    RangeCase { "three decimals rounded", lfoRate, Direction::snap, 1.2346, 1.235 },
    RangeCase { "skewed lfo centre", lfoRate, Direction::from0To1, 0.5, 2 },
    RangeCase { "whole steps", bend, Direction::from0To1, 0.51, 12 },
    RangeCase { "NaN normalised gives min", glide, Direction::from0To1, nan, 0 },
    RangeCase { "NaN value normalises to 0", glide, Direction::to0To1, nan, 0 },
    RangeCase { "NaN snaps to min", bipolar, Direction::snap, nan, -100 },
    RangeCase { "+inf normalised gives max", glide, Direction::from0To1, inf, 2000 },
    RangeCase { "-inf normalised gives min", glide, Direction::from0To1, -inf, 0 },
    RangeCase { "+inf value normalises to 1", glide, Direction::to0To1, inf, 1 },
    RangeCase { "-inf value normalises to 0", glide, Direction::to0To1, -inf, 0 },
    RangeCase { "+inf snaps to max", bipolar, Direction::snap, inf, 100 },
    RangeCase { "-inf snaps to min", bipolar, Direction::snap, -inf, -100 }),
    velkhorn::test::caseName);

TEST (Range, IntervalIsTheStep)
{
    EXPECT_FLOAT_EQ (glide.make().interval, 0.01f);
    EXPECT_FLOAT_EQ (bend.make().interval, 1.0f);
    EXPECT_FLOAT_EQ (lfoRate.make().interval, 0.001f);
}

TEST (Range, SkewOfGlideMatchesItsCentre)
{
    // ln 0.5 / ln 0.1: a quarter of the way in normalised terms is 0.25^(1/skew) of the span.
    const double skew = 0.3010299956639812;
    auto r = glide.make();
    // Worked through, 0.25^(1 / 0.30103) is 0.01, and 0.01 of the 2000 span is 20. The expected
    // value is rounded to the step of 0.01 as the range does.
    EXPECT_NEAR (r.convertFrom0to1 (0.25f), std::round (2000.0 * std::pow (0.25, 1.0 / skew) * 100.0) / 100.0, 0.01);
}

// A maximumLength of zero or less means no limit; a positive one cuts the finished text to that
// many characters.
struct TextCase
{
    int decimals;
    float value;
    int maximumLength;
    const char* expected;
};

class ValueText : public ::testing::TestWithParam<TextCase> {};

TEST_P (ValueText, Formats)
{
    const auto& c = GetParam();
    EXPECT_EQ (Parameter::formatter (c.decimals) (c.value, c.maximumLength), juce::String (c.expected))
        << c.decimals << " decimals of " << c.value;
}

// A value that rounds to zero loses its minus sign, so -0.001 reads "0.00". Exact ties go to the
// even digit: 2.5 gives "2", 3.5 gives "4" and -12.25 gives "-12.2". The cut to a length comes
// after rounding and may fall right behind the point, as in "40.".
INSTANTIATE_TEST_SUITE_P (Table, ValueText, ::testing::Values (
    TextCase { 2, 40.0f, 0, "40.00" },
    TextCase { 2, -0.001f, 0, "0.00" },
    TextCase { 2, -0.006f, 0, "-0.01" },
    TextCase { 0, -0.4f, 0, "0" },
    TextCase { 0, -0.6f, 0, "-1" },
    TextCase { 0, 2.5f, 0, "2" },
    TextCase { 0, 3.5f, 0, "4" },
    TextCase { 1, -0.04f, 0, "0.0" },
    TextCase { 1, -12.25f, 0, "-12.2" },
    TextCase { 2, 40.0f, 3, "40." },
    TextCase { 2, 40.0f, -1, "40.00" },
    TextCase { 1, 1234.5f, 2, "12" }),
    [] (const auto& testInfo)
    {
        using velkhorn::test::numberText;
        // The length has to be part of the name: 40 with 2 decimals occurs with three different
        // lengths, and GoogleTest needs unique names.
        return velkhorn::test::readableName (numberText (testInfo.param.value) + " decimals " + numberText (testInfo.param.decimals)
                                             + " length " + numberText (testInfo.param.maximumLength));
    });

struct DecimalsCase
{
    float interval;
    int decimals;
};

class TextDecimals : public ::testing::TestWithParam<DecimalsCase> {};

// The text shows at most two decimals, so a step of 0.001 still gives 2. An interval of zero or
// below has no step to go by and gives 2 as well.
TEST_P (TextDecimals, FromInterval)
{
    EXPECT_EQ (velkhorn::parameters::textDecimalsForInterval (GetParam().interval), GetParam().decimals);
}

INSTANTIATE_TEST_SUITE_P (Table, TextDecimals, ::testing::Values (
    DecimalsCase { 1.0f, 0 }, DecimalsCase { 0.1f, 1 }, DecimalsCase { 0.5f, 1 },
    DecimalsCase { 0.01f, 2 }, DecimalsCase { 0.001f, 2 }, DecimalsCase { 0.0f, 2 },
    DecimalsCase { -1.0f, 2 }),
    [] (const auto& testInfo) { return velkhorn::test::readableName ("interval " + velkhorn::test::numberText (testInfo.param.interval)); });

// The scale is the power of ten that makes the step a whole number: 0.5 * 10 = 5 and 0.001 * 1000
// = 1. Unlike the text decimals it does not stop at two places.
TEST (DecimalScale, FromStep)
{
    using velkhorn::parameters::decimalScaleForStep;
    EXPECT_EQ (decimalScaleForStep (1.0), 1.0);
    EXPECT_EQ (decimalScaleForStep (0.1), 10.0);
    EXPECT_EQ (decimalScaleForStep (0.5), 10.0);
    EXPECT_EQ (decimalScaleForStep (0.01), 100.0);
    EXPECT_EQ (decimalScaleForStep (0.001), 1000.0);
    // No power of ten makes a third whole, so the result is the upper limit of a million.
    EXPECT_EQ (decimalScaleForStep (1.0 / 3.0), 1.0e6);
}
} // namespace
