/*
 * Checks the waveshaping curves at three levels: the bare curve functions, their antiderivatives,
 * and the stateful shaper that drives, biases and mixes a signal through them. A tick scales the
 * input by preGain, adds the bias, and divides the change of the antiderivative since the previous
 * input by the change of the driven input, less the curve's value at the bias. Because the result
 * depends on the previous input, tests of exact values tick once to set the history and compare
 * the second output. The last test measures how much aliasing this averaging removes.
 */
#include "processor/engine/grind/Shaper.h"
#include "reference/LiteralVoices.h"

#include "support/SignalAnalysis.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <string>

using velkhorn::reference::Shaper;
using velkhorn::engine::shaperAntiderivative;
using velkhorn::engine::shaperCurve;

namespace
{
// Entry i names curves[i], and the suite runs over Range (0, 6). A new curve needs an entry in
// both tables at the same place and a longer range.
const char* const curveNames[] { "clip", "tanh", "sineFold", "linearFold", "cubic", "unknown" };
using Curve = velkhorn::engine::ShaperCurve;
// The last is no flavour at all: such a value passes v unchanged.
constexpr Curve curves[] { Curve::clip, Curve::tanh, Curve::sineFold, Curve::linearFold, Curve::cubic, static_cast<Curve> (9) };

Shaper shaperWith (Curve curve, double driveDb, double bias, double mix)
{
    Shaper s;
    s.setCurve (curve);
    s.setDriveDecibels (driveDb);
    s.setBias (bias);
    s.setMix (mix);
    return s;
}

class ShaperCurve : public ::testing::TestWithParam<int> {};

TEST_P (ShaperCurve, AntiderivativeDifferentiatesToTheCurve)
{
    const Curve curve = curves[GetParam()];
    constexpr double h = 1.0e-5;
    // The central difference is the mean of the curve over v - h to v + h. The linear fold turns
    // at odd v, where that mean would miss by h / 2 = 5e-6, more than the tolerance. This step
    // keeps the grid clear of those corners.
    for (double v = -7.3; v <= 7.3; v += 0.0917)
    {
        const double slope = (shaperAntiderivative (curve, v + h) - shaperAntiderivative (curve, v - h)) / (2.0 * h);
        EXPECT_NEAR (slope, shaperCurve (curve, v), 2.0e-6) << "v " << v;
    }
}

// Bias shifts the working point, so the curve's value at the bias must be subtracted; otherwise
// silence would come out as a constant offset.
TEST_P (ShaperCurve, SilenceStaysSilentAtAnyBias)
{
    const Curve curve = curves[GetParam()];
    for (const double bias : { 0.0, 0.5, -0.8, 1.0 })
    {
        auto s = shaperWith (curve, 20.0, bias, 1.0);
        for (int n = 0; n < 4; ++n)
            EXPECT_NEAR (s.tick (0.0), 0.0, 1.0e-15) << "bias " << bias;
    }
}

TEST_P (ShaperCurve, ASteadyInputGivesTheCurveItself)
{
    const Curve curve = curves[GetParam()];
    auto s = shaperWith (curve, 6.0, 0.3, 1.0);
    // Sets the history, so the next tick has equal ends and must give the curve itself instead of
    // a quotient of 0 / 0.
    s.tick (0.7);
    const double u = s.preGain * 0.7;
    EXPECT_NEAR (s.tick (0.7), shaperCurve (curve, u + 0.3) - shaperCurve (curve, 0.3), 1.0e-12);
}

TEST_P (ShaperCurve, MixZeroIsTheDrySignal)
{
    const Curve curve = curves[GetParam()];
    auto s = shaperWith (curve, 30.0, 0.4, 0.0);
    for (int n = 0; n < 100; ++n)
    {
        const double x = std::sin (0.3 * n);
        EXPECT_EQ (s.tick (x), x);
    }
}

INSTANTIATE_TEST_SUITE_P (Curves, ShaperCurve, ::testing::Range (0, 6),
                          [] (const auto& param) { return std::string (curveNames[param.param]); });

struct PointCase
{
    const char* name;
    Curve curve;
    double v;
    double f;
};

class ShaperCurvePoint : public ::testing::TestWithParam<PointCase> {};

TEST_P (ShaperCurvePoint, HasItsValue)
{
    const auto& c = GetParam();
    EXPECT_NEAR (shaperCurve (c.curve, c.v), c.f, 1.0e-15);
}

// The linear fold is a triangle: 1, 0, -1, 0 at v = 1, 2, 3, 4. The cubic holds 2/3 above 1, where
// v - v^3 / 3 would turn back to 0.375 at v = 1.5. The sine fold peaks at 2 / pi.
INSTANTIATE_TEST_SUITE_P (Table, ShaperCurvePoint, ::testing::Values (
    PointCase { "linearFoldAt1", Curve::linearFold, 1.0, 1.0 },
    PointCase { "linearFoldAt2", Curve::linearFold, 2.0, 0.0 },
    PointCase { "linearFoldAt3", Curve::linearFold, 3.0, -1.0 },
    PointCase { "linearFoldAt4", Curve::linearFold, 4.0, 0.0 },
    PointCase { "linearFoldAtMinus1", Curve::linearFold, -1.0, -1.0 },
    PointCase { "clipAbove", Curve::clip, 3.0, 1.0 },
    PointCase { "cubicAbove", Curve::cubic, 1.5, 2.0 / 3.0 },
    PointCase { "cubicBelow", Curve::cubic, -1.0, -2.0 / 3.0 },
    PointCase { "sineFoldTop", Curve::sineFold, 1.0, 0.63661977236758138 },
    PointCase { "unknownPasses", static_cast<Curve> (7), 0.37, 0.37 }), velkhorn::test::caseName);

TEST (Shaper, UnknownFlavourKeepsTheNeutralFactor)
{
    auto s = shaperWith (static_cast<Curve> (7), 0.0, 0.0, 1.0);
    EXPECT_DOUBLE_EQ (s.preGain, 1.0);
    // Changing the curve must recompute preGain by itself, with no new call to setDriveDecibels.
    s.setCurve (Curve::tanh);
    EXPECT_DOUBLE_EQ (s.preGain, 0.523);
}

TEST (Shaper, TheParameterChoiceNamesTheFlavour)
{
    using velkhorn::engine::shaperCurveForChoice;
    EXPECT_EQ (shaperCurveForChoice (0.0f), Curve::clip);
    EXPECT_EQ (shaperCurveForChoice (1.0f), Curve::tanh);
    EXPECT_EQ (shaperCurveForChoice (2.0f), Curve::sineFold);
    EXPECT_EQ (shaperCurveForChoice (3.0f), Curve::linearFold);
    EXPECT_EQ (shaperCurveForChoice (4.0f), Curve::cubic);
    for (const float outside : { -1.0f, 5.0f, 99.0f })
        EXPECT_EQ (shaperCurveForChoice (outside), Curve::tanh) << outside;
}

TEST (Shaper, HardDrivenClipApproachesFullScale)
{
    auto s = shaperWith (Curve::clip, 36.0, 0.0, 1.0);
    double top = 0.0, bottom = 0.0;
    for (int n = 0; n < 4000; ++n)
    {
        const double y = s.tick (std::sin (2.0 * std::numbers::pi * n / 400.0));
        top = std::max (top, y);
        bottom = std::min (bottom, y);
    }
    EXPECT_NEAR (top, 1.0, 1.0e-9);
    EXPECT_NEAR (bottom, -1.0, 1.0e-9);
}

TEST (Shaper, SwitchingTheCurveKeepsTheHistory)
{
    auto s = shaperWith (Curve::tanh, 12.0, 0.2, 1.0);
    s.tick (0.5);
    s.setCurve (Curve::cubic);
    // The history is the raw input, before drive, so it stays valid when a new curve brings
    // another preGain.
    EXPECT_EQ (s.previousInput, 0.5);
    // The next quotient uses the new curve at both ends.
    const double u0 = s.preGain * 0.5, u = s.preGain * 0.6;
    // This is the integral from 0 to v of curve (t + 0.2) - curve (0.2), so the offset removal is
    // part of the averaged curve.
    const auto g = [] (double v) { return shaperAntiderivative (Curve::cubic, v + 0.2) - shaperAntiderivative (Curve::cubic, 0.2) - v * shaperCurve (Curve::cubic, 0.2); };
    EXPECT_NEAR (s.tick (0.6), (g (u) - g (u0)) / (u - u0), 1.0e-12);
}

/** Power off the harmonic series of a sine at 1/53.7 of the rate (a ratio
    with no small period) below `bandLimit` (a fraction of the rate),
    relative to the total. */
double offHarmonicShare (Shaper shaper, double bandLimit)
{
    constexpr int n = 1 << 15;
    const double cycles = 1.0 / 53.7;
    std::vector<double> y ((std::size_t) n);
    for (int i = 0; i < n + 1000; ++i)
    {
        const double out = shaper.tick (0.9 * std::sin (2.0 * std::numbers::pi * cycles * i));
        if (i >= 1000)
            y[(std::size_t) (i - 1000)] = out;
    }
    const auto power = velkhorn::test::windowedPowerSpectrum (y);
    double total = 0.0, off = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k)
    {
        const double f = (double) k / n;
        const double h = std::round (f / cycles);
        total += power[k];
        // Harmonics lie about 610 bins apart, and 12 bins on either side are left out to cover the
        // window's main lobe. Bins near DC round to h = 0 and are left out too.
        if (std::abs (f - h * cycles) > 12.0 / n && f < bandLimit)
            off += power[k];
    }
    return off / total;
}

// The antiderivative form averages the curve between samples, which damps the
// harmonics that fold back to low frequencies most. Below a tenth of the rate
// (the base band once the 4x oversampler decimates) the hard clip's folded
// harmonics drop by more than 20 dB against the plain curve.
TEST (Shaper, AntiderivativeFormCutsAliasing)
{
    auto plain = shaperWith (Curve::clip, 36.0, 0.0, 1.0);
    plain.antialias = false;
    // Same settings as plain apart from the antialiasing. Both are passed by value, so the
    // measurement leaves these objects unticked.
    const auto smooth = shaperWith (Curve::clip, 36.0, 0.0, 1.0);
    const double plainDb = velkhorn::test::decibels (offHarmonicShare (plain, 0.1));
    const double smoothDb = velkhorn::test::decibels (offHarmonicShare (smooth, 0.1));
    EXPECT_LT (smoothDb, plainDb - 20.0) << "plain " << plainDb << " dB, antiderivative " << smoothDb << " dB";
}
} // namespace
