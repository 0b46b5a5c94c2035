/*
 * Holds one constant row per parameter, with its ID, shown name, kind, range, default and default
 * text, written out by hand so that tests have something independent to compare a processor with.
 * A row's position is part of the expectation: mode is at index 0, glideTime at 1 and bendRange at
 * 3, so inserting or moving a row shifts the expected index of those after it. The array is an
 * inline constant, so the test sources that include it share one definition.
 */
#pragma once

// The expected parameter table in host order, shared by the parameter tests and
// the host-level test of the built plug-in.
namespace velkhorn::test
{
// Kind is stated separately because the range does not reveal it: bendRange moves in whole steps
// of 1 yet is floating, while uniVoices, from 1 to 7, is an integer.
enum class Kind { floating, choice, toggle, integer };

// Rows are filled by position, without field names. Swapping two neighbouring fields of the same
// type, such as max and step, would still compile and quietly change what the whole table means.
struct Row
{
    // The key for looking a parameter up, which need not resemble the shown name: grindPos is
    // shown as "WT Position" and softClipOn as "Ceiling".
    const char* id;
    const char* name;
    Kind kind;
    // In plain units, not normalised to 0 to 1. For a choice these are entry indices, so max is
    // the number of entries less one: lfoDiv runs from 0 to 19 and has 20 entries. A toggle runs
    // from 0 to 1.
    float min, max, step;
    // Also in plain units and within min to max; for a choice it is the index of the default
    // entry, for a toggle 0 is off and 1 is on.
    float defaultValue;
    // The text expected for defaultValue. For a choice it is the entry's name, so lfoDiv's 12
    // reads "1/8". The decimals do not follow from the step: lfoRate steps by 0.001 but reads
    // "2.00", so the text has to be written out.
    const char* defaultText;
    // The unit, kept out of defaultText: glideTime has "40.00" there and "ms" here.
    const char* label;
};

constexpr Kind F = Kind::floating, C = Kind::choice, S = Kind::toggle, I = Kind::integer;

// The whole layout in host order.
inline const Row layoutTable[] {
    { "mode", "Voice Mode", C, 0, 1, 1, 0, "Mono Retrig", "" },
    { "glideTime", "Glide", F, 0, 2000, 0.01f, 40, "40.00", "ms" },
    { "glideLegato", "Glide Legato Only", S, 0, 1, 1, 1, "On", "" },
    { "bendRange", "Bend Range", F, 0, 24, 1, 2, "2", "st" },
    { "velocity", "Velocity", F, 0, 100, 0.5f, 0, "0.0", "%" },
    { "grindPos", "WT Position", F, 0, 100, 0.01f, 0, "0.00", "%" },
    { "grindLevel", "Grind Level", F, -60, 12, 0.1f, 0, "0.0", "dB" },
    { "subWave", "Sub Wave", C, 0, 1, 1, 0, "Sine", "" },
    { "subOct", "Sub Octave", C, 0, 1, 1, 0, "0", "" },
    { "subLevel", "Sub Level", F, -60, 12, 0.1f, -6, "-6.0", "dB" },
    { "subDrive", "Sub Saturation", F, 0, 100, 0.1f, 15, "15.0", "%" },
    { "subRelOfs", "Sub Release Offset", F, 0, 500, 0.01f, 0, "0.00", "ms" },
    { "grindDrop", "Grind Drop", F, 0, 60, 0.01f, 0, "0.00", "st" },
    { "grindDropMs", "Grind Drop Time", F, 2, 200, 0.1f, 20, "20.0", "ms" },
    { "cutoffSemis", "Cutoff", F, -12, 60, 0.01f, 24, "24.00", "st" },
    { "keytrack", "Keytrack", F, 0, 200, 0.1f, 100, "100.0", "%" },
    { "res", "Resonance", F, 0, 100, 0.01f, 20, "20.00", "%" },
    { "fltDrive", "Filter Drive", F, 0, 24, 0.1f, 6, "6.0", "dB" },
    { "lfoRate", "LFO Rate", F, 0.02f, 20, 0.001f, 2, "2.00", "Hz" },
    { "lfoSync", "LFO Sync", S, 0, 1, 1, 1, "On", "" },
    { "lfoDiv", "LFO Division", C, 0, 19, 1, 12, "1/8", "" },
    { "lfoTrigger", "LFO Trigger", C, 0, 1, 1, 0, "Note", "" },
    { "lfoShape", "LFO Shape", C, 0, 3, 1, 0, "Triangle", "" },
    { "envAttack", "Env Attack", F, 0, 5000, 0.01f, 1, "1.00", "ms" },
    { "envDecay", "Env Decay", F, 0, 5000, 0.01f, 120, "120.00", "ms" },
    { "envSustain", "Env Sustain", F, 0, 100, 0.1f, 0, "0.0", "%" },
    { "envRelease", "Env Release", F, 0, 5000, 0.01f, 80, "80.00", "ms" },
    { "lfoToPos", "LFO to WT Position", F, -100, 100, 0.5f, 0, "0.0", "%" },
    { "lfoToCut", "LFO to Cutoff", F, -24, 24, 0.01f, 0, "0.00", "st" },
    { "lfoToRes", "LFO to Resonance", F, -100, 100, 0.5f, 0, "0.0", "%" },
    { "lfoToDrv", "LFO to Shaper Drive", F, -100, 100, 0.5f, 0, "0.0", "%" },
    { "envToPos", "Env to WT Position", F, -100, 100, 0.5f, 0, "0.0", "%" },
    { "envToCut", "Env to Cutoff", F, -60, 60, 0.1f, 12, "12.0", "st" },
    { "envToRes", "Env to Resonance", F, -100, 100, 0.5f, 0, "0.0", "%" },
    { "envToDrv", "Env to Shaper Drive", F, -100, 100, 0.5f, 0, "0.0", "%" },
    { "wheelToPos", "Wheel to WT Position", F, -100, 100, 0.5f, 0, "0.0", "%" },
    { "wheelToCut", "Wheel to Cutoff", F, -24, 24, 0.01f, 0, "0.00", "st" },
    { "wheelToRes", "Wheel to Resonance", F, -100, 100, 0.5f, 0, "0.0", "%" },
    { "wheelToDrv", "Wheel to Shaper Drive", F, -100, 100, 0.5f, 0, "0.0", "%" },
    { "shapeFlavor", "Distortion Flavor", C, 0, 4, 1, 1, "Tanh", "" },
    { "shapeDrive", "Drive", F, 0, 36, 0.1f, 12, "12.0", "dB" },
    { "shapeBias", "Bias", F, -100, 100, 0.1f, 0, "0.0", "%" },
    { "shapeMix", "Distortion Mix", F, 0, 100, 0.1f, 100, "100.0", "%" },
    { "cleanupMode", "Cleanup Mode", C, 0, 1, 1, 0, "Track", "" },
    { "cleanupHz", "Cleanup HPF", F, 20, 400, 0.1f, 80, "80.0", "Hz" },
    { "uniVoices", "Unison", I, 1, 7, 1, 1, "1", "" },
    { "uniDetune", "Unison Detune", F, 0, 50, 0.1f, 12, "12.0", "cents" },
    { "uniSpread", "Unison Spread", F, 0, 100, 0.1f, 60, "60.0", "%" },
    { "chorusOn", "Chorus", S, 0, 1, 1, 0, "Off", "" },
    { "chorusStereo", "Chorus Stereo", S, 0, 1, 1, 0, "Off", "" },
    { "chorusRate", "Chorus Rate", F, 0.02f, 8, 0.001f, 0.4f, "0.40", "Hz" },
    { "chorusDepth", "Chorus Depth", F, 0, 100, 0.1f, 50, "50.0", "%" },
    { "chorusMix", "Chorus Mix", F, 0, 100, 0.1f, 50, "50.0", "%" },
    { "haasMs", "Widener", F, 0, 20, 0.01f, 0, "0.00", "ms" },
    { "haasLevel", "Widener Blend", F, 0, 100, 0.1f, 100, "100.0", "%" },
    { "tiltSubDb", "Sub Tilt", F, -6, 6, 0.01f, -3, "-3.00", "dB/oct" },
    { "tiltGrindDb", "Grind Tilt", F, -6, 6, 0.01f, -1.5f, "-1.50", "dB/oct" },
    { "tiltPivot", "Tilt Pivot", F, 12, 72, 1, 45, "45", "st" },
    { "ampAttack", "Amp Attack", F, 0, 5000, 0.01f, 1, "1.00", "ms" },
    { "ampDecay", "Amp Decay", F, 0, 5000, 0.01f, 60, "60.00", "ms" },
    { "ampSustain", "Amp Sustain", F, 0, 100, 0.1f, 100, "100.0", "%" },
    { "ampRelease", "Amp Release", F, 0, 5000, 0.01f, 60, "60.00", "ms" },
    { "knock", "Knock", F, 0, 100, 0.1f, 0, "0.0", "%" },
    { "outTrim", "Output", F, -24, 6, 0.1f, -6, "-6.0", "dB" },
    { "softClipOn", "Ceiling", S, 0, 1, 1, 1, "On", "" },
};

} // namespace velkhorn::test
