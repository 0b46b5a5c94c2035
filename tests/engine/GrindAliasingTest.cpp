// How much of a hard-driven high note falls off its own harmonic series, with
// the voice's filter and shaper at four times the rate against the same chain
// at the base rate.
//
// The bound, from the design: below 0.4 of the base rate fs, anything the two
// decimators fold down comes from their stop bands, at least 100 dB under its
// source. What remains is what the shaper itself folds around the 4x rate:
// only harmonics m f0 within 0.4 fs of 4 fs land below 0.4 fs, that is
// m >= 3.6 fs / f0 (about 76 for MIDI 96 at 44.1 kHz), about 0.8 fs / f0 of
// them (17). A shaper driven into a square wave gives harmonics of at most
// 4 / (pi m) of its level, and the antiderivative form weighs a harmonic at
// 4 fs - fa by |sinc(1 - fa / 4 fs)| <= fa / 4 fs <= 0.1. Seventeen such
// folds, none below m = 76, hold at most 17 x (0.4 / (pi 76))^2 / 2 of the
// power: -46.2 dB (less at 48 kHz, where m starts at 83). The test asks for
// -45 dB. The same chain at the base rate folds
// its harmonics straight into the band; it must come out at least 20 dB worse.
//
// Between 0.4 and 0.5 of fs the half-band transition band lets some folding
// through by design (the price of a flat pass band to 0.4 fs), so the
// measurement stops at 0.4 fs.
#include "SharedBank.h"
#include "processor/engine/grind/WavetableReader.h"
#include "reference/LiteralVoices.h"

#include "support/SignalAnalysis.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <string>

using namespace velkhorn::engine;

namespace
{
constexpr double boundDb = -45.0;
constexpr double oversamplingGainDb = 20.0;

using velkhorn::test::sharedBank;

struct AliasCase
{
    const char* name;
    double rate;
    velkhorn::engine::ShaperCurve curve;
};

/** Off-harmonic share of the power below 0.4 of the rate, in dB. */
double offHarmonicDb (const std::vector<double>& y, double rate, double f0)
{
    const auto power = velkhorn::test::windowedPowerSpectrum (y);
    const double binHz = rate / (double) y.size();
    double total = 0.0, off = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k)
    {
        const double hz = (double) k * binHz;
        total += power[k];
        const double nearest = std::round (hz / f0) * f0;
        // The Kaiser window's main lobe spans about +-7 bins.
        if (std::abs (hz - nearest) > 12.0 * binHz && hz < 0.4 * rate)
            off += power[k];
    }
    return velkhorn::test::decibels (off / total);
}

/** MIDI 96 through one voice at full filter drive (24 dB), full resonance,
    full shaper drive (36 dB), the cutoff two octaves above the note (full
    keytrack at the default cutoff), on the saw frame. */
std::vector<double> renderHighNote (const AliasCase& c, bool oversampled)
{
    const double f0 = 440.0 * std::pow (2.0, (96.0 - 69.0) / 12.0);
    WavetableReader reader;
    reader.bank = &sharedBank();
    reader.sampleRate = c.rate;

    velkhorn::reference::Oversampler voice;
    voice.prepare (c.rate);
    auto& filter = voice.filter;
    auto& shaper = voice.shaper;
    if (! oversampled)
        filter.sampleRate = c.rate;
    filter.setDriveGain (0.15 * std::exp2 (24.0 / 6.020599913279624));
    filter.setResonance (1.0);
    filter.setCutoff (4.0 * f0, c.rate);
    shaper.setCurve (c.curve);
    shaper.setDriveGain (std::pow (10.0, 36.0 / 20.0));
    shaper.setMix (1.0);

    constexpr int length = 1 << 16, settle = 8192;
    std::vector<double> y ((std::size_t) length);
    double phase = 0.0;
    for (int i = 0; i < length + settle; ++i)
    {
        const double s = reader.read (phase, f0);
        phase += f0 / c.rate;
        phase -= std::floor (phase);
        const double out = oversampled ? voice.process (s) : shaper.tick (filter.tick (s));
        if (i >= settle)
            y[(std::size_t) (i - settle)] = out;
    }
    return y;
}

class GrindAliasing : public ::testing::TestWithParam<AliasCase> {};

TEST_P (GrindAliasing, StaysOnTheHarmonicSeriesBelowFourTenthsOfTheRate)
{
    const auto& c = GetParam();
    const double f0 = 440.0 * std::pow (2.0, (96.0 - 69.0) / 12.0);
    const double fourTimes = offHarmonicDb (renderHighNote (c, true), c.rate, f0);
    const double baseRate = offHarmonicDb (renderHighNote (c, false), c.rate, f0);
    EXPECT_LT (fourTimes, boundDb) << "4x: " << fourTimes << " dB, base rate: " << baseRate << " dB";
    EXPECT_LT (fourTimes, baseRate - oversamplingGainDb) << "4x: " << fourTimes << " dB, base rate: " << baseRate << " dB";
}

INSTANTIATE_TEST_SUITE_P (Table, GrindAliasing, ::testing::Values (
    AliasCase { "clipAt44k", 44100.0, velkhorn::engine::ShaperCurve::clip },
    AliasCase { "tanhAt44k", 44100.0, velkhorn::engine::ShaperCurve::tanh },
    AliasCase { "sineFoldAt44k", 44100.0, velkhorn::engine::ShaperCurve::sineFold },
    AliasCase { "linearFoldAt44k", 44100.0, velkhorn::engine::ShaperCurve::linearFold },
    AliasCase { "cubicAt44k", 44100.0, velkhorn::engine::ShaperCurve::cubic },
    AliasCase { "clipAt48k", 48000.0, velkhorn::engine::ShaperCurve::clip },
    AliasCase { "tanhAt48k", 48000.0, velkhorn::engine::ShaperCurve::tanh },
    AliasCase { "sineFoldAt48k", 48000.0, velkhorn::engine::ShaperCurve::sineFold },
    AliasCase { "linearFoldAt48k", 48000.0, velkhorn::engine::ShaperCurve::linearFold },
    AliasCase { "cubicAt48k", 48000.0, velkhorn::engine::ShaperCurve::cubic }), velkhorn::test::caseName);
} // namespace
