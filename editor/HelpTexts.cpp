/*
 * Supplies the wording of the controls' tips: a constant table pairs parameter IDs with English
 * texts, and helpTextFor turns an ID into its text by searching that table. The ID string is the
 * sole link to a parameter, so an ID renamed elsewhere still compiles here and merely stops
 * finding its row. The table is constant and holds pointers to string literals, so lookups share
 * no changing state and need no set-up call. Some texts describe rules kept in other code: the
 * uniVoices row says Detune and Spread wait for 2 voices, which matches the gate rule that opens
 * them above 1.5.
 */
#include "editor/HelpTexts.h"

namespace velkhorn::editor
{

// One row per parameter; helpTextFor scans them in this order.
const std::array<ParameterHelpText, 65> parameterHelpTexts { {
    { "mode",
      "Retrig restarts the phase and envelopes on every note. Legato keeps them running and glides into the"
      " new pitch while notes overlap. Always one voice, last note wins, and a released note falls back to "
      "whatever is still held." },
    { "glideTime",
      "How long a pitch change takes. The sub, the grind and the keytracked filter all follow the same "
      "pitch, so everything slides together." },
    { "glideLegato",
      "On: glide only when notes overlap. Off: glide between every note, even with a gap." },
    { "bendRange",
      "How far the pitch wheel bends, in semitones." },
    { "velocity",
      "How much a note's velocity sets its level. 0% plays every note at full, whatever the key was hit "
      "with; 100% is the keyboard's own curve. Read when the note starts." },
    { "subWave",
      "Sine is the purest fundamental. Triangle adds odd harmonics so the note reads on small speakers." },
    { "subOct",
      "0 plays the written note; -1 plays the sub an octave below it while the grind stays put." },
    { "subLevel",
      "The sub's level against the grind bus. Fully down is silence; the sub is always the same signal in "
      "both channels." },
    { "subDrive",
      "A gentle, fixed soft-saturation curve on the sub. A little reads as level on small speakers without "
      "eating headroom." },
    { "subRelOfs",
      "Extra release time for the sub only, so it can ring past the grind's release." },
    { "tiltSubDb",
      "Gain on the sub that follows the played pitch, in dB per octave around the Tilt Pivot. Negative "
      "makes low notes louder. Use it, not an EQ, when your low E booms or your high C vanishes." },
    { "grindPos",
      "Morphs through the wavetable's frames: saw, folded saw, square, triangle. Every frame has its "
      "fundamental removed; the grind is harmonics and texture, the fundamental is the sub's job." },
    { "uniVoices",
      "Clones of the whole grind path, detuned and spread across the stereo field. 1 is a single voice; "
      "Detune and Spread do nothing until this is 2 or more." },
    { "uniDetune",
      "How far apart the unison voices sit in pitch, in cents. The offsets come from a fixed table, so a "
      "bounce is identical every time." },
    { "uniSpread",
      "How far the unison voices spread across the stereo field. The sub is never spread." },
    { "grindLevel",
      "The grind path's level. Fully down is silence, so the sub can be heard alone; the sub's Level is "
      "stated against this one." },
    { "grindDrop",
      "How far above the played note the grind starts, in semitones, before falling back to it. Deep and "
      "short is a beater; a few semitones is a bend into the note. Knock does the same to the sub, and the "
      "two together are what makes a short note read as a kick." },
    { "grindDropMs",
      "How long the grind's drop takes to reach the note. Under about 30 ms it is an attack; longer and it "
      "becomes an audible fall." },
    { "cutoffSemis",
      "The filter's cutoff as an interval ABOVE the played note, in semitones, so a patch sounds the same "
      "shape on every note. The readout beneath names the interval." },
    { "keytrack",
      "How much the cutoff follows pitch, around C2. 100% keeps a fixed interval above every note; 0% parks"
      " the filter where a C2 would have it; 200% opens faster than the pitch rises." },
    { "res",
      "The height of the resonant peak. At the top of the range the filter self-oscillates, in tune with "
      "the note; the readout names the interval." },
    { "fltDrive",
      "Level into the filter's nonlinearity. More drive thickens and compresses the resonance without "
      "pulling it out of tune." },
    { "shapeFlavor",
      "The shaper's curve. Clip and Tanh saturate; Sine and Linear fold the waveform back on itself for "
      "harsher spectra." },
    { "shapeDrive",
      "Level into the shaper. It runs per voice, before unison voices are summed, and the filter is "
      "keytracked, so drive feels the same on every note." },
    { "shapeBias",
      "A static offset into the shaper. Asymmetry adds even harmonics; 0 is symmetric." },
    { "shapeMix",
      "Dry/wet balance between the filtered signal and the shaped one." },
    { "cleanupMode",
      "Distortion regenerates energy at the fundamental, which would stack against the sub. Track puts a "
      "notch exactly on the sounding note, with a highpass just under it. Fixed is the highpass alone, at a"
      " frequency you set." },
    { "cleanupHz",
      "The cleanup highpass frequency when its mode is Fixed. Lower it to let the grind keep some of its "
      "own low end." },
    { "chorusOn",
      "Two chorus voices on the grind bus with a fixed, deterministic LFO. Never touches the sub." },
    { "chorusStereo",
      "Off: the chorus thickens without widening, so a mono grind stays mono. On: left and right are "
      "detuned in opposite directions, which reads as width from pitch rather than from time like the "
      "Widener. The two stack." },
    { "chorusRate",
      "How fast the chorus moves." },
    { "chorusDepth",
      "How far the chorus detunes." },
    { "chorusMix",
      "How much chorus is blended in." },
    { "haasMs",
      "Stereo width from a short one-sided delay on the grind bus, in milliseconds. 0 is off." },
    { "haasLevel",
      "Where the delayed side sits in the image: at 0 the grind is mono at full level, at 100 you get the "
      "full offset. If a mono check collapses your patch, pull this back first." },
    { "lfoRate",
      "LFO speed in Hz. Shown when Sync is off." },
    { "lfoSync",
      "On: the LFO runs at a beat division of the host tempo instead of a rate in Hz." },
    { "lfoDiv",
      "LFO speed as a beat division of the host tempo. Shown when Sync is on." },
    { "lfoTrigger",
      "Note restarts the LFO on every note. Free runs it against the song position when synced, so the same"
      " bar always hears the same phase and a bounce matches playback." },
    { "lfoShape",
      "The LFO's waveform: triangle, saw, square, or sine." },
    { "envAttack",
      "How long the mod envelope takes to reach its peak after a note starts." },
    { "envDecay",
      "How long the mod envelope takes to fall from its peak to the sustain level." },
    { "envSustain",
      "Where the mod envelope holds while the note is held, as a fraction of its depth." },
    { "envRelease",
      "How long the mod envelope takes to fall back after the note is released." },
    { "lfoToPos",
      "How far the LFO sweeps the wavetable position, as a share of the table. 0 is off; the sweep never "
      "leaves the table." },
    { "lfoToCut",
      "How far the LFO moves the filter cutoff, in semitones. 0 is off. The result is clamped to the cutoff"
      " knob's range." },
    { "lfoToRes",
      "How far the LFO moves the resonance, as a share of its range. 0 is off; it never pushes past the "
      "knob's ends." },
    { "envToPos",
      "How far the mod envelope moves the wavetable position, as a share of the table. Negative moves it "
      "the other way." },
    { "envToCut",
      "How far the mod envelope moves the cutoff, in semitones. Because it is an interval, the same patch "
      "plucks by the same amount on every note." },
    { "envToRes",
      "How far the mod envelope moves the resonance, as a share of its range." },
    { "wheelToPos",
      "How far a full mod wheel moves the wavetable position, as a share of the table." },
    { "wheelToCut",
      "How far the mod wheel moves the filter cutoff at full travel, in semitones. 0 is off." },
    { "wheelToRes",
      "How far a full mod wheel moves the resonance, as a share of its range." },
    { "lfoToDrv",
      "How far the LFO moves the shaper drive, as a share of the Drive knob's range. 0 is off; it never "
      "pushes past the knob's ends." },
    { "envToDrv",
      "How far the mod envelope moves the shaper drive, as a share of the Drive knob's range: a pluck of "
      "distortion rather than of cutoff." },
    { "wheelToDrv",
      "How far a full mod wheel moves the shaper drive, as a share of the Drive knob's range." },
    { "ampAttack",
      "How long the note takes to reach full level. Shared by the sub and the grind so they articulate "
      "together." },
    { "ampDecay",
      "How long the note takes to fall from full level to the sustain level." },
    { "ampSustain",
      "The level a held note settles at." },
    { "ampRelease",
      "How long the note takes to fade after it is released. Its floor is true silence." },
    { "knock",
      "An attack macro: a short pitch drop on the sub (an octave up, falling to the note within "
      "milliseconds) blended with a few milliseconds of raw grind at the front of the note. Small amounts "
      "give the note a front edge that survives small speakers." },
    { "tiltGrindDb",
      "Gain on the grind that follows the played pitch, in dB per octave around the Tilt Pivot. Negative "
      "makes low notes louder. Equal peaks are not equal loudness across a bass register; this is the fix." },
    { "tiltPivot",
      "The note where both tilts are 0 dB. Above it the tilts add gain one way, below it the other. The "
      "readout shows the note name." },
    { "outTrim",
      "The final output level." },
    { "softClipOn",
      "A fixed soft clip at the output, as a safety and a colour. There is no limiter behind it; switch it "
      "off for an unclipped signal." },
} };

// Compares the ID with one row after another and returns at the first match, so a lookup costs at
// most 65 string comparisons and there is no index to keep in step with the table. "glideLegato",
// for example, fails against "mode" and "glideTime" and matches the third row, while "GlideLegato"
// runs through the whole table and finds nothing. If an ID stood in two rows, the upper one would
// win and the lower text could not be reached. The caller gets a juce::String of its own, built
// from the literal, and may change it without touching the table.
juce::String helpTextFor (const juce::String& parameterId)
{
    // The array type fixes the number of slots visited: a 66th row does not compile, but removing
    // a row without lowering 65 leaves a last slot of null pointers, which this loop would pass to
    // the comparison. The ID is a juce::String, so == compares characters; with a const char* on
    // both sides it would compare addresses. Whole strings must match, not prefixes: "grindDropMs"
    // passes over the "grindDrop" row and stops at the one after it. The texts must stay plain
    // ASCII because juce::String's const char* constructor expects that; other characters need
    // fromUTF8, as the dot in heldNoteText does.
    for (const auto& row : parameterHelpTexts)
        if (parameterId == row.parameterId)
            return juce::String (row.text);
    // Reached for an ID that no row carries, whether unknown, misspelled or empty. Nothing asserts
    // or logs here, so a parameter added without a row shows itself only through the empty text
    // its lookup returns.
    return {};
}

} // namespace velkhorn::editor
