// Monophonic note handling with last-note priority: the held-note stack (what sounds) and the
// keys physically down (which differ while the sustain pedal holds released keys), retrigger and
// legato, the glide target, velocity, wheel, pedal, bend and the channel-mode messages.
#include "processor/engine/EngineStages.h"
#include "processor/engine/grind/GrindVoices.h"
#include "processor/engine/SynthEngine.h"

#include <algorithm>

namespace velkhorn::engine
{

namespace
{
using NoteList = std::array<int, SynthEngine::maxHeldNotes>;

// Only the first count entries are live; whatever lies beyond them is stale.
int findNote (const NoteList& list, int count, int note) noexcept
{
    for (int i = 0; i < count; ++i)
        if (list[(size_t) i] == note)
            return i;
    return -1;
}

// Shifts later entries down rather than swapping in the last, because list order is playing order,
// oldest first. The index must be below count.
void removeAt (NoteList& list, int& count, int index) noexcept
{
    for (int i = index; i + 1 < count; ++i)
        list[(size_t) i] = list[(size_t) (i + 1)];
    --count;
}

void removeNote (NoteList& list, int& count, int note) noexcept
{
    const int index = findNote (list, count, note);
    if (index >= 0)
        removeAt (list, count, index);
}

/** A repeated key moves to the top; a full list forgets its oldest entry. */
void insertNote (NoteList& list, int& count, int note) noexcept
{
    // Removing the repeat first means a key already in a full list frees its own slot, and the
    // oldest entry survives.
    removeNote (list, count, note);
    if (count == SynthEngine::maxHeldNotes)
        removeAt (list, count, 0);
    list[(size_t) count++] = note;
}

} // namespace

// The channel bits are masked off, so every channel plays the same voice.
void SynthEngine::handleMidi (int status, int data1, int data2) noexcept
{
    const int type = status & 0xF0;
    data1 &= 0x7F;
    data2 &= 0x7F;

    switch (type)
    {
        case 0x90:
            // A note-on with velocity 0 is a note-off by MIDI convention.
            if (data2 > 0)
                noteOn (data1, data2);
            else
                noteOff (data1);
            return;

        case 0x80:
            noteOff (data1);
            return;

        case 0xB0:
            if (data1 == 120 || data1 == 123)
                allNotesOff();
            else if (data1 == 121)
                resetAllControllers();
            else if (data1 == 64)
                setSustainPedal (data2 > 63);
            else if (data1 == 1)
                wheel.setTarget (std::min (1.0, (double) data2 / 127.0));
            return;

        case 0xE0:
        {
            // Two 7-bit halves form 0..16383 with the centre at 8192: 0 gives -1, while 16383
            // gives 8191/8192, just short of 1.
            const int value = data2 * 128 + data1;
            bendSemitones = std::clamp ((double) (value - 8192) / 8192.0, -1.0, 1.0) * bendRangeSemitones;
            return;
        }

        default:
            return;
    }
}

void SynthEngine::noteOn (int note, int velocity) noexcept
{
    // Taken before the insert, since afterwards the count is at least 1 and a first note would
    // look like legato.
    const int heldBefore = heldCount;
    insertNote (heldNotes, heldCount, note);
    insertNote (keysDown, keysDownCount, note);

    const bool silent = ampEnvelope.isIdle() && subEnvelope.isIdle();
    // velocityAmount blends between full gain and velocity-scaled gain: velocity 64 at amount 0.5
    // gives about 0.752. From silence the gain snaps, so the attack doesn't carry a ramp from the
    // previous note.
    const double gain = 1.0 - (1.0 - (double) ((float) velocity / 127.0f)) * velocityAmount;
    if (silent)
        velocityGain.snapTo (gain);
    velocityGain.setTarget (gain);

    // Legato moves just the pitch target and the velocity gain; returning here leaves envelopes
    // and phases running.
    if (heldBefore > 0 && legatoMode == 1)
    {
        targetNote = note;
        return;
    }

    targetNote = note;
    // With this mode on, a detached note starts at its own pitch instead of gliding from the last
    // one.
    if (glideLegatoOnly && heldBefore == 0)
        currentNote = note;

    // The main phase restarts only when both envelopes are idle, so a retrigger over a sounding
    // tail doesn't make it jump.
    if (silent)
    {
        knockPhase = 0.0;
        dropPhase = 0.0;
        resetDropPhases (voices);
        mainPhase = 0.0;
        mainCycles = 0;
    }

    restartUnisonPhases (*this);
    if (lfoNoteTrigger)
        restartLfo (*this);

    knockPitchEnvelope = 1.0;
    dropEnvelope = 1.0;
    knockAttack = knockAmount > 0.0;

    ampEnvelope.startAttack();
    subEnvelope.startAttack();
    modEnvelope.restartAttack();
}

// With the pedal down the key leaves keysDown but stays in heldNotes, and setSustainPedal sorts it
// out when the pedal rises.
void SynthEngine::noteOff (int note) noexcept
{
    removeNote (keysDown, keysDownCount, note);
    if (sustainPedal)
        return;

    // Read before the removal, so the change of top note can be detected afterwards.
    const int previousTop = heldNote();
    removeNote (heldNotes, heldCount, note);
    releaseOrReturnToHeldNote (previousTop);
}

void SynthEngine::allNotesOff() noexcept
{
    heldCount = 0;
    keysDownCount = 0;
    ampEnvelope.startRelease();
    subEnvelope.startRelease();
    modEnvelope.startRelease();
}

// Lifting the pedal through setSustainPedal also drops the notes that it alone was holding.
void SynthEngine::resetAllControllers() noexcept
{
    wheel.setTarget (0.0);
    setSustainPedal (false);
    bendSemitones = 0.0;
}

// Falls back to an older note without retriggering. With 48 then 55 held, releasing 55 retargets
// 48, while releasing 48 leaves the target alone.
void SynthEngine::releaseOrReturnToHeldNote (int previousTop) noexcept
{
    if (heldCount == 0)
    {
        ampEnvelope.startRelease();
        subEnvelope.startRelease();
        modEnvelope.startRelease();
        return;
    }

    const int top = heldNote();
    if (top != previousTop)
        targetNote = top;
}

void SynthEngine::setSustainPedal (bool down) noexcept
{
    if (down == sustainPedal)
        return;
    sustainPedal = down;
    if (down)
        return;

    if (heldCount < 1)
    {
        releaseOrReturnToHeldNote (-1);
        return;
    }

    const int previousTop = heldNote();
    // Walks downwards because removeAt shifts later entries into the freed slot; an upward walk
    // would skip one.
    for (int i = heldCount - 1; i >= 0; --i)
        if (findNote (keysDown, keysDownCount, heldNotes[(size_t) i]) < 0)
            removeAt (heldNotes, heldCount, i);
    releaseOrReturnToHeldNote (previousTop);
}

} // namespace velkhorn::engine
