// What each section holds: its controls with their labels, lanes and styles, the knobs'
// own value texts, and the two listeners of the editor (the cutoff that the resonance
// knob names, and the LFO sync that picks the rate or the division knob).
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "ui/TextStyles.h"

#include <cmath>

using velkhorn::ui::KnobStyle;
using velkhorn::ui::Lane;
using velkhorn::ui::SegmentedControl;

namespace velkhorn::editor
{
namespace
{
/** A number with a fixed count of decimals. For 0 decimals the value is rounded half away
    from zero to a whole number; JUCE's own formatting would fall back to the shortest
    form there and show every decimal. */
juce::String fixedDecimals (double value, int decimals)
{
    if (decimals <= 0)
        return juce::String ((juce::int64) std::llround (value));
    return juce::String (value, decimals);
}
} // namespace

// Rounds to whole semitones, then splits them into octaves and a rest. The rest picks the step,
// and each octave adds 7 to its degree: 19 is one octave and 7, so "P" with 7 + 5 gives "P12",
// while 24 gives "P15" and -3 gives "-m3".
juce::String intervalName (double semitones)
{
    struct Step
    {
        const char* quality;
        int degree;
    };
    // Indexed by the semitones above the last full octave, 0 to 11, so the order is fixed. The
    // degree of the "TT" entry shows only beyond the first octave.
    static constexpr Step steps[12] { { "P", 1 }, { "m", 2 }, { "M", 2 }, { "m", 3 }, { "M", 3 },  { "P", 4 },
                                      { "TT", 4 }, { "P", 5 }, { "m", 6 }, { "M", 6 }, { "m", 7 }, { "M", 7 } };

    const auto n = std::llround (semitones);
    // The sign comes from the rounded number, so -0.4 reads "P1" and not "-P1".
    const juce::String sign (n < 0 ? "-" : "");
    const auto c = n < 0 ? -n : n;
    // A tritone inside the first octave has no degree. 18 semitones pass this test by and become
    // "TT11" through the table.
    if (c == 6)
        return sign + "TT";

    const auto& step = steps[c % 12];
    return sign + step.quality + juce::String ((juce::int64) (7 * (c / 12) + step.degree));
}

juce::String wavetableFrameName (double position)
{
    static const char* const frames[] { "saw", "fold", "square", "tri" };
    // Spreads the four names evenly over 0 to 100 and takes the nearest: 16 gives 0.98, cut to 0,
    // "saw"; 17 gives 1.01, "fold"; 50 gives 2, "square". The limit keeps a position outside the
    // range within the table.
    const int index = juce::jlimit (0, 3, (int) (position / 100.0 * 3.0 + 0.5));
    return frames[index];
}
} // namespace velkhorn::editor

//==============================================================================
juce::String PluginEditor::dropValueText (double semitones)
{
    // One decimal below 10 and none from there on: 7 reads "+7.0 st" and 12.4 reads "+12 st". Zero
    // takes no plus sign.
    return juce::String (semitones > 0.0 ? "+" : "")
           + velkhorn::editor::fixedDecimals (semitones, semitones < 10.0 ? 1 : 0) + " st";
}

// Unlike the drop text, zero gets a plus here: "+0 st".
juce::String PluginEditor::cutoffValueText (double semitones)
{
    // Rounded as the interval name beside it rounds, so the two never disagree.
    return juce::String (semitones >= 0.0 ? "+" : "") + velkhorn::editor::fixedDecimals (semitones, 0) + " st";
}

juce::String PluginEditor::cutoffIntervalText (double semitones)
{
    return velkhorn::editor::intervalName (semitones);
}

// Ignores the resonance value it is handed, because the text beside this knob names the cutoff's
// interval. It stays empty as long as no cutoff has been stored, which is the case when the tree
// has no such parameter.
juce::String PluginEditor::resonanceIntervalText (double) const
{
    return resonanceCutoff.has_value() ? velkhorn::editor::intervalName (*resonanceCutoff) : juce::String();
}

