// Monophonic note handling: which note sounds, whether the envelopes restart, and how the pitch
// gets there, for sequences of MIDI messages.
#include "processor/engine/SynthEngine.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using velkhorn::engine::EnvelopeStage;
using velkhorn::engine::SmoothedValues;
using velkhorn::engine::SynthEngine;

namespace
{
// One message and the time that follows it. A row that leaves out samplesAfter sends the next
// message without rendering in between.
struct Midi
{
    int status, data1, data2;
    int samplesAfter = 0; // rendered after the message
};

// 2000 samples are about 42 ms at 48 kHz, against 1 ms of attack and 5 ms of decay in
// prepareForNotes().
constexpr int settle = 2000;    // attack and decay over, sustain reached
// About 208 ms against a release of 80 ms, so the next note starts from silence.
constexpr int dieAway = 10000;  // release over

Midi on (int note, int after = settle) { return { 0x90, note, 100, after }; }
Midi off (int note, int after = settle) { return { 0x80, note, 64, after }; }
Midi cc (int controller, int value, int after = settle) { return { 0xB0, controller, value, after }; }
Midi pedal (bool down, int after = settle) { return cc (64, down ? 127 : 0, after); }

// What currentNote must show after the last message: equal to the target, different from it, or
// left unchecked.
enum class Pitch { jumps, glides, any };

struct SequenceCase
{
    const char* name;
    bool legato;
    bool glideLegatoOnly;
    std::vector<Midi> messages;
    // -1 when no note is held.
    int topNote;
    // Includes notes whose key is up but which the pedal still holds; keysDown leaves those out.
    // Pedal down, key 40 pressed and released gives 1 here and 0 there.
    int heldCount;
    int keysDown;
    // Stays at the last note once everything is released, so the release tail keeps its pitch.
    double targetNote;
    Pitch pitch;
    // Expected of the amp envelope and of the sub envelope alike.
    EnvelopeStage ampStage;
    bool pedalDown;
};

// Puts the engine into a known state with short envelopes, so that the settle and dieAway lengths
// hold. Changing a time here means checking those two constants again.
void prepareForNotes (SynthEngine& engine, bool legato, bool glideLegatoOnly)
{
    engine.prepare (48000.0);
    engine.legatoMode = legato ? 1 : 0;
    engine.glideLegatoOnly = glideLegatoOnly;
    engine.glideCoefficient = 1.0e-4; // a slow glide, so that gliding and jumping differ
    for (auto* envelope : { &engine.ampEnvelope, &engine.subEnvelope, &engine.modEnvelope })
    {
        envelope->attackMs = 1.0;
        envelope->decayMs = 5.0;
        envelope->sustain = 0.5;
        envelope->releaseMs = 80.0;
    }
}

// Only moves the engine's state forward in time; the samples themselves are discarded.
void render (SynthEngine& engine, int samples)
{
    const SmoothedValues values {};
    for (int i = 0; i < samples; ++i)
        engine.renderSample (values);
}

class NoteSequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P (NoteSequences, HeldNoteTargetAndEnvelopeStage)
{
    const auto& c = GetParam();
    SynthEngine engine;
    prepareForNotes (engine, c.legato, c.glideLegatoOnly);
    engine.glideCoefficient = 1.0e-4;

    for (size_t i = 0; i < c.messages.size(); ++i)
    {
        const auto& m = c.messages[i];
        engine.handleMidi (m.status, m.data1, m.data2);
        // Nothing is rendered after the last message, so the checks see the state that the message
        // itself left. A retriggered envelope is still in its attack and a gliding pitch has not
        // yet moved; the samplesAfter of a final message has no effect.
        if (i + 1 < c.messages.size())
            render (engine, m.samplesAfter);
    }

