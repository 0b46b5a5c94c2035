#include "processor/engine/grind/VoiceFilter.h"
#include "reference/LiteralVoices.h"

#include "support/SignalAnalysis.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>

using velkhorn::reference::SvfSection;
using velkhorn::reference::VoiceFilter;

namespace
{
constexpr double baseRate = 48000.0;
constexpr double oversampledRate = 4.0 * baseRate;
// Small-signal gain of the drive stage at 0 dB: d/ds of tanh(0.15 s) / tanh(0.15).
const double driveSlope = 0.15 / std::tanh (0.15);

VoiceFilter preparedFilter (double cutoffHz, double resonance, double driveGain = 0.15)
{
    VoiceFilter filter;
    filter.prepare (baseRate);
    filter.setDriveGain (driveGain);
    filter.setResonance (resonance);
    filter.setCutoff (cutoffHz, baseRate);
    return filter;
}

/** Steady-state gain of the filter for a small sine at `hz` (the soft limits
    stay far from their knees at this level). */
double sineGain (VoiceFilter filter, double hz, double amplitude = 1.0e-3)
{
    const double cycles = hz / oversampledRate;
    const int settle = (int) oversampledRate / 4;
    // About a quarter second, cut at a whole number of periods.
    const double periods = std::max (4.0, std::floor (hz / 4.0));
    const int length = (int) std::lround (periods / cycles);
    std::complex<double> sum;
    for (int n = 0; n < settle + length; ++n)
    {
        const double y = filter.tick (amplitude * std::sin (2.0 * std::numbers::pi * cycles * n));
        if (n >= settle)
            sum += y * std::polar (1.0, -2.0 * std::numbers::pi * cycles * n);
    }
    return 2.0 * std::abs (sum) / length / amplitude;
}

struct LimitCase
{
    const char* name;
    double rate;
    double requested;
    double held;
};

class VoiceFilterCutoffLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P (VoiceFilterCutoffLimit, HoldsTheCutoffInsideItsRange)
{
    const auto& c = GetParam();
    VoiceFilter filter;
    filter.prepare (c.rate);
    filter.setCutoff (c.requested, c.rate);
    EXPECT_DOUBLE_EQ (filter.cutoffHz, c.held);
    EXPECT_DOUBLE_EQ (filter.section1.coefficient, std::tan (std::numbers::pi * c.held / (4.0 * c.rate)));
}

INSTANTIATE_TEST_SUITE_P (Table, VoiceFilterCutoffLimit, ::testing::Values (
    LimitCase { "above48k", 48000.0, 30000.0, 21600.0 },
    LimitCase { "above44k", 44100.0, 50000.0, 19845.0 },
    LimitCase { "below10Hz", 44100.0, 3.0, 10.0 },
    LimitCase { "inside", 48000.0, 440.0, 440.0 }), velkhorn::test::caseName);

TEST (VoiceFilter, PassesASteadyOneAsOne)
{
    auto filter = preparedFilter (1000.0, 0.5);
    double y = 0.0;
    for (int n = 0; n < 20000; ++n)
        y = filter.tick (1.0);
    EXPECT_NEAR (y, 1.0, 1.0e-9);
    EXPECT_NEAR (driveSlope, 1.0075, 1.0e-4);
}

class VoiceFilterCutoffTracking : public ::testing::TestWithParam<double> {};

/** The analog four-pole prototype at w = f / fc: 1 / (1 - w^2 + j R w) for
    each section, R = 2 and sqrt 2 at resonance 0. */
double prototypeGain (double w)
{
    const auto section = [w] (double r) { return 1.0 / std::abs (std::complex<double> (1.0 - w * w, r * w)); };
    return section (2.0) * section (std::sqrt (2.0));
}

// Whatever the cutoff, the response follows the prototype around it: at the
// cutoff 1 / R = 0.5 for the first section and 1 / sqrt 2 for the second
// (-9 dB at resonance 0), an octave below about -2.2 dB, two octaves above
// close to -49 dB as the four poles take over.
TEST_P (VoiceFilterCutoffTracking, FollowsTheFourPoleResponseAroundTheCutoff)
{
    const double fc = GetParam();
    const auto filter = preparedFilter (fc, 0.0);
    EXPECT_NEAR (sineGain (filter, fc), driveSlope * 0.5 / std::sqrt (2.0), 0.002);
    for (const double w : { 0.25, 0.5, 2.0, 4.0 })
    {
        // The trapezoidal form maps the prototype's frequency axis through tan;
        // the drive's antiderivative form averages neighbouring samples, a
        // factor cos(pi f / rate).
        const double f = fc * w;
        const double warped = std::tan (std::numbers::pi * f / oversampledRate) / std::tan (std::numbers::pi * fc / oversampledRate);
        const double measured = sineGain (filter, f) / driveSlope / std::cos (std::numbers::pi * f / oversampledRate);
        EXPECT_NEAR (velkhorn::test::decibels (measured * measured),
                     velkhorn::test::decibels (prototypeGain (warped) * prototypeGain (warped)), 0.1) << "at " << w << " x cutoff";
    }
}

INSTANTIATE_TEST_SUITE_P (Cutoffs, VoiceFilterCutoffTracking, ::testing::Values (65.0, 261.6, 1000.0, 4186.0),
                          [] (const auto& param) { return "at" + std::to_string ((int) param.param) + "Hz"; });

struct ResonanceCase
{
    const char* name;
    double resonance;
    double damping;
};

class VoiceFilterResonance : public ::testing::TestWithParam<ResonanceCase> {};

// The damping law R = 2 (1 - r)^2 - 0.06 r^8, read from the signal: the gain
// at the cutoff is 1 / (sqrt 2 R) (times the drive's small-signal gain), and
// toward the top of the range the peak of the response sits at the cutoff.
TEST_P (VoiceFilterResonance, PeakRisesAsTheDampingLawSays)
{
    const auto& c = GetParam();
    constexpr double fc = 1000.0;
    const auto filter = preparedFilter (fc, c.resonance);
    const double atCutoff = sineGain (filter, fc);
    EXPECT_NEAR (atCutoff / (driveSlope / (std::sqrt (2.0) * c.damping)), 1.0, 0.01);

    if (c.resonance >= 0.7)
    {
        double peakHz = 0.0, peakGain = 0.0;
        for (int step = -12; step <= 12; ++step)
        {
            const double hz = fc * std::pow (2.0, step / 96.0);
            const double gain = sineGain (filter, hz);
            if (gain > peakGain)
                peakGain = gain, peakHz = hz;
        }
        EXPECT_NEAR (peakHz / fc, 1.0, 0.03);
        EXPECT_GE (peakGain, atCutoff);
    }
}

INSTANTIATE_TEST_SUITE_P (Law, VoiceFilterResonance, ::testing::Values (
    ResonanceCase { "r0", 0.0, 2.0 },
    ResonanceCase { "r30", 0.3, 0.98 - 0.06 * 6.561e-5 },
    ResonanceCase { "r50", 0.5, 0.5 - 0.06 / 256.0 },
    ResonanceCase { "r70", 0.7, 0.18 - 0.06 * 0.05764801 },
    ResonanceCase { "r80", 0.8, 0.08 - 0.06 * 0.16777216 }), velkhorn::test::caseName);

TEST (VoiceFilter, FullResonanceRingsOnAtABoundedLevelNearTheCutoff)
{
    constexpr double fc = 2000.0;
    auto filter = preparedFilter (fc, 1.0);
    ASSERT_LT (filter.damping, 0.0);

    double peak = 0.0, sumOfSquares = 0.0;
    int crossings = 0;
    double previous = 0.0;
    const int length = (int) oversampledRate;
    for (int n = 0; n < 2 * length; ++n)
    {
        const double y = filter.tick (n == 0 ? 1.0 : 0.0);
        if (n >= length)
        {
            peak = std::max (peak, std::abs (y));
            sumOfSquares += y * y;
            if ((previous < 0.0) != (y < 0.0))
                ++crossings;
        }
        previous = y;
    }
    const double rms = std::sqrt (sumOfSquares / length);
    EXPECT_GT (rms, 0.05) << "still oscillating a second after the impulse";
    EXPECT_LT (peak, 4.0) << "held by the soft limit";
    EXPECT_NEAR (crossings / 2.0 / fc, 1.0, 0.1) << "oscillates near the cutoff";
}

TEST (VoiceFilter, StaysBoundedUnderALoudInputAtFullResonance)
{
    auto filter = preparedFilter (500.0, 1.0, 2.38);
    double peak = 0.0;
    for (int n = 0; n < (int) oversampledRate; ++n)
    {
        const double square = (n / 96) % 2 == 0 ? 10.0 : -10.0;
        peak = std::max (peak, std::abs (filter.tick (square)));
    }
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 10.0);
}

TEST (SvfSection, WithoutItsSoftLimitIsTheLinearTwoPole)
{
    // A linear section: superposition holds exactly up to rounding.
    SvfSection a, b, sum;
    for (auto* s : { &a, &b, &sum })
    {
        s->newton = false;
        s->setCoefficients (std::tan (std::numbers::pi * 0.05), 0.3);
    }
    for (int n = 0; n < 2000; ++n)
    {
        const double x1 = std::sin (0.01 * n), x2 = (n % 37 == 0) ? 5.0 : 0.0;
        const auto ya = a.process (x1), yb = b.process (x2), ys = sum.process (x1 + x2);
        ASSERT_NEAR (ys.lowPass, ya.lowPass + yb.lowPass, 1.0e-9);
        ASSERT_NEAR (ys.highPass, ya.highPass + yb.highPass, 1.0e-9);
        // The three outputs of a state-variable section add up to the input
        // with the damping weighting the band-pass.
        ASSERT_NEAR (ys.highPass + 0.3 * ys.bandPass + ys.lowPass, x1 + x2, 1.0e-9);
    }
}
} // namespace