void PluginEditor::onCutoffChange (velkhorn::ui::Knob& resonanceKnob, float cutoff)
{
    // The value the listener is given: the tree's own copy of it is told after this
    // listener, so reading it here would name the previous cutoff.
    resonanceCutoff = cutoff;
    // The resonance value itself has not changed, so nothing else prompts this knob to renew its
    // text; without these two calls it would go on naming the old cutoff.
    resonanceKnob.updateValueText();
    resonanceKnob.repaint();
}

// Both knobs are switched from the same threshold, so exactly one of them shows. The switch
// arrives as 0 or 1, and 0.5 parts the two.
void PluginEditor::onLfoSyncChange (float sync)
{
    if (lfoDivKnob != nullptr)
        lfoDivKnob->setVisible (sync > 0.5f);
    if (lfoRateKnob != nullptr)
        lfoRateKnob->setVisible (sync <= 0.5f);
}

//==============================================================================
void PluginEditor::buildVoiceMasterAndSub()
{
    modeControl = addSegmented (voiceSection, "Voice mode", "mode", Lane::voice, { "Retrig", "Legato" }, 18, false,
                                SegmentedControl::captionAbove);
    glideLegatoSwitch = addToggle (voiceSection, "Legato only", "glideLegato", Lane::voice, std::nullopt);
    glideTimeKnob = addKnob (voiceSection, "Glide", "glideTime", Lane::voice, KnobStyle::standard, false);
    bendRangeKnob = addKnob (voiceSection, "Bend", "bendRange", Lane::voice, KnobStyle::standard, false);
    velocityKnob = addKnob (voiceSection, "Velocity", "velocity", Lane::voice, KnobStyle::standard, false);

    // The last argument makes a knob bipolar, its arc growing from 0. Output needs that because
    // its range, -24 to 6 dB, has values on both sides of 0.
    outTrimKnob = addKnob (masterSection, "Output", "outTrim", Lane::master, KnobStyle::large, true);
    // The ceiling lights in the voice accent when on.
    softClipOnSwitch = addToggle (masterSection, "Ceiling", "softClipOn", Lane::master, Lane::voice);

    subWaveControl = addSegmented (subSection, "Wave", "subWave", Lane::sub, { "Sine", "Tri" }, 20, false,
                                   SegmentedControl::captionAbove);
    subOctControl = addSegmented (subSection, "Octave", "subOct", Lane::sub, { "0", "-1" }, 24, false,
                                  SegmentedControl::captionAbove);
    subLevelKnob = addKnob (subSection, "Level", "subLevel", Lane::sub, KnobStyle::standard, false);
    subDriveKnob = addKnob (subSection, "Saturation", "subDrive", Lane::sub, KnobStyle::standard, false);
    subRelOfsKnob = addKnob (subSection, "Rel offset", "subRelOfs", Lane::sub, KnobStyle::standard, false);
    knockKnob = addKnob (subSection, "Knock", "knock", Lane::sub, KnobStyle::standard, false);
}

