#include "reference/LiteralVoices.h"

#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <string>

using velkhorn::engine::HalfbandFir;
using velkhorn::reference::HalfbandStage;
using velkhorn::reference::Oversampler;

namespace
{
HalfbandFir designed()
{
    HalfbandFir fir;
    fir.design();
    return fir;
}

/** The complete half-band response (centre 0.5 plus the odd taps) at a
    fraction nu of the higher rate's Nyquist frequency. */
double halfbandResponse (const HalfbandFir& fir, double nu)
{
    double h = 0.5;
    for (int j = 0; j < HalfbandFir::tapCount; ++j)
        h += fir.taps[(std::size_t) j] * std::cos (std::numbers::pi * nu * (2 * j - 47));
    return h;
}

Oversampler preparedChain()
{
    Oversampler chain;
    chain.prepare (48000.0);
    return chain;
}

const auto passThrough = [] (double s) { return s; };

/** Amplitude of the component at `cyclesPerSample` in x, by correlation over a
    stretch holding a whole number of its periods. */
double componentAmplitude (const std::vector<double>& x, std::size_t start, std::size_t length, double cyclesPerSample)
{
    std::complex<double> sum;
    for (std::size_t i = 0; i < length; ++i)
        sum += x[start + i] * std::polar (1.0, -2.0 * std::numbers::pi * cyclesPerSample * (double) (start + i));
    return 2.0 * std::abs (sum) / (double) length;
}

TEST (HalfbandFir, IsSymmetricAlternatingAndSumsToHalf)
{
    const auto fir = designed();
    double sum = 0.0;
    for (int j = 0; j < HalfbandFir::tapCount; ++j)
    {
        const double tap = fir.taps[(std::size_t) j];
        EXPECT_EQ (tap, fir.taps[(std::size_t) (47 - j)]) << "tap " << j;
        // Offsets +-1 are positive, +-3 negative, and so on outward.
        const int distance = std::abs (2 * j - 47);
        EXPECT_EQ (tap > 0.0, ((distance - 1) / 2) % 2 == 0) << "tap " << j;
        sum += tap;
    }
    EXPECT_NEAR (sum, 0.5, 1.0e-15);
}

TEST (HalfbandFir, PassesToFourTenthsAndRejectsFromSixTenthsOfNyquist)
{
    const auto fir = designed();
    double passRipple = 0.0, stopLeak = 0.0;
    for (int i = 0; i <= 4000; ++i)
    {
        const double nu = i / 4000.0;
        const double h = halfbandResponse (fir, nu);
        if (nu <= 0.4)
            passRipple = std::max (passRipple, std::abs (h - 1.0));
        if (nu >= 0.6)
            stopLeak = std::max (stopLeak, std::abs (h));
    }
    EXPECT_LT (passRipple, 1.0e-5);
    EXPECT_LT (stopLeak, 1.0e-5) << velkhorn::test::decibels (stopLeak * stopLeak) << " dB";
    EXPECT_NEAR (halfbandResponse (fir, 0.5), 0.5, 1.0e-15);
}

TEST (HalfbandStage, InterpolationRejectsTheImageBy100Decibels)
{
    // A sine at 0.3 of the input rate: on the doubled stream it sits at 0.15
    // cycles per sample and its image at 0.35 (0.7 of the new Nyquist).
    HalfbandStage stage;
    stage.fir.design();
    std::vector<double> doubled;
    for (int n = 0; n < 3000; ++n)
    {
        const auto pair = stage.interpolate (std::sin (2.0 * std::numbers::pi * 0.3 * n));
        doubled.push_back (pair.even);
        doubled.push_back (pair.odd);
    }
    const double wanted = componentAmplitude (doubled, 1000, 4000, 0.15);
    const double image = componentAmplitude (doubled, 1000, 4000, 0.35);
    EXPECT_NEAR (wanted, 1.0, 1.0e-5);
    EXPECT_LT (image, 1.0e-5);
}

TEST (HalfbandStage, DecimationRejectsWhatWouldFoldBy100Decibels)
{
    // On the doubled rate, 0.35 cycles per sample is 0.7 of the output rate:
    // it would fold to 0.3 of the output rate.
    HalfbandStage stage;
    stage.fir.design();
    std::vector<double> folded, kept;
    HalfbandStage keeper = stage;
    for (int n = 0; n < 3000; ++n)
    {
        const auto at = [] (double cycles, int m) { return std::sin (2.0 * std::numbers::pi * cycles * m); };
        folded.push_back (stage.decimate (at (0.35, 2 * n), at (0.35, 2 * n + 1)));
        kept.push_back (keeper.decimate (at (0.15, 2 * n), at (0.15, 2 * n + 1)));
    }
    EXPECT_LT (componentAmplitude (folded, 1000, 2000, 0.3), 1.0e-5);
    EXPECT_NEAR (componentAmplitude (kept, 1000, 2000, 0.3), 1.0, 1.0e-5);
}

TEST (OversamplerChain, AnImpulseComesOutCentredSeventyTwoSamplesLater)
{
    auto chain = preparedChain();
    std::vector<double> response;
    for (int n = 0; n < 160; ++n)
        response.push_back (chain.processWith (n == 0 ? 1.0 : 0.0, passThrough));

    const auto peak = std::max_element (response.begin(), response.end()) - response.begin();
    EXPECT_EQ (peak, Oversampler::latencySamples);

    // Linear phase: the response mirrors around sample 72 and has unit DC gain.
    double sum = 0.0, moment = 0.0;
    for (int n = 0; n < 160; ++n)
    {
        sum += response[(std::size_t) n];
        moment += n * response[(std::size_t) n];
    }
    EXPECT_NEAR (sum, 1.0, 1.0e-12);
    EXPECT_NEAR (moment / sum, 72.0, 1.0e-9);
    for (int k = 1; k <= 72; ++k)
        EXPECT_NEAR (response[(std::size_t) (72 + k)], response[(std::size_t) (72 - k)], 1.0e-12) << "offset " << k;
}

TEST (OversamplerChain, SettlesToAConstantInputAfterItsLatency)
{
    auto chain = preparedChain();
    double y = 0.0;
    for (int n = 0; n < 300; ++n)
        y = chain.processWith (1.0, passThrough);
    EXPECT_NEAR (y, 1.0, 1.0e-12);
}

TEST (OversamplerChain, IsSilentForItsFirstSamplesAfterAReset)
{
    // The first output an impulse can reach bounds how early any input shows.
    auto chain = preparedChain();
    int firstNonZero = -1;
    for (int n = 0; n < 160 && firstNonZero < 0; ++n)
        if (chain.processWith (n == 0 ? 1.0 : 0.0, passThrough) != 0.0)
            firstNonZero = n;
    ASSERT_GT (firstNonZero, 0);

    std::mt19937 random (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    chain.clear();
    for (int n = 0; n < firstNonZero; ++n)
        EXPECT_EQ (chain.processWith (noise (random), passThrough), 0.0) << "sample " << n;
}

class OversamplerPassBand : public ::testing::TestWithParam<double> {};

// Four half-band passes, each flat within 1e-5 to 0.4 of its Nyquist (the
// inner ones see at most 0.2 of theirs): the chain stays within 4e-5 of unit
// gain, and delays by exactly 72 samples, up to 0.4 of the base rate.
TEST_P (OversamplerPassBand, IsFlatAndDelayedBySeventyTwo)
{
    const double cycles = GetParam();
    auto chain = preparedChain();
    std::vector<double> in, out;
    for (int n = 0; n < 6000; ++n)
    {
        in.push_back (std::sin (2.0 * std::numbers::pi * cycles * n));
        out.push_back (chain.processWith (in.back(), passThrough));
    }
    // 4000 samples hold a whole number of periods of every tested frequency.
    double maxError = 0.0;
    for (int n = 1000; n < 5000; ++n)
        maxError = std::max (maxError, std::abs (out[(std::size_t) n] - in[(std::size_t) (n - 72)]));
    EXPECT_LT (maxError, 4.0e-5) << "at " << cycles << " of the rate";
}

INSTANTIATE_TEST_SUITE_P (Frequencies, OversamplerPassBand, ::testing::Values (0.0025, 0.05, 0.125, 0.25, 0.3, 0.35, 0.4),
                          [] (const auto& param) { return "at" + std::to_string ((int) (param.param * 10000)) + "e4"; });
} // namespace
