/*
 * Assembles the editor window and takes it down again. The constructor names and nests the
 * components, hooks their painting to the editor's own methods, has the controls built, ties the
 * gate rules to them and lastly restores the saved size. That order matters, because the gate
 * rules copy control pointers and resizing lays out what has been built. The destructor undoes the
 * two links that must not last into member destruction, the timer and the look-and-feel, and paint
 * fills what the scaled panel leaves bare.
 */
#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

#include <cmath>

using velkhorn::ui::Lane;

// Members initialise in the order the header declares them, whatever the order of this list. The
// processor member hides the one juce::AudioProcessorEditor has under the same name and keeps the
// concrete type, which the meter feed and preset calls need.
PluginEditor::PluginEditor (PluginProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (processorToEdit),
      lookAndFeel (velkhorn::ui::sharedLookAndFeel()),
      tooltipWindow (this, tooltipDelayMs),
      resizeHandle (*this),
      subGlow (velkhorn::ui::Palette::blue, 0.17f),
      grindGlow (velkhorn::ui::Palette::orange, 0.17f),
      voiceSection ("VOICE", "no note", Lane::voice, 18),
      subSection ("SUB PATH", "mono", Lane::sub, 18),
      grindSection ("GRIND PATH", "stereo", Lane::grind, 20),
      modSection ("MOD", {}, Lane::mod, 20),
      masterSection ("MASTER", {}, Lane::master, 20),
      titleReadout (processorToEdit.getMeterFeed()),
      presetNavigator (processorToEdit, processorToEdit.getPresetStore(), processorToEdit.getPresetLock(),
                       [&processorToEdit] (int index) { return processorToEdit.loadPreset (index); }),
      statusFooter (processorToEdit),
      spectrumMeter (processorToEdit.getMeterFeed()),
      correlationMeter (processorToEdit.getMeterFeed()),
      loudnessMeter (processorToEdit.getMeterFeed()),
      firstPublication (processorToEdit.getMeterFeed().publicationCount())
{
    setLookAndFeel (lookAndFeel.get());

    voiceSection.setName ("voice");
    masterSection.setName ("master");
    subSection.setName ("sub");
    grindSection.setName ("grind");
    modSection.setName ("mod");
    metersRow.setName ("meters");
    titleReadout.setName ("outputReadout");
    presetNavigator.setName ("presets");
    statusFooter.setName ("status");
    spectrumMeter.setName ("spectrum");
    correlationMeter.setName ("correlation");
    loudnessMeter.setName ("loudness");
    const char* const laneNames[] { "osc", "filter", "shaper", "bus" };
    for (size_t i = 0; i < grindLanes.size(); ++i)
        grindLanes[i].setName (laneNames[i]);

    // Ticks arrive on the message thread, which this constructor occupies, so the first one comes
    // after the controls below exist.
    startTimer (timerIntervalMs);

    addAndMakeVisible (panel);
    // The paint hooks capture this; the panel and sections holding them are members, so no hook
    // outlives the editor.
    panel.painter = [this] (juce::Graphics& g) { paintPanel (g); };
    subSection.underlay = [this] (juce::Graphics& g) { paintSubGlow (g); };
    grindSection.underlay = [this] (juce::Graphics& g) { paintGrindGlow (g); };

    // Later ones lie above earlier ones.
    for (auto* child : std::initializer_list<juce::Component*> { &voiceSection, &subSection, &grindSection, &modSection,
                                                                 &masterSection, &metersRow, &titleReadout,
                                                                 &presetNavigator, &statusFooter, &brandLink })
        panel.addAndMakeVisible (child);

    // The readout lies above the sections and would otherwise take the mouse wherever it overlaps
    // them.
    titleReadout.setInterceptsMouseClicks (false, false);

    metersRow.addAndMakeVisible (spectrumMeter);
    metersRow.addAndMakeVisible (correlationMeter);
    metersRow.addAndMakeVisible (loudnessMeter);
    for (auto& laneComponent : grindLanes)
        grindSection.addAndMakeVisible (laneComponent);

    grindSection.overlay = [this] (juce::Graphics& g) { paintGrindOverlay (g); };
    modSection.overlay = [this] (juce::Graphics& g) { paintModOverlay (g); };

    buildVoiceMasterAndSub();

    // Must stand between the two builds: the pointers are null until the sub controls are made,
    // and buildGateRules copies this list. The Level knob is left out, so that it can still be
    // turned up to open the others again.
    subGateTargets = { subWaveControl, subOctControl, subDriveKnob, subRelOfsKnob };

    buildGrind();
    buildMod();
    // Comes after all the controls are built, since each rule copies its target pointers and would
    // skip a null one for good.
    buildGateRules();

    // Read before the limits are set: setting them already resizes the editor, and the
    // resize writes a provisional scale back. A value outside the limits (a host that
    // sized the editor past them) opens at the nearest limit.
    auto scale = processor.getEditorScale().load();
    // The finite check comes first because NaN fails both of jlimit's comparisons and would pass
    // straight through. A stored 1.8 opens at 1.5, while NaN or infinity opens at 1.0.
    scale = std::isfinite (scale) ? juce::jlimit (0.5f, 1.5f, scale) : 1.0f;

    setResizable (true, false);
    // A child of the editor, not of the panel, so the panel's scaling does not reach it; added
    // later, it also lies above the panel.
    addAndMakeVisible (resizeHandle);

    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    getConstrainer()->setFixedAspectRatio (aspectRatio);

    // roundToInt takes halves to the even number, which agrees with the limits: a scale of 0.5
    // turns 855.5 x 538.5 into 856 x 538, and 1.5 gives 2566 x 1616.
    setSize (juce::roundToInt ((float) designWidth * scale), juce::roundToInt ((float) designHeight * scale));
}

PluginEditor::~PluginEditor()
{
    // Timer is a base class, so left to itself it would stop only after the members its callback
    // uses are gone.
    stopTimer();
    // JUCE keeps only a plain pointer to the look-and-feel, so it is cleared before the shared_ptr
    // member lets go.
    setLookAndFeel (nullptr);
}

void PluginEditor::paint (juce::Graphics& g)
{
    // The panel fills all it covers with the same colour, so only the sliver it may leave
    // at the edges is filled here; its scaled bounds are taken to the whole pixels inside.
    const auto covered = getLocalArea (&panel, panel.getLocalBounds().toFloat());
    // Rounding inwards keeps partly covered edge pixels in the fill: with the panel's bottom at
    // 629.4, the exclusion ends at 629 and pixel row 629 is still painted. Rounding outwards would
    // leave that row without a full background, as the panel is not opaque.
    g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom (
        (int) std::ceil (covered.getX()), (int) std::ceil (covered.getY()), (int) std::floor (covered.getRight()),
        (int) std::floor (covered.getBottom())));
    g.fillAll (velkhorn::ui::Palette::editorBackground);
}
