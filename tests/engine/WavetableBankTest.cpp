/*
 * Checks the built wavetable bank by measuring its cycles with a discrete Fourier sum instead of
 * trusting how they were made. The bank is read as mip levels of four frames, where a higher level
 * holds fewer harmonics, and the tests ask for the right band edge, sine loudness and closed-form
 * amplitudes. The bank tests share one bank through sharedBank(), while the sub table and the
 * transform are exercised on local vectors.
 */
#include "SharedBank.h"
#include "processor/engine/grind/WavetableBank.h"

#include "support/SignalAnalysis.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <string>

using velkhorn::engine::WavetableBank;
using velkhorn::engine::harmonicLimit;
using velkhorn::test::harmonicAmplitude;

namespace
{
constexpr int n = WavetableBank::cycleLength;
// 1 / sqrt(2), the RMS of a sine with peak 1. Levels that sound are held to it, so loudness does
// not jump when a reader moves between them.
constexpr double sineRms = 0.70710678118654752;
// Indexed by frame number, so the order must match the bank's frames: the table below relies on 0
// being the saw and 2 the square.
const char* const frameNames[] { "saw", "fold", "square", "tri" };

using velkhorn::test::sharedBank;

class BankLevel : public ::testing::TestWithParam<int> {};

TEST_P (BankLevel, HoldsHarmonicsTwoToItsLimitAtSineLevel)
{
    const int level = GetParam();
    const auto& bank = sharedBank();
    ASSERT_EQ (bank.frameCount, 4);
    // Size is asserted before any cycle pointer is taken, since a short buffer would make the
    // reads below run past its end.
    ASSERT_EQ (bank.samples.size(), (std::size_t) (11 * 4 * n));

    const int limit = harmonicLimit (level);
    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE (frameNames[frame]);
        const float* cycle = bank.cycle (level, frame);

        EXPECT_LT (harmonicAmplitude (cycle, n, 0), 1.0e-6) << "DC";
        EXPECT_LT (harmonicAmplitude (cycle, n, 1), 1.0e-6) << "fundamental";

        if (limit < 2)
        {
            // No harmonic of 2 or more fits: the level is exactly silent.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (cycle[i], 0.0f) << "sample " << i;
            // The remaining checks ask for sine RMS and a top harmonic, which a silent level
            // cannot meet.
            continue;
        }

        EXPECT_NEAR (velkhorn::test::rms (cycle, (std::size_t) n), sineRms, 1.0e-6);

        // The top harmonic of the level is there (every frame has it: the
        // limit is odd), and nothing above it.
        EXPECT_GT (harmonicAmplitude (cycle, n, limit), 5.0e-6) << "harmonic " << limit;
        // Keeping the largest value gives one failure message per frame instead of one per
        // harmonic. The scan includes n / 2, the highest frequency that n samples can hold.
        double above = 0.0;
        for (int k = limit + 1; k <= n / 2; ++k)
            above = std::max (above, harmonicAmplitude (cycle, n, k));
        EXPECT_LT (above, 1.0e-6) << "largest harmonic above " << limit;
    }
}

INSTANTIATE_TEST_SUITE_P (Levels, BankLevel, ::testing::Range (0, 11),
                          [] (const auto& param) { return "level" + std::to_string (param.param); });

struct HarmonicCase
{
    const char* name;
    int frame;
    int harmonic;
    double amplitude;
};

class LevelZeroHarmonic : public ::testing::TestWithParam<HarmonicCase> {};

// Expected amplitudes from the closed forms of the sampled sources: the ramp's
// harmonic k has amplitude 2 / (N sin(pi k / N)), the square's odd harmonics
// 4 / (N sin(pi k / N)) and no even ones; both then scaled so harmonics
// 2..1023 together have the RMS of a full-scale sine.
TEST_P (LevelZeroHarmonic, MatchesTheSampledSource)
{
    const auto& c = GetParam();
    const double measured = harmonicAmplitude (sharedBank().cycle (0, c.frame), n, c.harmonic);
    // The absolute part keeps a usable tolerance where the expected amplitude is 0, as for
    // square2; for saw2 the two parts add up to about 8.2e-7.
    EXPECT_NEAR (measured, c.amplitude, 2.0e-7 + 1.0e-6 * c.amplitude);
}