void PluginEditor::buildGrind()
{
    // The four lanes are addressed by position, so their order in grindLanes decides which
    // controls land together: oscillator, filter, shaper, bus.
    auto& osc = grindLanes[0];
    auto& filter = grindLanes[1];
    auto& shaper = grindLanes[2];
    auto& bus = grindLanes[3];
    constexpr auto lane = Lane::grind;

    grindPosKnob = addKnob (osc, "WT pos", "grindPos", lane, KnobStyle::large, false);
    grindPosKnob->setSecondaryFormatter (velkhorn::editor::wavetableFrameName);
    uniVoicesKnob = addKnob (osc, "Voices", "uniVoices", lane, KnobStyle::compact, false);
    uniDetuneKnob = addKnob (osc, "Detune", "uniDetune", lane, KnobStyle::compact, false);
    uniSpreadKnob = addKnob (osc, "Spread", "uniSpread", lane, KnobStyle::compact, false);
    grindLevelKnob = addKnob (osc, "Level", "grindLevel", lane, KnobStyle::compact, false);
    grindDropKnob = addKnob (osc, "Drop", "grindDrop", lane, KnobStyle::compact, false);
    grindDropKnob->setValueFormatter (dropValueText);
    grindDropMsKnob = addKnob (osc, "Time", "grindDropMs", lane, KnobStyle::compact, false);

    // Bipolar, so its arc grows from 0, but without the zero snap; Alt + double-click
    // still gives 0.
    cutoffSemisKnob = addKnob (filter, "Cutoff", "cutoffSemis", lane, KnobStyle::large, true);
    cutoffSemisKnob->slider.snapToZero = false;
    cutoffSemisKnob->setValueFormatter (cutoffValueText);
    cutoffSemisKnob->setSecondaryFormatter (cutoffIntervalText);

    resKnob = addKnob (filter, "Resonance", "res", lane, KnobStyle::compact, false);
    auto& tree = processor.getParameterTree();
    if (auto* cutoff = tree.getParameter ("cutoffSemis"))
    {
        // The attachment reports changes only, so the starting value is read here. It has to be in
        // place before the resonance formatter is set below, or the first text could come out
        // empty.
        resonanceCutoff = tree.getRawParameterValue ("cutoffSemis")->load();
        // The lambda copies the pointer held in resKnob, so the knob has to exist by now and must
        // outlive the attachment. Creating the knob again later would leave the listener with the
        // old one.
        cutoffAttachment = std::make_unique<juce::ParameterAttachment> (
            *cutoff, [this, resonance = resKnob] (float value) { onCutoffChange (*resonance, value); }, nullptr);
    }
    // Needs a lambda because the text depends on this editor's resonanceCutoff; the drop and
    // cutoff formatters need only their argument and are passed by name.
    resKnob->setSecondaryFormatter ([this] (double value) { return resonanceIntervalText (value); });

    keytrackKnob = addKnob (filter, "Keytrack", "keytrack", lane, KnobStyle::compact, false);
    fltDriveKnob = addKnob (filter, "Drive", "fltDrive", lane, KnobStyle::compact, false);

    // The segments keep the order of the choices in createParameterLayout, where the same five
    // have longer names. A choice parameter holds an index, so changing the order on one side only
    // would label the wrong flavor.
    shapeFlavorControl = addSegmented (shaper, {}, "shapeFlavor", lane, { "Clip", "Tanh", "Sine", "Linear", "Cubic" },
                                       10, true, SegmentedControl::noCaption);
    shapeDriveKnob = addKnob (shaper, "Drive", "shapeDrive", lane, KnobStyle::standard, false);
    shapeBiasKnob = addKnob (shaper, "Bias", "shapeBias", lane, KnobStyle::standard, true);
    shapeMixKnob = addKnob (shaper, "Mix", "shapeMix", lane, KnobStyle::standard, false);

    cleanupModeControl = addSegmented (bus, {}, "cleanupMode", lane, { "Track", "Fixed" }, 16, false,
                                       SegmentedControl::noCaption);
    cleanupHzKnob = addKnob (bus, "Fixed Hz", "cleanupHz", lane, KnobStyle::compact, false);
    chorusOnSwitch = addToggle (bus, "Chorus", "chorusOn", lane, std::nullopt);
    chorusStereoSwitch = addToggle (bus, "Stereo", "chorusStereo", lane, std::nullopt);
    chorusRateKnob = addKnob (bus, "Rate", "chorusRate", lane, KnobStyle::chorus, false);
    chorusDepthKnob = addKnob (bus, "Depth", "chorusDepth", lane, KnobStyle::chorus, false);
    chorusMixKnob = addKnob (bus, "Mix", "chorusMix", lane, KnobStyle::chorus, false);
    haasMsKnob = addKnob (bus, "Widener", "haasMs", lane, KnobStyle::medium, false);
    haasLevelKnob = addKnob (bus, "Blend", "haasLevel", lane, KnobStyle::medium, false);
}

