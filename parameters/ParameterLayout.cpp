/*
 * Defines the plugin's parameters: their ids, names, ranges, defaults and units.
 * createParameterLayout() adds them one by one through LayoutBuilder, which wraps each kind in its
 * JUCE parameter class and collects them in one layout that is moved out at the end. The id table
 * lists the same ids in the same order and gives each a fixed index, which parameterIndex() looks
 * up. A new parameter therefore needs an entry in both places, and the editor finds it by the same
 * id.
 */
#include "ParameterLayout.h"

#include "ParameterRange.h"

#include <memory>
#include <optional>

namespace velkhorn::parameters
{

// The position in this list is the index that parameterIndex() returns. An entry too few for
// parameterCount would still compile and leave a null pointer at the end, which the search would
// then read.
const std::array<const char*, parameterCount> parameterIds {
    "mode", "glideTime", "glideLegato", "bendRange", "velocity",
    "grindPos", "grindLevel", "subWave", "subOct", "subLevel",
    "subDrive", "subRelOfs", "grindDrop", "grindDropMs", "cutoffSemis",
    "keytrack", "res", "fltDrive", "lfoRate", "lfoSync",
    "lfoDiv", "lfoTrigger", "lfoShape", "envAttack", "envDecay",
    "envSustain", "envRelease",
    "lfoToPos", "lfoToCut", "lfoToRes", "lfoToDrv",
    "envToPos", "envToCut", "envToRes", "envToDrv",
    "wheelToPos", "wheelToCut", "wheelToRes", "wheelToDrv",
    "shapeFlavor", "shapeDrive", "shapeBias", "shapeMix", "cleanupMode",
    "cleanupHz", "uniVoices", "uniDetune", "uniSpread", "chorusOn",
    "chorusStereo", "chorusRate", "chorusDepth", "chorusMix", "haasMs",
    "haasLevel", "tiltSubDb", "tiltGrindDb", "tiltPivot", "ampAttack",
    "ampDecay", "ampSustain", "ampRelease", "knock", "outTrim",
    "softClipOn"
};

// Sorted from longest to shortest, with dotted and triplet values in between: "1/2." lasts 3/4 of
// a whole note, "1/1T" 2/3 and "1/2" 1/2. The parameter holds the position, so inserting or moving
// a text changes what a stored index means.
const std::array<const char*, 20> lfoDivisionTexts {
    "4/1", "2/1", "1/1.", "1/1", "1/2.", "1/1T", "1/2", "1/4.", "1/2T", "1/4",
    "1/8.", "1/4T", "1/8", "1/16.", "1/8T", "1/16", "1/32.", "1/16T", "1/32", "1/32T"
};

// Compares ids exactly, upper and lower case included. An unknown id gives -1, which must be
// checked before it is used as an index.
int parameterIndex (juce::StringRef id)
{
    for (int i = 0; i < parameterCount; ++i)
        if (id == juce::StringRef (parameterIds[(size_t) i]))
            return i;
    return -1;
}

namespace
{
// JUCE uses this number to keep the parameter order stable in Audio Unit hosts. A parameter added
// in a later release should get a higher hint of its own, while existing ones keep theirs.
constexpr int versionHint = 1;

juce::ParameterID idFor (const char* id)
{
    return { id, versionHint };
}

class LayoutBuilder
{
public:
    void addFloat (const char* id, const char* name, double min, double max, double step,
                   std::optional<double> centre, double defaultValue, const char* unit)
    {
        // An empty centre selects the overload without one. Glide passes 200 for its range of 0 to
        // 2000, which gives the short times more room than an even spread would.
        auto valueRange = centre ? range (min, max, step, *centre) : range (min, max, step);
        layout.add (std::make_unique<Parameter> (idFor (id), name, std::move (valueRange),
                                                 static_cast<float> (defaultValue),
                                                 juce::AudioParameterFloatAttributes().withLabel (unit)));
    }

    void addChoice (const char* id, const char* name, const juce::StringArray& texts, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (idFor (id), name, texts, defaultIndex));
    }

    void addSwitch (const char* id, const char* name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (idFor (id), name, defaultValue));
    }

