// The meter thread's filter sections: the K-weighting of the loudness meters
// and the crossover of the split-band correlation.
#include "processor/meterfeed/MeterBiquad.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <numbers>

namespace
{
using std::numbers::pi;

// Evaluates the section's transfer function on the unit circle from its coefficients alone, so no
// samples are run and s1 and s2 play no part. The feedback terms are added in the denominator, so
// a1 and a2 must be stored with that sign and already scaled to a leading 1.
double responseDb (const MeterBiquad& s, double hz, double rate)
{
    // The negative angle makes this one sample of delay: at a quarter of the rate it is -j, and
    // its square, two samples, is -1.
    const auto z1 = std::polar (1.0, -2.0 * pi * hz / rate);
    const auto z2 = z1 * z1;
    const auto h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    return 20.0 * std::log10 (std::abs (h));
}

// The two sections run in series, so their gains multiply and their decibels add.
double kWeightingDb (double hz, double rate)
{
    MeterBiquad shelf, highPass;
    shelf.setKWeightingShelf (rate);
    highPass.setKWeightingHighPass (rate);
    return responseDb (shelf, hz, rate) + responseDb (highPass, hz, rate);
}

/** Both poles inside the unit circle (the stability triangle of a1, a2). */
bool isStable (const MeterBiquad& s)
{
    // Both comparisons are strict, so a pole on the unit circle fails, and so does a NaN
    // coefficient. The 48 kHz shelf passes narrowly: 1.6907 against 1 + 0.7325.
    return std::abs (s.a2) < 1.0 && std::abs (s.a1) < 1.0 + s.a2;
}
} // namespace

TEST (MeterBiquad, DefaultsPassTheSignalAndResetKeepsCoefficients)
{
    MeterBiquad s;
    EXPECT_DOUBLE_EQ (s.process (0.25), 0.25);
    EXPECT_DOUBLE_EQ (s.process (-1.0), -1.0);

    s.setLowPass (1000.0, 0.7, 48000.0);
    s.process (1.0);
    const double b0 = s.b0;
    s.reset();
    EXPECT_EQ (s.s1, 0.0);
    EXPECT_EQ (s.s2, 0.0);
    EXPECT_EQ (s.b0, b0);
}

TEST (MeterBiquad, KWeightingAt48kHzIsThePublishedFilter)
{
    MeterBiquad shelf, highPass;
    shelf.setKWeightingShelf (48000.0);
    highPass.setKWeightingHighPass (48000.0);

    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1.0e-9);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1.0e-9);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1.0e-9);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1.0e-9);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1.0e-9);

    // The numerator is exactly 1, -2, 1, not scaled for unity gain, hence the exact comparisons.
    // At half the rate the gain is therefore 4 / 3.98012, about 0.04 dB above unity.
    EXPECT_EQ (highPass.b0, 1.0);
    EXPECT_EQ (highPass.b1, -2.0);
    EXPECT_EQ (highPass.b2, 1.0);
    EXPECT_NEAR (highPass.a1, -1.99004745483398, 1.0e-9);
    EXPECT_NEAR (highPass.a2, 0.99007225036621, 1.0e-9);
}

struct KWeightingRateCase
{
    const char* name;
    double rate;
};

class KWeightingAtRate : public ::testing::TestWithParam<KWeightingRateCase>
{
};

TEST_P (KWeightingAtRate, ResponseMatchesTheOneAt48kHz)
{
    const double rate = GetParam().rate;

    // The highest frequency must stay below half the lowest rate in the table, 16000 Hz at 32 kHz.
    for (const double hz : { 20.0, 40.0, 100.0, 500.0, 997.0, 1681.97, 3000.0, 8000.0, 12000.0 })
        EXPECT_NEAR (kWeightingDb (hz, rate), kWeightingDb (hz, 48000.0), 0.02) << hz << " Hz";

    // The head's shelf gives +4 dB at the top, the high-pass cuts the lowest octaves.
    EXPECT_NEAR (kWeightingDb (997.0, rate), 0.691, 0.01);
    EXPECT_LT (kWeightingDb (20.0, rate), -10.0);
}

// 48 kHz is left out because it is the reference and would be compared with itself.
INSTANTIATE_TEST_SUITE_P (Rates, KWeightingAtRate,
    ::testing::Values (KWeightingRateCase { "r32000", 32000.0 }, KWeightingRateCase { "r44100", 44100.0 },
                       KWeightingRateCase { "r88200", 88200.0 }, KWeightingRateCase { "r96000", 96000.0 },
                       KWeightingRateCase { "r192000", 192000.0 }), velkhorn::test::caseName);

TEST (MeterBiquad, CrossoverSectionsStayStableAtAnySplit)
{
    for (const double rate : { 8000.0, 44100.0, 48000.0, 192000.0 })
    {
        // The multiples of the rate straddle the Nyquist limit: at 8000 Hz they give 3520, 4000,
        // 5600 and 40000 Hz.
        for (const double hz : { 0.0, 1.0, 20.0, 120.0, 0.44 * rate, 0.5 * rate, 0.7 * rate, 5.0 * rate, 1.0e9 })
        {
            for (const double q : { 0.5097955791041592, 2.5629154477415055 })
            {
                MeterBiquad low, high;
                low.setLowPass (hz, q, rate);
                high.setHighPass (hz, q, rate);
                EXPECT_TRUE (isStable (low)) << rate << " Hz rate, split " << hz;
                EXPECT_TRUE (isStable (high)) << rate << " Hz rate, split " << hz;
            }
        }
    }
}

TEST (MeterBiquad, KWeightingStaysStableAtOddRates)
{
    for (const double rate : { 1.0, 100.0, 2000.0, 8000.0, 1.0e7 })
    {
        MeterBiquad shelf, highPass;
        shelf.setKWeightingShelf (rate);
        highPass.setKWeightingHighPass (rate);
        EXPECT_TRUE (isStable (shelf)) << rate;
        EXPECT_TRUE (isStable (highPass)) << rate;
    }
}

TEST (MeterBiquad, UnusableRateLeavesTheSectionAsItWas)
{
    // NaN needs its own case because it compares false with everything, so a plain test for rate
    // <= 0 lets it through.
    for (const double rate : { 0.0, -48000.0, std::nan (""), (double) INFINITY })
    {
        MeterBiquad s;
        // Starting from a real low-pass tells an untouched section from one put back to its
        // pass-through defaults.
        s.setLowPass (120.0, 0.7, 48000.0);
        const MeterBiquad before = s;
        s.setKWeightingShelf (rate);
        s.setKWeightingHighPass (rate);
        s.setLowPass (120.0, 0.7, rate);
        s.setHighPass (120.0, 0.7, rate);
        EXPECT_EQ (s.b0, before.b0);
        EXPECT_EQ (s.a1, before.a1);
        EXPECT_EQ (s.a2, before.a2);
    }
}