void PluginEditor::buildMod()
{
    constexpr auto lane = Lane::mod;

    // The matrix: rows LFO, envelope, wheel; columns position, cutoff, resonance, drive.
    static const char* const matrixIds[3][4] { { "lfoToPos", "lfoToCut", "lfoToRes", "lfoToDrv" },
                                               { "envToPos", "envToCut", "envToRes", "envToDrv" },
                                               { "wheelToPos", "wheelToCut", "wheelToRes", "wheelToDrv" } };
    // Rows and columns must match matrixIds: row 1, column 2 is "envToRes". The knobs have no
    // caption of their own, and they are bipolar because each depth runs from negative to
    // positive.
    for (size_t row = 0; row < 3; ++row)
        for (size_t column = 0; column < 4; ++column)
            modMatrixKnobs[row][column] = addKnob (modSection, {}, matrixIds[row][column], lane, KnobStyle::matrix, true);

    envAttackKnob = addKnob (modSection, "Attack", "envAttack", lane, KnobStyle::standard, false);
    envDecayKnob = addKnob (modSection, "Decay", "envDecay", lane, KnobStyle::standard, false);
    envSustainKnob = addKnob (modSection, "Sustain", "envSustain", lane, KnobStyle::standard, false);
    envReleaseKnob = addKnob (modSection, "Release", "envRelease", lane, KnobStyle::standard, false);

    // The rate and the division share one place; the sync listener shows one of them.
    lfoRateKnob = addKnob (modSection, "Rate", "lfoRate", lane, KnobStyle::medium, false);
    lfoDivKnob = addKnob (modSection, "Rate", "lfoDiv", lane, KnobStyle::medium, false);
    lfoSyncSwitch = addToggle (modSection, "Sync", "lfoSync", lane, std::nullopt);
    lfoTriggerControl = addSegmented (modSection, "Trigger", "lfoTrigger", lane, { "Note", "Free" }, 12, true,
                                      SegmentedControl::captionLeft);
    lfoShapeControl = addSegmented (modSection, "Shape", "lfoShape", lane, { "Tri", "Saw", "Sqr", "Sin" }, 12, true,
                                    SegmentedControl::captionLeft);
    if (auto* sync = processor.getParameterTree().getParameter ("lfoSync"))
    {
        // Created after both knobs, since the callback skips a knob that is still null and would
        // leave its visibility as it was.
        lfoSyncAttachment = std::make_unique<juce::ParameterAttachment> (
            *sync, [this] (float value) { onLfoSyncChange (value); }, nullptr);
        // Runs the callback once with the current value. Without it the rate and division knobs
        // would both stay visible, one over the other, until the first change of the switch.
        lfoSyncAttachment->sendInitialUpdate();
    }

    ampAttackKnob = addKnob (modSection, "Attack", "ampAttack", lane, KnobStyle::standard, false);
    ampDecayKnob = addKnob (modSection, "Decay", "ampDecay", lane, KnobStyle::standard, false);
    ampSustainKnob = addKnob (modSection, "Sustain", "ampSustain", lane, KnobStyle::standard, false);
    ampReleaseKnob = addKnob (modSection, "Release", "ampRelease", lane, KnobStyle::standard, false);
    tiltSubDbKnob = addKnob (modSection, "Sub tilt", "tiltSubDb", lane, KnobStyle::standard, true);
    tiltGrindDbKnob = addKnob (modSection, "Grind tilt", "tiltGrindDb", lane, KnobStyle::standard, true);
    tiltPivotKnob = addKnob (modSection, "Tilt pivot", "tiltPivot", lane, KnobStyle::standard, false);
    tiltPivotKnob->setSecondaryFormatter (velkhorn::ui::noteName);
}
