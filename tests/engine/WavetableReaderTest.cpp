/*
 * Checks how the reader turns a phase, a frequency and a frame position into a sample. Frequency
 * and sample rate choose a mip level and a crossfade towards the next one, position blends
 * neighbouring frames, and phase picks the point in the cycle. Most tests read a whole cycle at a
 * fixed frequency and compare its spectrum or samples with the shared bank. The last one compares
 * a stateful reader with the stateless function over a sequence whose order matters.
 */
#include "SharedBank.h"
#include "processor/engine/grind/WavetableReader.h"

#include "support/SignalAnalysis.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using velkhorn::engine::WavetableBank;
using velkhorn::engine::WavetableReader;
using velkhorn::test::harmonicAmplitude;

namespace
{
constexpr int n = WavetableBank::cycleLength;

using velkhorn::test::sharedBank;

// The reader holds a plain pointer to the shared bank, so copies of it are cheap and valid as long
// as that bank lives. Position 0 selects the saw frame.
WavetableReader readerAt (double sampleRate, double position = 0.0)
{
    WavetableReader reader;
    reader.bank = &sharedBank();
    reader.sampleRate = sampleRate;
    reader.position = position;
    return reader;
}

/** One cycle read at the table's own sample points. */
std::vector<double> readCycle (const WavetableReader& reader, double frequencyHz)
{
    // Frequency here affects just the choice of level, because the phase is passed in separately.
    // The result is one cycle whatever the frequency, so harmonic k of the note is bin k of the n
    // samples.
    std::vector<double> cycle ((std::size_t) n);
    for (int i = 0; i < n; ++i)
        cycle[(std::size_t) i] = reader.read ((double) i / n, frequencyHz);
    return cycle;
}

// Searches downwards, so the first bin above the noise threshold is the answer. Returns 0 for a
// silent cycle; DC is not considered.
int highestHarmonic (const std::vector<double>& cycle)
{
    for (int k = n / 2; k > 0; --k)
        if (harmonicAmplitude (cycle.data(), n, k) > 1.0e-6)
            return k;
    return 0;
}

struct BandCase
{
    const char* name;
    double sampleRate;
    double frequencyHz;
};

class ReaderBandLimit : public ::testing::TestWithParam<BandCase> {};

// Whatever level the frequency picks, no harmonic read reaches half the rate,
// and the richest admissible level is used (the top harmonic lies above a
// quarter of the rate, unless the bank's richest level already ends lower).
TEST_P (ReaderBandLimit, StaysBelowHalfTheRate)
{
    const auto& c = GetParam();
    const auto cycle = readCycle (readerAt (c.sampleRate), c.frequencyHz);
    const int top = highestHarmonic (cycle);
    // A silent read would give 0 and pass the upper bound below without proving anything.
    ASSERT_GT (top, 0);
    // Example for 1000 Hz at 48 kHz: the level is log2(1023 * 1000 / 24000) + 1 = 6.41, so level 6
    // supplies harmonics up to 15. That is 15 kHz, below 24 kHz, and (15 + 1) * 1000 = 16 kHz is
    // above the 12 kHz quarter. The + 1 allows for limits that sit one below a power of two.
    EXPECT_LT (top * c.frequencyHz, c.sampleRate / 2.0) << "top harmonic " << top;
    EXPECT_GT (std::min (top + 1, 1023) * c.frequencyHz, std::min (c.sampleRate / 4.0, 1023 * c.frequencyHz * 0.99))
        << "top harmonic " << top;
}

INSTANTIATE_TEST_SUITE_P (Table, ReaderBandLimit, ::testing::Values (
    BandCase { "f20at48k", 48000.0, 20.0 },
    BandCase { "f55at48k", 48000.0, 55.0 },
    BandCase { "f100at48k", 48000.0, 100.0 },
    BandCase { "f440at44k", 44100.0, 440.0 },
    BandCase { "f1000at48k", 48000.0, 1000.0 },
    BandCase { "f2093at44k", 44100.0, 2093.0 },
    BandCase { "f2093at96k", 96000.0, 2093.0 },
    BandCase { "f5000at48k", 48000.0, 5000.0 },
    BandCase { "f4000at44k", 44100.0, 4000.0 }), velkhorn::test::caseName);

TEST (WavetableReader, CrossfadesTowardTheNextLevelByTheLevelFraction)
{
    // At 48 kHz, 100 Hz sits at level 3.09: harmonics 64..127 exist only in
    // level 3 and are read at 1 - 0.09 of their level-3 amplitude.
    const auto cycle = readCycle (readerAt (48000.0), 100.0);
    // The level formula written out: log2(4.2625) + 1 = 3.092, less the whole level 3. As the
    // fraction grows from 0 to 1, the top octave of the level climbs from about a quarter of the
    // rate to half of it, and fades out on the way.
    const double fraction = std::log2 (1023.0 * 100.0 / 24000.0) + 1.0 - 3.0;
    ASSERT_NEAR (fraction, 0.09, 0.005);
    for (const int k : { 64, 100, 127 })
    {
        const double table = harmonicAmplitude (sharedBank().cycle (3, 0), n, k);
        EXPECT_NEAR (harmonicAmplitude (cycle.data(), n, k) / table, 1.0 - fraction, 1.0e-5) << "harmonic " << k;
    }
    // 128 is the first harmonic past level 3, and the next level ends lower still, so neither side
    // of the crossfade may supply it.
    EXPECT_LT (harmonicAmplitude (cycle.data(), n, 128), 1.0e-6);
}

// Position 0 to 1 spans the four frames, so position * 3 gives the frame and the mix: 0.5 becomes
// 1.5, halfway from frame 1 to frame 2. Where one frame sounds alone, both indices name it and the
// mix is 0.
struct MorphCase
{
    const char* name;
    double position;
    int frameA;
    int frameB;
    double mix;
};

class ReaderMorph : public ::testing::TestWithParam<MorphCase> {};

TEST_P (ReaderMorph, BlendsNeighbouringFrames)
{
    const auto& c = GetParam();
    // 5 Hz at 48 kHz reads level 0 alone.
    const auto cycle = readCycle (readerAt (48000.0, c.position), 5.0);
    const float* a = sharedBank().cycle (0, c.frameA);
    const float* b = sharedBank().cycle (0, c.frameB);
    for (int i = 0; i < n; i += 7)
        ASSERT_NEAR (cycle[(std::size_t) i], (double) a[i] + ((double) b[i] - (double) a[i]) * c.mix, 1.0e-12) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Table, ReaderMorph, ::testing::Values (
    MorphCase { "sawAt0", 0.0, 0, 0, 0.0 },
    MorphCase { "foldAtOneThird", 1.0 / 3.0, 1, 1, 0.0 },
    MorphCase { "foldSquareHalfway", 0.5, 1, 2, 0.5 },
    MorphCase { "triAt1", 1.0, 3, 3, 0.0 },
    MorphCase { "belowRangeClampsToSaw", -0.5, 0, 0, 0.0 },
    MorphCase { "aboveRangeClampsToTri", 1.7, 3, 3, 0.0 },
    MorphCase { "notANumberReadsSaw", std::numeric_limits<double>::quiet_NaN(), 0, 0, 0.0 }), velkhorn::test::caseName);

TEST (WavetableReader, PhaseZeroReadsTheFirstSample)
{
    const auto reader = readerAt (48000.0, 0.0);
    EXPECT_DOUBLE_EQ (reader.read (0.0, 5.0), (double) sharedBank().cycle (0, 0)[0]);
    // 1.25, -0.75 and 0.25 are exact in binary, so folding them adds no rounding error that could
    // blur the comparison.
    EXPECT_DOUBLE_EQ (reader.read (1.25, 5.0), reader.read (0.25, 5.0)) << "phases fold into one cycle";
    EXPECT_DOUBLE_EQ (reader.read (-0.75, 5.0), reader.read (0.25, 5.0));
}

TEST (WavetableReader, InterpolatesBetweenSamplesOfTheBandLimitedCycle)
{
    // Level 5 (harmonics 2..31) resynthesised from its own spectrum at
    // half-sample phases: the six-point read stays within float precision.
    const auto reader = readerAt (48000.0);
    // Gives log2(16) + 1 = 5, about 375.4 Hz. With no fraction left the next level is not mixed
    // in, and the spectrum of level 5 alone predicts the result.
    const double frequency = 24000.0 / 1023.0 * std::pow (2.0, 4.0); // exactly level 5
    const float* cycle = sharedBank().cycle (5, 0);
    std::vector<std::complex<double>> bins (32);
    for (int k = 0; k < 32; ++k)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
            sum += (double) cycle[i] * std::polar (1.0, -2.0 * std::numbers::pi * k * i / n);
        bins[(std::size_t) k] = sum / (double) n;
    }
    for (int i = 0; i < n; i += 61)
    {
        // Half a sample is the farthest a phase can be from stored points, where interpolation has
        // the most to reconstruct.
        const double phase = (i + 0.5) / n;
        double expected = bins[0].real();
        // The cycle is real, so the negative frequencies mirror the positive ones; twice the real
        // part accounts for both. DC has no mirror and is added once.
        for (int k = 1; k < 32; ++k)
            expected += 2.0 * (bins[(std::size_t) k] * std::polar (1.0, 2.0 * std::numbers::pi * k * phase)).real();
        EXPECT_NEAR (reader.read (phase, frequency), expected, 2.0e-6) << "phase " << phase;
    }
}

