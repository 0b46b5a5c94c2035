/*
 * Tests the delay line, chorus, widener and note tilt by themselves, one sample at a time and
 * without an engine. The caller owns the line buffers, write positions and chorus phase, so a test
 * first sizes its lines and then hands the same state to every call. Most delays are checked by
 * comparing the output with the input a whole number of samples earlier; at 48 kHz a millisecond
 * is 48 samples. The read-ahead tests run two sets of lines side by side, one worked out ahead and
 * one sample by sample, and demand identical numbers, so a shortcut may change the cost but not
 * the sound.
 */
#include "processor/engine/kernels/EngineKernels.h"
#include "processor/engine/post/Chorus.h"
#include "processor/engine/post/DelayLine.h"
#include "processor/engine/post/Tilt.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <numbers>

using namespace velkhorn::engine;

namespace
{
using std::numbers::pi;

//==============================================================================
struct LineSizeCase
{
    const char* name;
    double seconds;
    double sampleRate;
    // Seconds times rate plus 8 spare samples: 0.05 * 48000 + 8 = 2408. A zero or negative rate
    // leaves just the 8.
    size_t expected;
};

class DelayLineSizes : public ::testing::TestWithParam<LineSizeCase> {};

TEST_P (DelayLineSizes, LengthForRate)
{
    const auto& c = GetParam();
    // Starts from a line with old contents and a position that is not 0, to show that sizing wipes
    // and rewinds as well as changing the length.
    std::vector<double> line (3, 1.0);
    int position = 2;
    sizeDelayLine (line, position, c.seconds, c.sampleRate);
    EXPECT_EQ (line.size(), c.expected);
    EXPECT_EQ (position, 0);
    for (double v : line)
        ASSERT_EQ (v, 0.0);
}

INSTANTIATE_TEST_SUITE_P (Table, DelayLineSizes, ::testing::Values (
    LineSizeCase { "chorusAt48k", 0.05, 48000.0, 2408 },
    LineSizeCase { "widenerAt48k", 0.03, 48000.0, 1448 },
    LineSizeCase { "chorusAt44k1", 0.05, 44100.0, 2213 },
    LineSizeCase { "widenerAt44k1", 0.03, 44100.0, 1331 },
    LineSizeCase { "chorusAt192k", 0.05, 192000.0, 9608 },
    LineSizeCase { "zeroRate", 0.05, 0.0, 8 },
    LineSizeCase { "negativeRate", 0.05, -48000.0, 8 }), velkhorn::test::caseName);

TEST (DelayLine, WholeDelaysReadExactSamples)
{
    std::vector<double> line;
    int position = 0;
    sizeDelayLine (line, position, 0.001, 48000.0); // 56 samples
    // 200 writes go round the 56-sample line more than three times, so the reads also cross the
    // point where it wraps.
    for (int i = 0; i < 200; ++i)
        writeDelayLine (line, position, (double) i);

    // Newest sample is 199; d samples behind it is 199 - d.
    for (int d = 2; d <= 52; ++d)
        EXPECT_DOUBLE_EQ (readDelayLine (line, position, (double) d), 199.0 - d) << d;
}

TEST (DelayLine, FractionalDelaysAreExactOnPolynomials)
{
    // Fifth-order interpolation reproduces a quadratic exactly.
    std::vector<double> line;
    // The line again holds 56 samples, of which the reads below use the newest part.
    int position = 0;
    sizeDelayLine (line, position, 0.001, 48000.0);
    const auto f = [] (double n) { return 0.01 * n * n - 0.3 * n + 2.0; };
    for (int i = 0; i < 100; ++i)
        writeDelayLine (line, position, f ((double) i));

    // The newest sample is f(99), so a delay of 2.25 must give f(96.75), a point between two
    // written samples.
    for (double d : { 2.25, 7.5, 13.875, 40.125 })
        EXPECT_NEAR (readDelayLine (line, position, d), f (99.0 - d), 1e-9) << d;
}

TEST (DelayLine, DelaysAreClampedInsideTheLine)
{
    std::vector<double> line;
    int position = 0;
    // With 8 samples the usable delays run from 2 to 4. The newest value written is 19, so these
    // limits read 17 and 15.
    sizeDelayLine (line, position, 0.0, 48000.0); // 8 samples
    for (int i = 0; i < 20; ++i)
        writeDelayLine (line, position, (double) i);

    EXPECT_DOUBLE_EQ (readDelayLine (line, position, 0.0), 17.0);   // clamped to 2
    EXPECT_DOUBLE_EQ (readDelayLine (line, position, -50.0), 17.0);
    EXPECT_DOUBLE_EQ (readDelayLine (line, position, 1000.0), 15.0); // clamped to N - 4 = 4
    // Converting NaN to an integer index is undefined in C++, so the delay has to be caught before
    // that. Just a finite result is required, not a certain sample.
    EXPECT_TRUE (std::isfinite (readDelayLine (line, position, std::nan (""))));

    // A line that was never sized reads as silence instead of being indexed.
    std::vector<double> empty;
    EXPECT_EQ (readDelayLine (empty, 0, 3.0), 0.0);
}

//==============================================================================
// A stereo test signal through the chorus; returns the output pair per sample.
struct PairSignal
{
    // Both sides must have the same length, since the loops over a pair take their count from the
    // left.
    std::vector<double> left, right;
};

// Every call starts with cleared lines and phase 0, so two runs with different settings can be
// compared directly.
PairSignal runChorus (const ChorusSettings& settings, const PairSignal& input)
{
    std::vector<double> lineLeft, lineRight;
    int indexLeft = 0, indexRight = 0;
    sizeDelayLine (lineLeft, indexLeft, 0.05, settings.sampleRate);
    sizeDelayLine (lineRight, indexRight, 0.05, settings.sampleRate);
    double phase = 0.0;

    // Starts as a copy of the input because processChorus replaces the pair in place.
    PairSignal out { input.left, input.right };
    for (size_t i = 0; i < input.left.size(); ++i)
        processChorus (lineLeft, indexLeft, lineRight, indexRight, phase, settings, out.left[i], out.right[i]);
    return out;
}

// The sides differ in pitch, level and phase unless mono is asked for, so swapped or mixed
// channels show up in the comparisons. The tones assume 48 kHz.
PairSignal makeSignal (int length, bool mono)
{
    PairSignal s;
    for (int i = 0; i < length; ++i)
    {
        s.left.push_back (std::sin (2.0 * pi * 110.0 * i / 48000.0));
        s.right.push_back (mono ? s.left.back() : 0.5 * std::sin (2.0 * pi * 173.0 * i / 48000.0 + 1.0));
    }
    return s;
}

TEST (Chorus, MixZeroOrOffPassesUnchanged)
{
    const auto input = makeSignal (4000, false);
    for (bool on : { true, false })
    {
        ChorusSettings settings;
        settings.on = on;
        // Each pass disables the chorus by one means only: switched on with mix 0, or switched off
        // with mix 1. The match must be exact, so the dry signal may not pass through any
        // rounding.
        settings.mix = on ? 0.0 : 1.0;
        settings.stereo = true;
        const auto out = runChorus (settings, input);
        for (size_t i = 0; i < input.left.size(); ++i)
        {
            ASSERT_EQ (out.left[i], input.left[i]);
            ASSERT_EQ (out.right[i], input.right[i]);
        }
    }
}

TEST (Chorus, DepthZeroStereoDelaysEachChannelBy12Ms)
{
    ChorusSettings settings;
    settings.on = true;
    settings.mix = 1.0;
    // With no depth both taps of a side rest at 12 ms, which is 576 samples, and mix 1 leaves no
    // dry signal in the result.
    settings.depth = 0.0;
    settings.stereo = true;
    const auto input = makeSignal (4000, false);
    const auto out = runChorus (settings, input);
    // Before sample 576 the taps still read the zeros left by sizing the lines.
    for (size_t i = 576; i < input.left.size(); ++i)
    {
        ASSERT_NEAR (out.left[i], input.left[i - 576], 1e-12) << i;
        ASSERT_NEAR (out.right[i], input.right[i - 576], 1e-12) << i;
    }
}

/** Switched on after a stretch off (or at mix 0), the chorus's first wet samples are what played
    while it rested: its lines go on taking the signal. */
TEST (Chorus, SwitchedOnHearsWhatPlayedWhileItRested)
{
    const auto input = makeSignal (4000, false);
    constexpr size_t switchAt = 2000;
    for (bool offBefore : { true, false })
    {
        std::vector<double> lineLeft, lineRight;
        int indexLeft = 0, indexRight = 0;
        sizeDelayLine (lineLeft, indexLeft, 0.05, 48000.0);
        sizeDelayLine (lineRight, indexRight, 0.05, 48000.0);
        double phase = 0.0;
        ChorusSettings settings;
        settings.depth = 0.0;
        settings.stereo = true;
        for (size_t i = 0; i < input.left.size(); ++i)
        {
            // The first half rests in one of two ways: off with mix 1, or on with mix 0. From
            // switchAt on both passes have the same settings.
            settings.on = ! (offBefore && i < switchAt);
            settings.mix = (! offBefore && i < switchAt) ? 0.0 : 1.0;
            double left = input.left[i], right = input.right[i];
            processChorus (lineLeft, indexLeft, lineRight, indexRight, phase, settings, left, right);
            // The first check, at 2000, expects input sample 1424, which arrived during the rest.
            // Lines that stopped taking the signal would fail for the first 576 samples after the
            // switch.
            if (i >= switchAt)
            {
                ASSERT_NEAR (left, input.left[i - 576], 1e-12) << i << (offBefore ? " after off" : " after mix 0");
                ASSERT_NEAR (right, input.right[i - 576], 1e-12) << i << (offBefore ? " after off" : " after mix 0");
            }
        }
    }
}

TEST (Chorus, DepthZeroMonoGivesDelayedMeanOnBothChannels)
{
    ChorusSettings settings;
    settings.on = true;
    settings.mix = 1.0;
    settings.depth = 0.0;
    settings.stereo = false;
    const auto input = makeSignal (4000, false);
    const auto out = runChorus (settings, input);
    for (size_t i = 576; i < input.left.size(); ++i)
    {
        // With stereo off both sides carry the same wet signal, the average of the two inputs 12
        // ms back.
        const double mean = 0.5 * (input.left[i - 576] + input.right[i - 576]);
        ASSERT_NEAR (out.left[i], mean, 1e-12) << i;
        ASSERT_NEAR (out.right[i], mean, 1e-12) << i;
    }
}

// Sums the square of half the difference between the sides, so it is exactly zero when left and
// right are identical.
double sideEnergy (const PairSignal& s, size_t from)
{
    double e = 0.0;
    for (size_t i = from; i < s.left.size(); ++i)
        e += 0.25 * (s.left[i] - s.right[i]) * (s.left[i] - s.right[i]);
    return e;
}

TEST (Chorus, MonoSourceStaysMonoWithStereoOffAndWidensWithStereoOn)
{
    const auto input = makeSignal (48000, true);
    ChorusSettings settings;
    settings.on = true;
    settings.mix = 0.5;
    settings.depth = 1.0;
    settings.rateHz = 1.3;

    settings.stereo = false;
    const auto monoOut = runChorus (settings, input);
    // Exact zero: both outputs must be the very same number, not merely close.
    EXPECT_EQ (sideEnergy (monoOut, 0), 0.0);

    settings.stereo = true;
    const auto stereoOut = runChorus (settings, input);
    EXPECT_GT (sideEnergy (stereoOut, 0), 1.0);

    // The swing is mirrored around 12 ms, so the mid keeps the dry half plus the
    // mean of the four taps, and stays close in level to the mono chorus.
    double midMono = 0.0, midStereo = 0.0;
    // Skips the first 100 ms, well past the longest 18 ms tap, so the filling of the lines does
    // not weigh on the comparison.
    for (size_t i = 4800; i < input.left.size(); ++i)
    {
        const double a = 0.5 * (monoOut.left[i] + monoOut.right[i]);
        const double b = 0.5 * (stereoOut.left[i] + stereoOut.right[i]);
        midMono += a * a;
        midStereo += b * b;
    }
    // A quarter either way in energy is roughly 1 dB.
    EXPECT_NEAR (midStereo / midMono, 1.0, 0.25);
}

TEST (Chorus, DelaySweepsOverTwelvePlusMinusSixMilliseconds)
{
    // An impulse at full depth, mix 1, with the phase held at a quarter cycle
    // (sin = 1, cos = 0): the left taps sit at 18 ms and 12 ms.
    ChorusSettings settings;
    settings.on = true;
    settings.mix = 1.0;
    settings.depth = 1.0;
    settings.stereo = true;
    // Rate 0 keeps the phase where it is set below, so the taps stand still for the whole run.
    settings.rateHz = 0.0;

    std::vector<double> lineLeft, lineRight;
    int indexLeft = 0, indexRight = 0;
    sizeDelayLine (lineLeft, indexLeft, 0.05, 48000.0);
    sizeDelayLine (lineRight, indexRight, 0.05, 48000.0);
    double phase = 0.25;

    std::vector<double> leftOut, rightOut;
    for (int i = 0; i < 2000; ++i)
    {
        // The impulse goes into both sides at sample 0, so the index of each output peak is the
        // delay of a tap in samples.
        double l = i == 0 ? 1.0 : 0.0, r = l;
        processChorus (lineLeft, indexLeft, lineRight, indexRight, phase, settings, l, r);
        leftOut.push_back (l);
        rightOut.push_back (r);
    }
    // Each side averages two taps, so each returns half the impulse: 18 * 48 = 864 and 12 * 48 =
    // 576. The right side mirrors the delays about 12 ms, which puts its peaks at 288 and 576.
    EXPECT_NEAR (leftOut[864], 0.5, 1e-9);  // 18 ms
    EXPECT_NEAR (leftOut[576], 0.5, 1e-9);  // 12 ms
    EXPECT_NEAR (rightOut[288], 0.5, 1e-9); // 24 - 18 = 6 ms
    EXPECT_NEAR (rightOut[576], 0.5, 1e-9); // 24 - 12 = 12 ms
}

TEST (Chorus, PhaseAdvancesAtRateAndFolds)
{
    ChorusSettings settings;
    settings.rateHz = 0.4;
    double phase = 0.0;
    // Three seconds at 0.4 Hz. The tolerance leaves room for the rounding that 144,000 small
    // additions gather.
    for (int i = 0; i < 48000 * 3; ++i)
        advanceChorusPhase (phase, settings);
    EXPECT_NEAR (phase, 0.2, 1e-9); // 1.2 cycles
    // A NaN phase would stay NaN through every addition, so advancing has to put it back to 0.
    phase = std::nan ("");
    advanceChorusPhase (phase, settings);
    EXPECT_EQ (phase, 0.0);
}

/** The sweep worked out ahead against the quick sweep one phase at a time: the rate (Hz) for
    each sample, and every `jumpEvery`th sample's phase set from outside before it (as a
    recovery or a resting chorus leaves it); the mode switched every `modeEvery` samples. With
    `readsAhead` the wet pairs are read ahead too, at the depth for each sample, and every
    `restEvery`th sample only writes the lines (its mix at 0). */
struct SweepAheadCase
{
    const char* name;
    double (*rateAt) (int sample);
    // 0 means no jumps, as it means no rests for restEvery. modeEvery has no such off value: it is
    // used as a divisor and must be at least 1.
    int jumpEvery;
    int modeEvery = 1;
    bool readsAhead = false;
    // Times the 6 ms swing, the default 0.8 keeps the delays between 7.2 and 16.8 ms.
    double (*depthAt) (int sample) = [] (int) { return 0.8; };
    int restEvery = 0;
};

class ChorusSweepsAhead : public ::testing::TestWithParam<SweepAheadCase> {};

TEST_P (ChorusSweepsAhead, GiveTheSameNumbersAsOnePhaseAtATime)
{
    const auto& c = GetParam();
    std::vector<double> lines[4];
    int indexes[4] {};
    for (int k = 0; k < 4; ++k)
        sizeDelayLine (lines[k], indexes[k], 0.05, 48000.0);
    const auto input = makeSignal (5000, false);
    // Declared outside the loop because entries worked out at one sample are used at later ones.
    ChorusSweepAhead ahead;
    ChorusReadsAhead reads;
    double phase = 0.0, plainPhase = 0.0;
    for (int i = 0; i < (int) input.left.size(); ++i)
    {
        ChorusSettings settings;
        settings.on = true;
        // With restEvery 5 the mix is 0 at samples 4, 9, 14 and so on. The lines still move on
        // there, so entries read ahead must stay in step with them.
        settings.mix = c.restEvery > 0 && i % c.restEvery == c.restEvery - 1 ? 0.0 : 0.7;
        settings.depth = c.depthAt (i);
        // The mode flips after each modeEvery samples; with the default of 1 it changes at every
        // sample.
        settings.stereo = i / c.modeEvery % 2 == 0;
        // Both choruses use the quick reads, which is what allows an exact comparison further
        // down.
        settings.quickReads = true;
        settings.rateHz = c.rateAt (i);
        // Both phases jump to the same value before the sample is processed; with jumpEvery 45 the
        // first jump is at sample 44, to 0.044. Entries worked out from the old phase no longer
        // apply after it.
        if (c.jumpEvery > 0 && i % c.jumpEvery == c.jumpEvery - 1)
            phase = plainPhase = 0.001 * (double) (i % 997);
        double left = input.left[(size_t) i], right = input.right[(size_t) i];
        double plainLeft = left, plainRight = right;
        // The plain chorus runs first, while the settings hold no read-ahead pointers; they are
        // added afterwards to the same object.
        processChorus (lines[2], indexes[2], lines[3], indexes[3], plainPhase, settings, plainLeft, plainRight);
        settings.sweepAhead = &ahead;
        settings.readsAhead = c.readsAhead ? &reads : nullptr;
        processChorus (lines[0], indexes[0], lines[1], indexes[1], phase, settings, left, right);
        ASSERT_EQ (phase, plainPhase) << i;
        ASSERT_EQ (left, plainLeft) << i;
        ASSERT_EQ (right, plainRight) << i;
    }
}

// At 2000 Hz the phase folds every 24 samples. The moving rates change every 7 samples and the
// moving depth every 11, so changes fall at different places within the sets. In the last case a
// depth of 2.5 asks for 12 - 15 = -3 ms up to 27 ms, and the result must still equal the plain
// reads.
INSTANTIATE_TEST_SUITE_P (Rates, ChorusSweepsAhead,
                          ::testing::Values (SweepAheadCase { "held", [] (int) { return 0.4; }, 0 },
                                             SweepAheadCase { "heldWithJumps", [] (int) { return 3.0; }, 45 },
                                             SweepAheadCase { "movedEveryFewSamples", [] (int i) { return 0.4 + 0.25 * (i / 7 % 5); }, 0 },
                                             // Fast enough that the phase folds within one set of entries.
                                             SweepAheadCase { "foldingWithJumps", [] (int i) { return i / 100 % 2 == 0 ? 2000.0 : 1900.0; }, 13 },
                                             // The wet pairs read ahead as well.
                                             SweepAheadCase { "readAheadHeld", [] (int) { return 0.4; }, 0, 5000, true },
                                             SweepAheadCase { "readAheadModeEverySample", [] (int) { return 0.4; }, 0, 1, true },
                                             SweepAheadCase { "readAheadModeAndRateMoving", [] (int i) { return 0.4 + 0.25 * (i / 7 % 5); }, 0, 300, true },
                                             SweepAheadCase { "readAheadWithJumps", [] (int) { return 3.0; }, 45, 1000, true },
                                             SweepAheadCase { "readAheadFolding", [] (int i) { return i / 100 % 2 == 0 ? 2000.0 : 1900.0; }, 13, 700, true },
                                             SweepAheadCase { "readAheadDepthMoving", [] (int) { return 0.4; }, 0, 2000, true,
                                                              [] (int i) { return 0.3 + 0.1 * (i / 11 % 6); } },
                                             SweepAheadCase { "readAheadResting", [] (int) { return 0.4; }, 0, 2000, true,
                                                              [] (int) { return 0.8; }, 5 },
                                             // Delays beyond what the lines let be read ahead.
                                             SweepAheadCase { "readAheadTooDeep", [] (int) { return 5.0; }, 0, 2000, true,
                                                              [] (int i) { return i / 500 % 2 == 0 ? 2.5 : 0.9; } }),
                          velkhorn::test::caseName);

/** One of the chorus's settings moved between two samples while wet pairs are read ahead (at
    a sample in the middle of a set of entries): the samples after it take no pair worked out
    before it. `lines` moves the chorus onto another pair of lines of the same length, written
    as far (with another signal) until then. */
struct ReadsAheadMoveCase
{
    const char* name;
    // Applied at every sample from the move onwards, since the loop builds its settings afresh
    // each time.
    void (*move) (ChorusSettings& settings);
    bool lines = false;
};

class ChorusReadsAheadMoved : public ::testing::TestWithParam<ReadsAheadMoveCase> {};

TEST_P (ChorusReadsAheadMoved, TakesNoPairFromBeforeTheMove)
{
    const auto& c = GetParam();
    // Lines 0 to 3 read ahead (0 and 1 until the move, then 2 and 3), 4 to 7 one sample at a time.
    std::vector<double> lines[8];
    int indexes[8] {};
    for (int k = 0; k < 8; ++k)
        sizeDelayLine (lines[k], indexes[k], 0.05, 48000.0);
    const auto input = makeSignal (3000, false);
    ChorusSweepAhead ahead;
    ChorusReadsAhead reads;
    double phase = 0.0, plainPhase = 0.0;
    // Halfway through a set of entries (they start afresh every 16 samples from the first).
    constexpr int moveAt = 1000;
    for (int i = 0; i < (int) input.left.size(); ++i)
    {
        ChorusSettings settings;
        settings.on = true;
        settings.mix = 0.7;
        settings.depth = 0.8;
        settings.stereo = true;
        settings.rateHz = 0.9;
        settings.quickReads = true;
        if (i >= moveAt)
            c.move (settings);
        const int pair = c.lines && i >= moveAt ? 2 : 0;
        // The waiting lines take one sample per step too, so at the move their write positions
        // match those of the lines left behind. Position and length alone then cannot tell the
        // pairs apart; only the different contents do.
        if (c.lines && i < moveAt)
            for (int k : { 2, 3, 6, 7 })
                writeDelayLine (lines[k], indexes[k], 0.5 * input.right[(size_t) i] - 0.25 * input.left[(size_t) i]);
        double left = input.left[(size_t) i], right = input.right[(size_t) i];
        double plainLeft = left, plainRight = right;
        processChorus (lines[4 + pair], indexes[4 + pair], lines[5 + pair], indexes[5 + pair], plainPhase, settings,
                       plainLeft, plainRight);
        settings.sweepAhead = &ahead;
        settings.readsAhead = &reads;
        // The phase runs on across the move for both choruses; just the setting or the lines
        // change.
        processChorus (lines[pair], indexes[pair], lines[1 + pair], indexes[1 + pair], phase, settings, left, right);
        ASSERT_EQ (phase, plainPhase) << i;
        ASSERT_EQ (left, plainLeft) << i;
        ASSERT_EQ (right, plainRight) << i;
    }
}

// The sampleRate case changes the setting but not the lines, which keep their 48 kHz length. The
// lines case has an empty move because its flag does the switching.
INSTANTIATE_TEST_SUITE_P (Settings, ChorusReadsAheadMoved,
                          ::testing::Values (ReadsAheadMoveCase { "rate", [] (ChorusSettings& s) { s.rateHz = 1.7; } },
                                             ReadsAheadMoveCase { "sampleRate", [] (ChorusSettings& s) { s.sampleRate = 44100.0; } },
                                             ReadsAheadMoveCase { "mode", [] (ChorusSettings& s) { s.stereo = false; } },
                                             ReadsAheadMoveCase { "depth", [] (ChorusSettings& s) { s.depth = 0.3; } },
                                             ReadsAheadMoveCase { "lines", [] (ChorusSettings&) {}, true }),
                          velkhorn::test::caseName);

//==============================================================================
TEST (Widener, TenMillisecondsFullBlendDelaysRightOnly)
{
    std::vector<double> line;
    int index = 0;
    // 0.03 s gives 1448 samples, well beyond the 480 that 10 ms needs.
    sizeDelayLine (line, index, 0.03, 48000.0);
    const auto input = makeSignal (3000, false);
    for (size_t i = 0; i < input.right.size(); ++i)
    {
        // Only the right side is handed over, so the left cannot be touched. At blend 1 the result
        // is the delayed signal alone.
        const double r = processWidener (line, index, 48000.0, 10.0, 1.0, input.right[i]);
        if (i >= 480)
        {
            ASSERT_NEAR (r, input.right[i - 480], 1e-12) << i;
        }
    }
}

TEST (Widener, ZeroDelayChangesNothingWhateverTheBlend)
{
    std::vector<double> line;
    int index = 0;
    sizeDelayLine (line, index, 0.03, 48000.0);
    const auto input = makeSignal (3000, false);
    // A read from the line could not give this, as its shortest delay is 2 samples. No delay
    // therefore has to return the input itself, to the last bit, even at full blend.
    for (size_t i = 0; i < input.right.size(); ++i)
        ASSERT_EQ (processWidener (line, index, 48000.0, 0.0, 1.0, input.right[i]), input.right[i]);
}

/** The delay moved up from 0: the first delayed samples are what played at no delay. */
TEST (Widener, DelayMovedUpFromZeroHearsWhatPlayedBefore)
{
    std::vector<double> line;
    int index = 0;
    sizeDelayLine (line, index, 0.03, 48000.0);
    const auto input = makeSignal (3000, false);
    constexpr size_t moveAt = 1500;
    for (size_t i = 0; i < input.right.size(); ++i)
    {
        const double r = processWidener (line, index, 48000.0, i < moveAt ? 0.0 : 10.0, 1.0, input.right[i], true);
        // The first check, at 1500, expects sample 1020, written while the delay was 0. A line
        // that was not fed at no delay would give silence for the next 480 samples.
        if (i >= moveAt)
        {
            ASSERT_NEAR (r, input.right[i - 480], 1e-12) << i;
        }
    }
}

TEST (Widener, HalfBlendMixesDryAndDelayed)
{
    std::vector<double> line;
    int index = 0;
    sizeDelayLine (line, index, 0.03, 48000.0);
    const auto input = makeSignal (3000, false);
    for (size_t i = 0; i < input.right.size(); ++i)
    {
        const double r = processWidener (line, index, 48000.0, 5.0, 0.5, input.right[i]);
        if (i >= 240)
        {
            // 5 ms is 240 samples; dry and delayed signal count half each.
            ASSERT_NEAR (r, 0.5 * (input.right[i] + input.right[i - 240]), 1e-12) << i;
        }
    }
}

/** The widener's reads worked out ahead against the same quick reads taken one by one: a delay
    `delayAt` (ms, at 48 kHz) for each sample, and every `skipEvery`th sample's right written into
    the line without passing the widener (as a run keeps its pair for the line), which the reads
    ahead must not take for their own. */
struct WidenerAheadCase
{
    const char* name;
    double (*delayAt) (int sample);
    // Counted like jumpEvery above: 3 skips samples 2, 5, 8 and so on, and 0 skips none.
    int skipEvery;
};

class WidenerReadsAhead : public ::testing::TestWithParam<WidenerAheadCase> {};

TEST_P (WidenerReadsAhead, GiveTheSameNumbersAsReadsOneByOne)
{
    const auto& c = GetParam();
    std::vector<double> line, plainLine;
    int index = 0, plainIndex = 0;
    sizeDelayLine (line, index, 0.03, 48000.0);
    sizeDelayLine (plainLine, plainIndex, 0.03, 48000.0);
    const auto input = makeSignal (6000, false);
    // Kept across samples, as it holds reads taken in advance for one line; the plain widener gets
    // none.
    DelayReadsAhead ahead;
    for (int i = 0; i < (int) input.right.size(); ++i)
    {
        const double x = input.right[(size_t) i];
        if (c.skipEvery > 0 && i % c.skipEvery == c.skipEvery - 1)
        {
            // Both lines take the sample, so their contents stay equal, but the reads ahead are
            // not told of it. If they went by their own count of calls they would be one sample
            // behind from here on.
            writeDelayLineRun (line, index, &x, 1);
            writeDelayLineRun (plainLine, plainIndex, &x, 1);
            continue;
        }
        const double delayMs = c.delayAt (i);
        const double r = processWidener (line, index, 48000.0, delayMs, 0.75, x, true, &shippedEngineKernels(), &ahead);
        // The plain widener is called inside the check, once per sample, which also keeps its line
        // in step.
        ASSERT_EQ (r, processWidener (plainLine, plainIndex, 48000.0, delayMs, 0.75, x, true)) << i << ", " << delayMs;
    }
}

// The swept case moves between 5 and 19 ms, 240 to 912 samples, and so stays inside the range read
// ahead while the delay changes at every sample.
INSTANTIATE_TEST_SUITE_P (Delays, WidenerReadsAhead,
                          ::testing::Values (WidenerAheadCase { "held", [] (int) { return 10.0; }, 0 },
                                             WidenerAheadCase { "heldWithSkippedWrites", [] (int) { return 10.0; }, 3 },
                                             WidenerAheadCase { "swept", [] (int i) { return 12.0 + 7.0 * std::sin (0.01 * i); }, 0 },
                                             // Steps of a few samples around the shortest and the longest delay
                                             // read ahead (20 and length - 8 samples of the 1,448), and below.
                                             WidenerAheadCase { "aroundTheLimits",
                                                                [] (int i)
                                                                {
                                                                    // Given in samples and divided by 48 to make
                                                                    // milliseconds. Each value holds for 11 samples, and
                                                                    // as the skips come every 13 they fall at shifting
                                                                    // places within those stretches. 1444 is length - 4,
                                                                    // the longest delay the line gives at all.
                                                                    const double samples[] { 11.5, 12.0, 12.25, 19.5, 20.0, 20.25,
                                                                                             2.0, 1439.0, 1440.0, 1440.5, 1444.0 };
                                                                    return samples[(i / 11) % 11] / 48.0;
                                                                },
                                                                13 }),
                          velkhorn::test::caseName);

//==============================================================================
struct TiltCase
{
    const char* name;
    double note;
    double pivot;
    double dbPerOctave;
    // Octaves from the pivot times the slope: note 33 is one octave below 45, and -1 * -3 dB gives
    // +3 dB. A negative slope therefore raises the notes under the pivot.
    double expectedDb;
};

class TiltGains : public ::testing::TestWithParam<TiltCase> {};

TEST_P (TiltGains, DecibelsFollowOctavesFromPivot)
{
    const auto& c = GetParam();
    const double gain = tiltGain (c.note, c.pivot, c.dbPerOctave);
    // tiltGain returns a linear factor, so it is turned back into decibels for the comparison.
    EXPECT_NEAR (20.0 * std::log10 (gain), c.expectedDb, 1e-9);
}

// The outer cases show that the gain is not limited: (151 - 12) / 12 octaves at 6 dB make 69.5 dB,
// and six octaves down make -36 dB.
INSTANTIATE_TEST_SUITE_P (Table, TiltGains, ::testing::Values (
    TiltCase { "grindTwoOctavesAbovePivot", 69, 45, -1.5, -3.0 },
    TiltCase { "atPivotIsUnity", 45, 45, -6.0, 0.0 },
    TiltCase { "subOneOctaveBelow", 33, 45, -3.0, 3.0 },
    TiltCase { "positiveSlopeAbove", 57, 45, 6.0, 6.0 },
    TiltCase { "halfOctave", 51, 45, -2.0, -1.0 },
    TiltCase { "highNoteFullBendSteepest", 151, 12, 6.0, 69.5 },
    TiltCase { "lowNoteSteepestCut", 0, 72, 6.0, -36.0 }), velkhorn::test::caseName);

} // namespace