    EXPECT_EQ (engine.heldNote(), c.topNote);
    EXPECT_EQ (engine.heldCount, c.heldCount);
    EXPECT_EQ (engine.keysDownCount, c.keysDown);
    EXPECT_EQ (engine.targetNote, c.targetNote);
    if (c.pitch == Pitch::jumps)
    {
        // Exact equality, because a jump copies the target and does not approach it.
        EXPECT_EQ (engine.currentNote, c.targetNote);
    }
    if (c.pitch == Pitch::glides)
    {
        EXPECT_NE (engine.currentNote, c.targetNote);
    }
    EXPECT_EQ (engine.ampEnvelope.stage, c.ampStage);
    EXPECT_EQ (engine.subEnvelope.stage, c.ampStage);
    EXPECT_EQ (engine.sustainPedal, c.pedalDown);
}

constexpr auto attack = EnvelopeStage::attack;
constexpr auto sustained = EnvelopeStage::sustain;
constexpr auto released = EnvelopeStage::release;

// Presses 17 keys, 40 to 56, and releases all but the first. Key 40 is never released, yet the
// expected result is no held note: the list keeps 16, so the seventeenth press pushed 40 out. The
// short gaps of 10 samples keep the earlier notes sounding.
std::vector<Midi> seventeenKeysThenSixteenReleased()
{
    std::vector<Midi> m;
    for (int n = 40; n <= 56; ++n)
        m.push_back (on (n, 10));
    for (int n = 41; n <= 56; ++n)
        m.push_back (off (n, 10));
    return m;
}

// The stage tells whether a message retriggered: attack after a new start, sustain when the
// envelopes ran on. Returning to a held key is not a new start, so 40, 45, then releasing 45 gives
// note 40 in sustain. Pressing a held key again moves its entry to the top without adding another,
// which is why 40, 45, 40 and one release of 40 leave only 45. Controller 123 empties the list
// even under the pedal and leaves the pedal down, whereas 121 lifts the pedal and drops only notes
// whose keys are up.
INSTANTIATE_TEST_SUITE_P (Table, NoteSequences, ::testing::Values (
    SequenceCase { "firstNoteJumpsAndAttacks", false, true, { on (40) }, 40, 1, 1, 40, Pitch::jumps, attack, false },
    SequenceCase { "secondNoteOverFirstGlidesAndRetriggers", false, true, { on (40), on (45) }, 45, 2, 2, 45, Pitch::glides, attack, false },
    SequenceCase { "noteAfterSilenceJumpsWithLegatoOnlyGlide", false, true, { on (40), off (40, dieAway), on (45) }, 45, 1, 1, 45, Pitch::jumps, attack, false },
    SequenceCase { "noteAfterSilenceGlidesWhenGlideAlways", false, false, { on (40), off (40, dieAway), on (45) }, 45, 1, 1, 45, Pitch::glides, attack, false },
    SequenceCase { "firstNoteGlidesWhenGlideAlways", false, false, { on (40) }, 40, 1, 1, 40, Pitch::glides, attack, false },
    SequenceCase { "legatoSecondNoteKeepsEnvelopes", true, true, { on (40), on (45) }, 45, 2, 2, 45, Pitch::glides, sustained, false },
    SequenceCase { "legatoGlidesEvenWithGlideAlwaysOff", true, true, { on (40), on (45) }, 45, 2, 2, 45, Pitch::glides, sustained, false },
    SequenceCase { "legatoFirstNoteStillAttacks", true, true, { on (40) }, 40, 1, 1, 40, Pitch::jumps, attack, false },
    SequenceCase { "legatoReleasingFirstWhileSecondHeld", true, true, { on (40), on (45), off (40) }, 45, 1, 1, 45, Pitch::any, sustained, false },
    SequenceCase { "releasingTopReturnsToHeldWithoutAttack", false, true, { on (40), on (45), off (45) }, 40, 1, 1, 40, Pitch::any, sustained, false },
    SequenceCase { "releasingLastNoteReleases", false, true, { on (40), off (40) }, -1, 0, 0, 40, Pitch::any, released, false },
    SequenceCase { "velocityZeroIsANoteOff", false, true, { on (40), { 0x90, 40, 0 } }, -1, 0, 0, 40, Pitch::any, released, false },
    SequenceCase { "repeatedKeyMovesToTop", false, true, { on (40), on (45), on (40), off (40) }, 45, 1, 1, 45, Pitch::any, sustained, false },
    SequenceCase { "channelIsIgnored", false, true, { { 0x9F, 50, 90 } }, 50, 1, 1, 50, Pitch::jumps, attack, false },
    SequenceCase { "otherMessagesAreIgnored", false, true, { on (40), { 0xA0, 40, 10 }, { 0xC0, 3, 0 }, { 0xD0, 90, 0 }, { 0xB0, 7, 0 }, { 0xF8, 0, 0 } }, 40, 1, 1, 40, Pitch::any, sustained, false },
    SequenceCase { "pedalKeepsReleasedNote", false, true, { pedal (true), on (40), off (40) }, 40, 1, 0, 40, Pitch::any, sustained, true },
    SequenceCase { "pedalUpReleasesKeptNote", false, true, { pedal (true), on (40), off (40), pedal (false) }, -1, 0, 0, 40, Pitch::any, released, false },
    SequenceCase { "pedalUpDropsReleasedKeyAndReturns", false, true, { pedal (true), on (40), on (45), off (45), pedal (false) }, 40, 1, 1, 40, Pitch::any, sustained, false },
    SequenceCase { "pedalUpWithKeysStillDownChangesNothing", false, true, { on (40), pedal (true), pedal (false) }, 40, 1, 1, 40, Pitch::any, sustained, false },
    SequenceCase { "allNotesOffReleasesAndKeepsPedal", false, true, { pedal (true), on (40), on (45), cc (123, 0) }, -1, 0, 0, 45, Pitch::any, released, true },
    SequenceCase { "allSoundOffAlsoReleases", false, true, { on (40), cc (120, 0) }, -1, 0, 0, 40, Pitch::any, released, false },
    SequenceCase { "resetControllersKeepsHeldNotes", false, true, { pedal (true), on (40), cc (121, 0) }, 40, 1, 1, 40, Pitch::any, sustained, false },
    SequenceCase { "resetControllersReleasesPedalledNotes", false, true, { pedal (true), on (40), off (40), cc (121, 0) }, -1, 0, 0, 40, Pitch::any, released, false },
    SequenceCase { "seventeenthKeyForgetsTheFirst", false, true, seventeenKeysThenSixteenReleased(), -1, 0, 0, 56, Pitch::any, released, false }), velkhorn::test::caseName);

TEST (NoteHandling, LegatoKeepsPhasesAndTransientsRunning)
{
    SynthEngine engine;
    prepareForNotes (engine, true, true);
    engine.handleMidi (0x90, 40, 100);
    render (engine, 100);
    // Values a restart would overwrite: a fresh note sets the phase to 0 and the drop envelope to
    // 1. Nothing is rendered after the second note, so they can be compared exactly.
    engine.mainPhase = 0.37;
    engine.dropEnvelope = 0.25;
    engine.handleMidi (0x90, 45, 100);
    EXPECT_EQ (engine.mainPhase, 0.37);
    EXPECT_EQ (engine.dropEnvelope, 0.25);
}

TEST (NoteHandling, NoteFromSilenceResetsPhasesButOverASoundingNoteDoesNot)
{
    SynthEngine engine;
    prepareForNotes (engine, false, true);
    // Non-zero phases and cycle count, so that the reset by the first note is visible.
    engine.mainPhase = 0.5;
    engine.mainCycles = 7;
    engine.knockPhase = 0.2;
    engine.handleMidi (0x90, 40, 100);
    EXPECT_EQ (engine.mainPhase, 0.0);
    EXPECT_EQ (engine.mainCycles, 0);
    EXPECT_EQ (engine.knockPhase, 0.0);
    EXPECT_EQ (engine.dropEnvelope, 1.0);
    EXPECT_EQ (engine.knockPitchEnvelope, 1.0);

    render (engine, 100);
    engine.mainPhase = 0.5;
    engine.handleMidi (0x90, 45, 100);
    // Setting the phase back under a sounding note would make the waveform jump, so a retrigger
    // leaves it alone.
    EXPECT_EQ (engine.mainPhase, 0.5);
    // The 100 samples above outlast the 1 ms attack of 48 samples, so the level had left 0 before
    // the second note.
    EXPECT_EQ (engine.modEnvelope.level, 0.0); // the modulation envelope restarts from 0
}

TEST (NoteHandling, KnockAttackFollowsTheKnockAmount)
{
    SynthEngine engine;
    prepareForNotes (engine, false, true);
    engine.handleMidi (0x90, 40, 100);
    EXPECT_FALSE (engine.knockAttack);
    // Read at the next note-on: the flag is checked only after key 41 has been pressed.
    engine.knockAmount = 0.5;
    engine.handleMidi (0x90, 41, 100);
    EXPECT_TRUE (engine.knockAttack);
}

struct VelocityCase
{
    const char* name;
    double amount;
    int velocity;
    double gain;
};

class VelocityGain : public ::testing::TestWithParam<VelocityCase> {};

TEST_P (VelocityGain, SnapsFromSilence)
{
    const auto& c = GetParam();
    SynthEngine engine;
    prepareForNotes (engine, false, true);
    engine.velocityAmount = c.amount;
    engine.handleMidi (0x90, 40, c.velocity);
    // The tolerance leaves room for the table's rounded 0.504, as 64 / 127 is 0.50394.
    EXPECT_NEAR (engine.velocityGain.current, c.gain, 1e-3);
    // A note from silence has no earlier gain to move away from, so current is set together with
    // target and no ramp is left over.
    EXPECT_EQ (engine.velocityGain.current, engine.velocityGain.target);
}

// The gain is 1 - amount + amount * velocity / 127. An amount of 0 ignores velocity; 0.5 with
// velocity 1 gives 0.5 + 0.5 / 127, about 0.504.
INSTANTIATE_TEST_SUITE_P (Table, VelocityGain, ::testing::Values (
    VelocityCase { "fullVelocityIsUnity", 1.0, 127, 1.0 },
    VelocityCase { "noVelocitySensitivity", 0.0, 1, 1.0 },
    VelocityCase { "halfVelocityAtFullSensitivity", 1.0, 64, 0.504 },
    VelocityCase { "softNoteAtHalfSensitivity", 0.5, 1, 0.5 + 0.5 / 127.0 }), velkhorn::test::caseName);

TEST (NoteHandling, VelocityOverASoundingNoteOnlyRetargets)
{
    SynthEngine engine;
    prepareForNotes (engine, false, true);
    engine.velocityAmount = 1.0;
    engine.handleMidi (0x90, 40, 127);
    render (engine, 10);
    engine.handleMidi (0x90, 41, 64);
    // The sounding note keeps its gain of 1 at the moment of the message; only the target moves,
    // and rendering carries current towards it.
    EXPECT_EQ (engine.velocityGain.current, 1.0);
    EXPECT_NEAR (engine.velocityGain.target, 64.0 / 127.0, 1e-6);
}

struct BendCase
{
    const char* name;
    int value;
    double semitones; // at a range of 12
};

class PitchBend : public ::testing::TestWithParam<BendCase> {};

TEST_P (PitchBend, ScalesByTheRange)
{
    SynthEngine engine;
    engine.bendRangeSemitones = 12.0;
    // A bend value has 14 bits, sent as the low seven and then the high seven. The centre, 8192,
    // becomes data bytes 0 and 64.
    engine.handleMidi (0xE0, GetParam().value & 0x7F, GetParam().value >> 7);
    EXPECT_DOUBLE_EQ (engine.bendSemitones, GetParam().semitones);
}

// Semitones are (value - 8192) / 8192 * range, so 2048 above the centre gives 0.25 * 12 = 3. The
// upper end stops one step short of the full range, because 16383 is only 8191 above the centre.
INSTANTIATE_TEST_SUITE_P (Table, PitchBend, ::testing::Values (
    BendCase { "lowest", 0, -12.0 },
    BendCase { "centre", 8192, 0.0 },
    BendCase { "highest", 16383, 8191.0 / 8192.0 * 12.0 },
    BendCase { "quarterUp", 8192 + 2048, 3.0 }), velkhorn::test::caseName);

TEST (NoteHandling, WheelAndResetAllControllers)
{
    SynthEngine engine;
    prepareForNotes (engine, false, true);
    engine.handleMidi (0xB0, 1, 127);
    EXPECT_EQ (engine.wheel.target, 1.0);
    engine.handleMidi (0xB0, 1, 64);
    EXPECT_DOUBLE_EQ (engine.wheel.target, 64.0 / 127.0);
    engine.bendRangeSemitones = 2.0;
    // The lowest bend, -2 semitones at this range. Wheel, bend and pedal are all moved away from
    // rest first, so that controller 121 has something to reset.
    engine.handleMidi (0xE0, 0, 0);
    engine.handleMidi (0xB0, 64, 100);
    engine.handleMidi (0xB0, 121, 0);
    EXPECT_EQ (engine.wheel.target, 0.0);
    EXPECT_EQ (engine.bendSemitones, 0.0);
    EXPECT_FALSE (engine.sustainPedal);
}

TEST (NoteHandling, PedalThresholdIsAbove63)
{
    SynthEngine engine;
    // 63 still counts as up and 64 as down, which splits 0..127 into equal halves.
    engine.handleMidi (0xB0, 64, 63);
    EXPECT_FALSE (engine.sustainPedal);
    engine.handleMidi (0xB0, 64, 64);
    EXPECT_TRUE (engine.sustainPedal);
}

TEST (NoteHandling, OutOfRangeDataBytesStayWithinMidi)
{
    SynthEngine engine;
    prepareForNotes (engine, false, true);
    // Full sensitivity makes the gain velocity / 127, so an unmasked 255 would show as a target of
    // about 2.
    engine.velocityAmount = 1.0;
    engine.handleMidi (0x90, 0xC0, 0xFF); // data bytes with the top bit set: 0x40, 0x7F
    EXPECT_EQ (engine.heldNote(), 0x40);
    EXPECT_LE (engine.velocityGain.target, 1.0);
}
} // namespace