INSTANTIATE_TEST_SUITE_P (Table, LevelZeroHarmonic, ::testing::Values (
    HarmonicCase { "saw2", 0, 2, 0.6226067416233573 },
    HarmonicCase { "saw3", 0, 3, 0.415071975002806 },
    HarmonicCase { "saw4", 0, 4, 0.3113048358715162 },
    HarmonicCase { "saw10", 0, 10, 0.12452603662426535 },
    HarmonicCase { "saw101", 0, 101, 0.012378288917228124 },
    HarmonicCase { "saw1023", 0, 1023, 0.0019101328109950972 },
    HarmonicCase { "square2", 2, 2, 0.0 },
    HarmonicCase { "square3", 2, 3, 0.6895267824799871 },
    HarmonicCase { "square4", 2, 4, 0.0 },
    HarmonicCase { "square5", 2, 5, 0.41371866554056935 },
    HarmonicCase { "square101", 2, 101, 0.020563088437002504 },
    HarmonicCase { "square1023", 2, 1023, 0.0031731550444136798 }), velkhorn::test::caseName);

TEST (SubTable, IsTheBandLimitedSineTriangle)
{
    std::vector<float> table;
    velkhorn::engine::buildSubTable (table);
    ASSERT_EQ (table.size(), (std::size_t) (11 * n));

    for (int level = 0; level < 11; ++level)
    {
        SCOPED_TRACE ("level " + std::to_string (level));
        const float* cycle = table.data() + level * n;
        // Not even the fundamental fits at the last level, so it must be exactly zero, and the
        // ratios below would have nothing to divide by.
        if (level == 10)
        {
            EXPECT_EQ (velkhorn::test::rms (cycle, (std::size_t) n), 0.0);
            continue;
        }
        EXPECT_NEAR (velkhorn::test::rms (cycle, (std::size_t) n), sineRms, 1.0e-6);
        EXPECT_NEAR (cycle[0], 0.0f, 1.0e-6f) << "sine phase: starts at 0";
        // A triangle of opposite sign also starts at 0, so the quarter-cycle sample is what
        // settles the polarity.
        EXPECT_GT (cycle[n / 4], 0.5f) << "rises first";
        const int limit = harmonicLimit (level);
        // Levels are scaled to equal RMS, so the fundamental's own amplitude depends on how many
        // harmonics share the level. The third harmonic is therefore compared as a ratio, 1 / 3²
        // for a triangle.
        const double fundamental = harmonicAmplitude (cycle, n, 1);
        EXPECT_LT (harmonicAmplitude (cycle, n, 2), 1.0e-6) << "no even harmonics";
        if (limit >= 3)
        {
            EXPECT_NEAR (harmonicAmplitude (cycle, n, 3) / fundamental, 1.0 / 9.0, 1.0e-5);
        }
        // The limit is odd, so limit + 1 is even and missing from a triangle anyway; limit + 2 is
        // the next harmonic that a late cut-off would let through.
        EXPECT_LT (harmonicAmplitude (cycle, n, limit + 2), 1.0e-6) << "nothing above " << limit;
    }
    // A second build leaves a built table alone.
    const auto before = table;
    velkhorn::engine::buildSubTable (table);
    EXPECT_EQ (table, before);
}

TEST (FourierTransform, MatchesDirectSummationAndInverts)
{
    std::vector<std::complex<double>> data (64);
    for (int i = 0; i < 64; ++i)
        data[(std::size_t) i] = { std::sin (0.37 * i * i), std::cos (1.3 * i) };
    // The transform overwrites its argument, so the input is kept for the direct sum and for the
    // round trip.
    const auto original = data;

    ASSERT_TRUE (velkhorn::engine::fourierTransform (data, false));
    for (int k = 0; k < 64; ++k)
    {
        std::complex<double> expected;
        for (int i = 0; i < 64; ++i)
            expected += original[(std::size_t) i] * std::polar (1.0, -2.0 * std::numbers::pi * k * i / 64.0);
        EXPECT_NEAR (std::abs (data[(std::size_t) k] - expected), 0.0, 1.0e-12) << "bin " << k;
    }

    // The inverse does not normalise: after both passes the data is 64 times the input, hence the
    // division below.
    ASSERT_TRUE (velkhorn::engine::fourierTransform (data, true));
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (std::abs (data[(std::size_t) i] / 64.0 - original[(std::size_t) i]), 0.0, 1.0e-13);

    // 48 is even but not a power of two, and the transform must report that by returning false.
    std::vector<std::complex<double>> odd (48);
    EXPECT_FALSE (velkhorn::engine::fourierTransform (odd, false));
}
} // namespace