    void addInteger (const char* id, const char* name, int min, int max, int defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterInt> (idFor (id), name, min, max, defaultValue));
    }

    void addModulationMatrix()
    {
        static constexpr const char* sources[] { "LFO", "Env", "Wheel" };
        static constexpr const char* destinations[] { "WT Position", "Cutoff", "Resonance", "Shaper Drive" };
        static constexpr const char* ids[] {
            "lfoToPos", "lfoToCut", "lfoToRes", "lfoToDrv",
            "envToPos", "envToCut", "envToRes", "envToDrv",
            "wheelToPos", "wheelToCut", "wheelToRes", "wheelToDrv"
        };
        // Cutoff depth and step per source, in semitones and in the order of sources: the envelope
        // reaches 60 in steps of 0.1, the LFO and the wheel 24 in steps of 0.01.
        static constexpr double cutoffDepth[] { 24.0, 60.0, 24.0 };
        static constexpr double cutoffStep[] { 0.01, 0.1, 0.01 };

        for (int source = 0; source < 3; ++source)
        {
            for (int destination = 0; destination < 4; ++destination)
            {
                // The ids lie row by row, four to a source: source 1 and destination 1 give index
                // 5, "envToCut". Reordering sources or destinations means reordering ids too, or
                // names and ids part ways.
                const auto* id = ids[source * 4 + destination];
                const auto name = juce::String (sources[source]) + " to " + destinations[destination];
                const bool isCutoff = destination == 1;
                const double depth = isCutoff ? cutoffDepth[source] : 100.0;
                const double step = isCutoff ? cutoffStep[source] : 0.5;
                // Envelope to cutoff is the one connection that starts active, at 12 semitones;
                // the other eleven start at 0.
                const double defaultValue = (source == 1 && isCutoff) ? 12.0 : 0.0;

                auto valueRange = range (-depth, depth, step);
                layout.add (std::make_unique<Parameter> (idFor (id), name, std::move (valueRange),
                                                         static_cast<float> (defaultValue),
                                                         juce::AudioParameterFloatAttributes().withLabel (isCutoff ? "st" : "%")));
            }
        }
    }

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    LayoutBuilder b;
    // An empty optional, passed as the centre of the ranges that have none.
    constexpr std::optional<double> lin;

    b.addChoice ("mode", "Voice Mode", { "Mono Retrig", "Mono Legato" }, 0);
    b.addFloat ("glideTime", "Glide", 0, 2000, 0.01, 200, 40, "ms");
    b.addSwitch ("glideLegato", "Glide Legato Only", true);
    b.addFloat ("bendRange", "Bend Range", 0, 24, 1, lin, 2, "st");
    b.addFloat ("velocity", "Velocity", 0, 100, 0.5, lin, 0, "%");
    b.addFloat ("grindPos", "WT Position", 0, 100, 0.01, lin, 0, "%");
    b.addFloat ("grindLevel", "Grind Level", -60, 12, 0.1, lin, 0, "dB");
    b.addChoice ("subWave", "Sub Wave", { "Sine", "Triangle" }, 0);
    // The default is an index and not the octave: 0 selects the text "0", and 1 would select "-1".
    b.addChoice ("subOct", "Sub Octave", { "0", "-1" }, 0);
    b.addFloat ("subLevel", "Sub Level", -60, 12, 0.1, lin, -6, "dB");
    b.addFloat ("subDrive", "Sub Saturation", 0, 100, 0.1, lin, 15, "%");
    b.addFloat ("subRelOfs", "Sub Release Offset", 0, 500, 0.01, 100, 0, "ms");
    b.addFloat ("grindDrop", "Grind Drop", 0, 60, 0.01, lin, 0, "st");
    b.addFloat ("grindDropMs", "Grind Drop Time", 2, 200, 0.1, 30, 20, "ms");
    // In semitones. The default of 24 appears in the editor as "+24 st" with the interval "P15".
    b.addFloat ("cutoffSemis", "Cutoff", -12, 60, 0.01, lin, 24, "st");
    b.addFloat ("keytrack", "Keytrack", 0, 200, 0.1, lin, 100, "%");
    b.addFloat ("res", "Resonance", 0, 100, 0.01, lin, 20, "%");
    b.addFloat ("fltDrive", "Filter Drive", 0, 24, 0.1, lin, 6, "dB");
    b.addFloat ("lfoRate", "LFO Rate", 0.02, 20, 0.001, 2, 2, "Hz");
    b.addSwitch ("lfoSync", "LFO Sync", true);

    juce::StringArray divisions;
    for (const auto* text : lfoDivisionTexts)
        divisions.add (text);
    // Index 12 of lfoDivisionTexts is "1/8"; a change to that list has to adjust this number.
    b.addChoice ("lfoDiv", "LFO Division", divisions, 12);

    b.addChoice ("lfoTrigger", "LFO Trigger", { "Note", "Free" }, 0);
    b.addChoice ("lfoShape", "LFO Shape", { "Triangle", "Saw", "Square", "Sine" }, 0);
    b.addFloat ("envAttack", "Env Attack", 0, 5000, 0.01, 100, 1, "ms");
    b.addFloat ("envDecay", "Env Decay", 0, 5000, 0.01, 200, 120, "ms");
    b.addFloat ("envSustain", "Env Sustain", 0, 100, 0.1, lin, 0, "%");
    b.addFloat ("envRelease", "Env Release", 0, 5000, 0.01, 200, 80, "ms");

    // Called at this point so that the twelve connections follow envRelease and precede
    // shapeFlavor, as they do in parameterIds.
    b.addModulationMatrix();

    b.addChoice ("shapeFlavor", "Distortion Flavor", { "Clip", "Tanh", "Sine Fold", "Linear Fold", "Cubic" }, 1);
    b.addFloat ("shapeDrive", "Drive", 0, 36, 0.1, lin, 12, "dB");
    b.addFloat ("shapeBias", "Bias", -100, 100, 0.1, lin, 0, "%");
    b.addFloat ("shapeMix", "Distortion Mix", 0, 100, 0.1, lin, 100, "%");
    b.addChoice ("cleanupMode", "Cleanup Mode", { "Track", "Fixed" }, 0);
    b.addFloat ("cleanupHz", "Cleanup HPF", 20, 400, 0.1, 100, 80, "Hz");
    // A whole number from 1 to 7, so no value between two voice counts can occur.
    b.addInteger ("uniVoices", "Unison", 1, 7, 1);
    b.addFloat ("uniDetune", "Unison Detune", 0, 50, 0.1, lin, 12, "cents");
    b.addFloat ("uniSpread", "Unison Spread", 0, 100, 0.1, lin, 60, "%");
    b.addSwitch ("chorusOn", "Chorus", false);
    b.addSwitch ("chorusStereo", "Chorus Stereo", false);
    b.addFloat ("chorusRate", "Chorus Rate", 0.02, 8, 0.001, 0.5, 0.4, "Hz");
    b.addFloat ("chorusDepth", "Chorus Depth", 0, 100, 0.1, lin, 50, "%");
    b.addFloat ("chorusMix", "Chorus Mix", 0, 100, 0.1, lin, 50, "%");
    b.addFloat ("haasMs", "Widener", 0, 20, 0.01, lin, 0, "ms");
    b.addFloat ("haasLevel", "Widener Blend", 0, 100, 0.1, lin, 100, "%");
    b.addFloat ("tiltSubDb", "Sub Tilt", -6, 6, 0.01, lin, -3, "dB/oct");
    b.addFloat ("tiltGrindDb", "Grind Tilt", -6, 6, 0.01, lin, -1.5, "dB/oct");
    // Whole semitones only, so each value falls on a note; the editor passes it to noteName for
    // the knob's second text.
    b.addFloat ("tiltPivot", "Tilt Pivot", 12, 72, 1, lin, 45, "st");
    b.addFloat ("ampAttack", "Amp Attack", 0, 5000, 0.01, 100, 1, "ms");
    b.addFloat ("ampDecay", "Amp Decay", 0, 5000, 0.01, 200, 60, "ms");
    b.addFloat ("ampSustain", "Amp Sustain", 0, 100, 0.1, lin, 100, "%");
    b.addFloat ("ampRelease", "Amp Release", 0, 5000, 0.01, 200, 60, "ms");
    b.addFloat ("knock", "Knock", 0, 100, 0.1, lin, 0, "%");
    b.addFloat ("outTrim", "Output", -24, 6, 0.1, lin, -6, "dB");
    b.addSwitch ("softClipOn", "Ceiling", true);

    // The layout owns its parameters and cannot be copied. A member of a local object is not moved
    // on return by itself, so the move has to be written out.
    return std::move (b.layout);
}

} // namespace velkhorn::parameters