TEST (WavetableReader, GivesSilenceForUnusableInput)
{
    const auto reader = readerAt (48000.0, 0.4);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double frequency : { 0.0, -0.0, -100.0, inf, -inf, nan })
        for (const double phase : { 0.0, 0.3, 0.77 })
            EXPECT_EQ (reader.read (phase, frequency), 0.0) << "frequency " << frequency << " phase " << phase;
    EXPECT_EQ (reader.read (nan, 100.0), 0.0);
    EXPECT_EQ (reader.read (inf, 100.0), 0.0);

    WavetableReader unattached;
    EXPECT_EQ (unattached.read (0.3, 100.0), 0.0);
    // Never built, so it has no frames: a bank that is attached but empty must read as silence
    // too.
    WavetableBank empty;
    unattached.bank = &empty;
    EXPECT_EQ (unattached.read (0.3, 100.0), 0.0);
}
/** A kept mip level reads what the band-limited read finds afresh, bit for bit: through held
    and moving frequencies, a rate that changes under the same frequency, and unusable
    frequencies and rates between usable ones (which must not leave a stale level behind). */
TEST (WavetableReader, KeptMipLevelReadsAsTheLevelFoundAfresh)
{
    using velkhorn::engine::readBandLimited;
    const auto& bank = sharedBank();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Read
    {
        double frequency, rate;
    };
    const Read reads[] { { 65.4, 48000.0 }, { 65.4, 48000.0 }, { 65.4, 96000.0 }, { 0.0, 96000.0 },
                         { 65.4, 96000.0 }, { 98.0, 96000.0 }, { nan, 96000.0 },  { 98.0, 96000.0 },
                         { 98.0, 0.0 },     { 98.0, 44100.0 }, { inf, 44100.0 },  { 4000.0, 44100.0 },
                         { 30.0, 44100.0 }, { 30.0, 44100.0 }, { -30.0, 44100.0 }, { 30.0, 44100.0 } };
    // Declared outside the loops so that its state carries from one read to the next. Three phases
    // per entry mean the level is reused before frequency or rate changes.
    velkhorn::engine::KeptMipLevel kept;
    int sounding = 0;
    for (size_t i = 0; i < std::size (reads); ++i)
        for (const double phase : { 0.0, 0.31, 0.999 })
        {
            const auto [frequency, rate] = reads[i];
            const double expected = readBandLimited (bank.samples.data(), bank.frameCount, 1, 2, 0.25, phase, frequency, rate);
            EXPECT_EQ (kept.read (bank.samples.data(), bank.frameCount, 1, 2, 0.25, phase, frequency, rate), expected)
                << "read " << i << ", phase " << phase;
            sounding += expected != 0.0 ? 1 : 0;
        }
    // Guards against a comparison of zeros with zeros: 11 of the 16 entries are usable, giving 33
    // reads that may sound.
    EXPECT_GT (sounding, 20);
}
} // namespace
