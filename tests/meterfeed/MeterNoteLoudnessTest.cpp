// The per-note loudness list: one row per note, oldest first, at most 16,
// with the sounding note's loudness so far at the end.
#include "meterfeed/MeterTestDriver.h"

#include <gtest/gtest.h>

#include <cmath>

using metertest::HopDriver;

namespace
{
/** A 997 Hz tone of the given peak level in both channels reads its peak level
    in LUFS: the K-weighting adds 0.691 dB there, which the loudness offset
    takes off again, and the two channels' mean powers of a^2 / 2 add to a^2. */
void playNote (HopDriver& driver, int note, double levelDb, int hops)
{
    const double amplitude = std::pow (10.0, levelDb / 20.0);
    driver.feed->publishPlayedNote (note, (float) (440.0 * std::pow (2.0, (note - 69) / 12.0)), 2000.0f);
    driver.hops (hops, [&] (std::int64_t n, float& l, float& r) { l = r = metertest::sine (997.0, amplitude, driver.rate, n); });
}

void release (HopDriver& driver, int hops)
{
    driver.feed->publishPlayedNote (-1, 0.0f, 2000.0f);
    driver.silentHops (hops);
}
} // namespace

TEST (NoteLoudness, NotesAreListedInOrderWithTheHeldNoteLast)
{
    HopDriver driver;
    const int notes[] { 36, 43, 48, 39 };
    const double levels[] { -6.0, -12.0, -18.0, -24.0 };

    for (int i = 0; i < 4; ++i)
        playNote (driver, notes[i], levels[i], 40);

    // The fourth note still sounds: three finished rows, then its loudness so far.
    const auto s = driver.snapshot();
    ASSERT_EQ (s.noteCount, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (s.noteLoudness[(size_t) i].note, notes[i]) << "row " << i;
        EXPECT_NEAR (s.noteLoudness[(size_t) i].lufs, levels[i], 0.05) << "row " << i;
    }
    EXPECT_EQ (s.heldNote, 39);
}

TEST (NoteLoudness, ListKeepsTheSixteenNewestFinishedNotes)
{
    HopDriver driver;

    // Seventeen notes, each 1 dB quieter than the one before.
    for (int i = 0; i < 16; ++i)
        playNote (driver, 30 + i, -1.0 - i, 12);

    // While the seventeenth sounds, the list is full with notes 1 to 16 and
    // the sounding note is not shown.
    playNote (driver, 46, -17.0, 12);
    auto s = driver.snapshot();
    ASSERT_EQ (s.noteCount, 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (s.noteLoudness[(size_t) i].note, 30 + i);
        EXPECT_NEAR (s.noteLoudness[(size_t) i].lufs, -1.0 - i, 0.1);
    }

    // Once it has finished, the oldest note makes room: notes 2 to 17.
    release (driver, 1);
    s = driver.snapshot();
    ASSERT_EQ (s.noteCount, 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (s.noteLoudness[(size_t) i].note, 31 + i);
        EXPECT_NEAR (s.noteLoudness[(size_t) i].lufs, -2.0 - i, 0.1);
    }
}

TEST (NoteLoudness, AReleasedNoteStaysListed)
{
    HopDriver driver;
    playNote (driver, 40, -10.0, 30);
    release (driver, 1);

    auto s = driver.snapshot();
    ASSERT_EQ (s.noteCount, 1);
    EXPECT_EQ (s.noteLoudness[0].note, 40);
    EXPECT_NEAR (s.noteLoudness[0].lufs, -10.0, 0.05);

    // The list does not empty by itself.
    release (driver, 200);
    s = driver.snapshot();
    ASSERT_EQ (s.noteCount, 1);
    EXPECT_EQ (s.noteLoudness[0].note, 40);
    EXPECT_EQ (s.heldNote, -1);
}

TEST (NoteLoudness, TheHeldNoteReadsItsLoudnessSoFar)
{
    HopDriver driver;
    playNote (driver, 40, -6.0, 20);
    EXPECT_NEAR (driver.snapshot().noteLoudness[0].lufs, -6.0, 0.05);

    // Its tail goes quieter: the row is the mean over its whole life so far,
    // here half the time at -6 dB and half at -26 dB.
    const double quiet = std::pow (10.0, -26.0 / 20.0);
    driver.hops (20, [&] (std::int64_t n, float& l, float& r) { l = r = metertest::sine (997.0, quiet, 48000.0, n); });
    const double expected = 10.0 * std::log10 ((std::pow (10.0, -0.6) + std::pow (10.0, -2.6)) / 2.0);
    const auto s = driver.snapshot();
    ASSERT_EQ (s.noteCount, 1);
    EXPECT_NEAR (s.noteLoudness[0].lufs, expected, 0.05);
}

TEST (NoteLoudness, SameKeyPressedAgainBetweenHopsContinuesItsRow)
{
    HopDriver driver;
    playNote (driver, 40, -6.0, 10);
    playNote (driver, 40, -6.0, 10);
    const auto s = driver.snapshot();
    EXPECT_EQ (s.noteCount, 1);
}

TEST (NoteLoudness, ARateChangeEmptiesTheListAndTheHistories)
{
    HopDriver driver;
    playNote (driver, 40, -6.0, 10);
    playNote (driver, 41, -6.0, 10);
    ASSERT_EQ (driver.snapshot().noteCount, 2);
    ASSERT_GT (driver.snapshot().historyLength, 0);

    driver.feed->setSampleRate (44100.0);
    driver.rate = 44100.0;
    release (driver, 1);
    const auto s = driver.snapshot();
    EXPECT_EQ (s.noteCount, 0);
    EXPECT_EQ (s.historyLength, 0);
}
