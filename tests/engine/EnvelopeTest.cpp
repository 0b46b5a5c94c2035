// The exponential ADSR: every segment ends exactly on time, from any starting level.
#include "processor/engine/modulation/Envelope.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <string>

using velkhorn::engine::Envelope;
using velkhorn::engine::EnvelopeStage;

namespace
{
// Attack and retriggeredAttack end alike but start differently: the first goes through
// restartAttack(), the second through startAttack() from a level already reached.
enum class Segment { attack, retriggeredAttack, decay, release };

// One segment and its expected length, which is timeMs * sampleRate / 1000, or 1 where the segment
// is instant. Only the retriggered attack and the release read startLevel; a decay always begins
// at 1.0 here.
struct TimingCase
{
    const char* name;
    double sampleRate;
    Segment segment;
    double timeMs;
    double startLevel;
    double sustain;
    int expectedSamples; // samples until the segment's end point is reached
};

class EnvelopeTiming : public ::testing::TestWithParam<TimingCase> {};

/** Advances until the segment has ended; returns the number of advance() calls it took. */
int samplesToEnd (Envelope& envelope, Segment segment, int limit)
{
    // Counting from 1 makes the result include the call that reached the end. If the limit passes
    // first the result is -1.
    for (int n = 1; n <= limit; ++n)
    {
        const double level = envelope.advance();
        switch (segment)
        {
            case Segment::attack:
            case Segment::retriggeredAttack:
                // Exact equality is intended: an attack that only creeps towards 1.0 never matches
                // and runs into the limit.
                if (level == 1.0)
                    return n;
                break;
            case Segment::decay:
                // Decay and release are recognised by their stage, because the level alone can't
                // tell: a decay to full sustain is at its target from the start.
                if (envelope.stage == EnvelopeStage::sustain)
                    return n;
                break;
            case Segment::release:
                if (envelope.stage == EnvelopeStage::idle)
                    return n;
                break;
        }
    }
    return -1;
}

TEST_P (EnvelopeTiming, SegmentEndsOnTime)
{
    const auto& c = GetParam();
    Envelope envelope;
    envelope.sampleRate = c.sampleRate;
    envelope.sustain = c.sustain;

    switch (c.segment)
    {
        case Segment::attack:
            envelope.attackMs = c.timeMs;
            envelope.restartAttack();
            break;
        case Segment::retriggeredAttack:
            envelope.attackMs = c.timeMs;
            // Stage and level are written directly, which puts the envelope at the wanted level
            // without playing up to it.
            envelope.stage = EnvelopeStage::sustain;
            envelope.level = c.startLevel;
            envelope.startAttack();
            break;
        case Segment::decay:
            // An instant attack spends exactly one advance() on reaching 1.0, so the count that
            // follows starts with the first sample of the decay.
            envelope.attackMs = 0.0;
            envelope.decayMs = c.timeMs;
            envelope.restartAttack();
            ASSERT_EQ (envelope.advance(), 1.0);
            ASSERT_EQ (envelope.stage, EnvelopeStage::decay);
            break;
        case Segment::release:
            envelope.releaseMs = c.timeMs;
            envelope.stage = EnvelopeStage::sustain;
            envelope.level = c.startLevel;
            envelope.startRelease();
            break;
    }

    // The 100 spare samples let a late segment report its real length, while one that never ends
    // still stops the loop.
    const int samples = samplesToEnd (envelope, c.segment, c.expectedSamples + 100);
    ASSERT_GT (samples, 0) << "never ended";
    EXPECT_NEAR (samples, c.expectedSamples, 1) << c.name;

    // The end point is met exactly, and the next sample belongs to the next segment.
    if (c.segment == Segment::attack || c.segment == Segment::retriggeredAttack)
    {
        EXPECT_EQ (envelope.stage, EnvelopeStage::decay);
        // This needs a sustain below 1.0, as the attack rows have with 0.0; otherwise the decay
        // would have nowhere to fall.
        EXPECT_LT (envelope.advance(), 1.0);
    }
    if (c.segment == Segment::decay)
    {
        EXPECT_EQ (envelope.level, c.sustain);
    }
    if (c.segment == Segment::release)
    {
        EXPECT_EQ (envelope.level, 0.0);
    }
}

// For example 80 ms at 44100 Hz is 80 * 44.1 = 3528 samples, and 0.01 ms at 48000 Hz is 0.48 of a
// sample, which counts as 1. The starting level doesn't alter the length: attacks from 0, 0.6 and
// 0.99 all take 480.
INSTANTIATE_TEST_SUITE_P (Table, EnvelopeTiming, ::testing::Values (
    TimingCase { "attack10msFromZero", 48000.0, Segment::attack, 10.0, 0.0, 0.0, 480 },
    TimingCase { "attack10msFromZeroAt44k", 44100.0, Segment::attack, 10.0, 0.0, 0.0, 441 },
    TimingCase { "attack2sFromZero", 48000.0, Segment::attack, 2000.0, 0.0, 0.0, 96000 },
    TimingCase { "attack10msRetriggeredAt0p6", 48000.0, Segment::retriggeredAttack, 10.0, 0.6, 0.0, 480 },
    TimingCase { "attack10msRetriggeredAt0p99", 48000.0, Segment::retriggeredAttack, 10.0, 0.99, 0.0, 480 },
    TimingCase { "attackZeroIsInstant", 48000.0, Segment::attack, 0.0, 0.0, 0.0, 1 },
    TimingCase { "attackShorterThanASampleIsInstant", 48000.0, Segment::attack, 0.01, 0.0, 0.0, 1 },
    TimingCase { "decay120msToHalf", 48000.0, Segment::decay, 120.0, 1.0, 0.5, 5760 },
    TimingCase { "decay50msToZero", 96000.0, Segment::decay, 50.0, 1.0, 0.0, 4800 },
    TimingCase { "decayToFullSustainEndsAtOnce", 48000.0, Segment::decay, 120.0, 1.0, 1.0, 1 },
    TimingCase { "release100msFrom0p3", 48000.0, Segment::release, 100.0, 0.3, 0.0, 4800 },
    TimingCase { "release100msFromOne", 48000.0, Segment::release, 100.0, 1.0, 0.0, 4800 },
    TimingCase { "release80msAt44k", 44100.0, Segment::release, 80.0, 0.5, 0.0, 3528 },
    TimingCase { "release5s", 48000.0, Segment::release, 5000.0, 0.8, 0.0, 240000 },
    TimingCase { "releaseZeroIsInstant", 48000.0, Segment::release, 0.0, 0.7, 0.0, 1 }), velkhorn::test::caseName);

// Both attacks last 10 ms, but one climbs 1.0 and the other only 0.4, so the first step of the
// second must be smaller.
TEST (Envelope, RetriggerAtHigherLevelHasASlowerSlope)
{
    Envelope fromZero, fromHigh;
    fromZero.attackMs = fromHigh.attackMs = 10.0;
    fromZero.restartAttack();
    fromHigh.stage = EnvelopeStage::sustain;
    fromHigh.level = 0.6;
    fromHigh.startAttack();
    const double riseFromZero = fromZero.advance();
    const double riseFromHigh = fromHigh.advance() - 0.6;
    EXPECT_GT (riseFromZero, riseFromHigh);
}

TEST (Envelope, ZeroSustainHoldsZeroUntilReleased)
{
    Envelope envelope;
    envelope.attackMs = 1.0;
    envelope.decayMs = 10.0;
    envelope.sustain = 0.0;
    envelope.restartAttack();
    // Far longer than the 11 ms of attack and decay together, so nearly the whole run tests that
    // the level holds.
    for (int i = 0; i < 48000; ++i)
        envelope.advance();
    EXPECT_EQ (envelope.stage, EnvelopeStage::sustain);
    EXPECT_EQ (envelope.level, 0.0);
    envelope.startRelease();
    // With nothing left to fade, the release ends on its first sample whatever releaseMs is.
    EXPECT_EQ (envelope.advance(), 0.0);
    EXPECT_EQ (envelope.stage, EnvelopeStage::idle);
}

// A release must not take an idle envelope out of idle, or a voice that isn't sounding would count
// as busy.
TEST (Envelope, ReleaseOfAnIdleEnvelopeDoesNothing)
{
    Envelope envelope;
    envelope.startRelease();
    EXPECT_EQ (envelope.stage, EnvelopeStage::idle);
    EXPECT_EQ (envelope.advance(), 0.0);
}

TEST (Envelope, SecondReleaseDoesNotRestartTheRelease)
{
    Envelope once, twice;
    for (auto* e : { &once, &twice })
    {
        e->releaseMs = 100.0;
        e->stage = EnvelopeStage::sustain;
        e->level = 0.8;
        e->startRelease();
    }
    // A long new release time set meanwhile must not stretch the running release either.
    for (int n = 0; n < 2000; ++n)
    {
        if (n == 1000)
        {
            twice.releaseMs = 2000.0;
            twice.startRelease();
        }
        // Compared bit for bit; a restarted or stretched release would differ from sample 1000 on.
        ASSERT_EQ (once.advance(), twice.advance()) << n;
    }
}

TEST (Envelope, ChangedTimesApplyFromTheNextSegment)
{
    Envelope envelope;
    envelope.attackMs = 10.0;
    envelope.restartAttack();
    envelope.attackMs = 1000.0; // running attack keeps its coefficient
    int n = 0;
    // The call that returns 1.0 ends the loop uncounted, hence n + 1 below. If the new time took
    // hold at once, the attack would be far from done at the limit of 10000 and the check would
    // fail.
    while (envelope.advance() < 1.0 && n < 10000)
        ++n;
    EXPECT_NEAR (n + 1, 480, 1);
}
} // namespace
