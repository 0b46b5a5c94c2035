// The spectrum display's data: where a tone lands, how loud it reads, and
// how the display falls back.
#include "meterfeed/MeterTestDriver.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using metertest::HopDriver;

namespace
{
constexpr int bins = 2048;

/** The range of transform bins a band covers: from lo to hi of its log-spaced
    slice of 20 Hz .. min(rate / 2, 20 kHz), at least bin 1, at most bin 1023;
    first = -1 for a band above the transform's range. */
struct BandBins
{
    int first;
    int last;
};

BandBins bandBins (int band, double rate)
{
    const double binHz = rate / bins;
    const double ratio = std::min (rate / 2.0, 20000.0) / 20.0;
    const double lo = 20.0 * std::pow (ratio, band / 128.0);
    const double hi = 20.0 * std::pow (ratio, (band + 1) / 128.0);
    const int i0 = (int) (lo / binHz);
    if (i0 > 1023)
        return { -1, -1 };
    const int first = std::max (i0, 1);
    return { first, std::clamp ((int) (hi / binHz), first, 1023) };
}

/** The level a band shows for a full-scale sine on the centre of bin m: the
    Hann window gives -6.02 dB at bin m, -12.04 dB at m - 1 and m + 1 and
    nothing elsewhere. */
float expectedBandDb (int band, int m, double rate)
{
    const auto range = bandBins (band, rate);
    if (range.first < 0)
        return -100.0f;
    if (range.first <= m && m <= range.last)
        return (float) (20.0 * std::log10 (0.5));
    if (range.first <= m + 1 && m - 1 <= range.last)
        return (float) (20.0 * std::log10 (0.25));
    return -100.0f;
}

struct ToneCase
{
    const char* name;
    double rate;
    int bin;
};

class SpectrumTone : public ::testing::TestWithParam<ToneCase>
{
};
} // namespace

TEST_P (SpectrumTone, FullScaleSineOnABinCentreReadsMinus6dBInItsBand)
{
    const auto [name, rate, m] = GetParam();
    const double hz = m * rate / bins;
    HopDriver driver (rate);

    // Enough hops for the window to fill and for the leakage of the first,
    // partly empty windows to fall back to the floor.
    driver.hops (80, [&] (std::int64_t n, float& l, float& r) { l = r = metertest::sine (hz, 1.0, rate, n); });
    const auto s = driver.snapshot();

    int bandsAtTone = 0;
    for (int b = 0; b < 128; ++b)
    {
        EXPECT_NEAR (s.spectrumDb[(size_t) b], expectedBandDb (b, m, rate), 0.01) << "band " << b;
        if (std::abs (s.spectrumDb[(size_t) b] - (-6.0206f)) < 0.01f)
            ++bandsAtTone;
    }
    EXPECT_GE (bandsAtTone, 1);

    // The band whose frequency slice holds the tone is among them.
    const double ratio = std::min (rate / 2.0, 20000.0) / 20.0;
    const int band = (int) std::floor (128.0 * std::log (hz / 20.0) / std::log (ratio));
    ASSERT_GE (band, 0);
    ASSERT_LT (band, 128);
    EXPECT_NEAR (s.spectrumDb[(size_t) band], -6.0206f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Tones, SpectrumTone,
    ::testing::Values (ToneCase { "low48k", 48000.0, 4 }, ToneCase { "bass48k", 48000.0, 9 },
                       ToneCase { "mid48k", 48000.0, 85 }, ToneCase { "high48k", 48000.0, 700 },
                       ToneCase { "bass44k", 44100.0, 12 }, ToneCase { "mid44k", 44100.0, 300 },
                       ToneCase { "bass96k", 96000.0, 5 }, ToneCase { "high96k", 96000.0, 400 }), velkhorn::test::caseName);

TEST (Spectrum, SilenceReadsTheFloorInEveryBand)
{
    HopDriver driver;
    driver.silentHops (3);

    for (const float level : driver.snapshot().spectrumDb)
        EXPECT_EQ (level, -100.0f);
}

TEST (Spectrum, BeforeTheFirstHopEveryBandReadsZero)
{
    HopDriver driver;
    for (const float level : driver.snapshot().spectrumDb)
        EXPECT_EQ (level, 0.0f);
}

TEST (Spectrum, LevelsFallBackByOneAndAHalfDecibelsPerHop)
{
    HopDriver driver;
    const double hz = 85 * 48000.0 / bins;
    driver.hops (80, [&] (std::int64_t n, float& l, float& r) { l = r = metertest::sine (hz, 1.0, 48000.0, n); });
    const auto before = driver.snapshot();
    const auto top = std::max_element (before.spectrumDb.begin(), before.spectrumDb.end()) - before.spectrumDb.begin();

    // Four silent hops empty the window; from then on the display only falls.
    driver.silentHops (4);
    const float emptied = driver.snapshot().spectrumDb[(size_t) top];
    EXPECT_LT (emptied, before.spectrumDb[(size_t) top] - 4.0f);
    driver.silentHops (6);
    EXPECT_NEAR (driver.snapshot().spectrumDb[(size_t) top], emptied - 9.0f, 0.001f);

    driver.silentHops (60);
    for (const float level : driver.snapshot().spectrumDb)
        EXPECT_EQ (level, -100.0f);
}

TEST (Spectrum, TheFirstHopSeesAWindowThreeQuartersEmpty)
{
    HopDriver driver;
    const double hz = 85 * 48000.0 / bins;
    driver.hops (1, [&] (std::int64_t n, float& l, float& r) { l = r = metertest::sine (hz, 1.0, 48000.0, n); });
    const auto first = driver.snapshot();
    const float peak = *std::max_element (first.spectrumDb.begin(), first.spectrumDb.end());

    // Only the window's last quarter, where the Hann window tapers off, holds
    // the tone: a fraction of the full -6 dB.
    EXPECT_LT (peak, -12.0f);
    EXPECT_GT (peak, -40.0f);
}
