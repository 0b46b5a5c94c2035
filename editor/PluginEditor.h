#pragma once

#include "editor/GateRules.h"
#include "ui/CorrelationMeter.h"
#include "ui/Gateable.h"
#include "ui/Knob.h"
#include "ui/NoteLoudnessMeter.h"
#include "ui/Palette.h"
#include "ui/PresetNavigator.h"
#include "ui/SegmentedControl.h"
#include "ui/SpectrumMeter.h"
#include "ui/StatusFooter.h"
#include "ui/TitleReadout.h"
#include "ui/ToggleSwitch.h"
#include "ui/VelkhornLookAndFeel.h"
#include "ui/WaveGlow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PluginProcessor;

/** A text that a section overlay draws: the GRIND PATH lane captions, the MOD group
    titles, the matrix column headers and row labels. Coordinates are the section's. */
struct Caption
{
    juce::String text;
    /** Drawn after the text (group titles only); empty otherwise. */
    juce::String subtext;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    /** Group titles only: the title in the accent colour. */
    bool accent = false;
};

/** One dashed guide line of a section overlay, in the section's coordinates. */
struct GuideLine
{
    juce::Point<float> from;
    juce::Point<float> to;
};

namespace velkhorn::editor
{
/** The interval of a semitone count: "P1", "m3", "TT", "P5", "m9", "P15", with a leading
    "-" below zero. The count is rounded half away from zero first. */
juce::String intervalName (double semitones);
/** The nearest of the four wavetable frames to a position of 0..100 %: "saw", "fold",
    "square" or "tri". */
juce::String wavetableFrameName (double position);
} // namespace velkhorn::editor

/** The instrument's editor. Everything is laid out once at the design size 1711 x 1077
    inside `panel`, which is scaled as a whole to the window's width; the window keeps
    the aspect 1711 : 1077 between half and one and a half times the design size. Only
    the resize grip lives in real pixels.

    Members are declared in construction order; destruction runs in reverse, so the
    look-and-feel reference goes last. The processor, its meter thread and its preset
    store outlive the editor and are not touched by its destruction. Message thread only. */
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::Timer
{
public:
    explicit PluginEditor (PluginProcessor& processorToEdit);
    ~PluginEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int designWidth = 1711;
    static constexpr int designHeight = 1077;
    static constexpr double aspectRatio = 1711.0 / 1077.0;
    static constexpr int minimumWidth = 856;
    static constexpr int minimumHeight = 538;
    static constexpr int maximumWidth = 2566;
    static constexpr int maximumHeight = 1616;
    static constexpr int timerIntervalMs = 33;
    static constexpr int tooltipDelayMs = 600;

    /** The VOICE subtitle for a held MIDI note: its name and frequency ("A4 · 440.0 Hz",
        "E1 · 41.20 Hz"), or "no note" for a negative number. */
    static juce::String heldNoteText (int note);

    // Value and secondary texts of the knobs that have their own (SectionControls.cpp).
    /** The grind drop: "0.0 st", "+3.5 st", "+12 st" (1 decimal below 10). */
    static juce::String dropValueText (double semitones);
    /** The cutoff as whole semitones above the note: "+0 st", "+7 st", "-12 st". */
    static juce::String cutoffValueText (double semitones);
    /** The cutoff's interval above the note. */
    static juce::String cutoffIntervalText (double semitones);
    /** The interval at which the cutoff sits above the note, whatever the resonance. */
    juce::String resonanceIntervalText (double resonance) const;

    /** One editor section: grain background, lane accent strip, title and subtitle, with
        an underlay painted under the strip and an overlay painted last. */
    class Section : public juce::Component
    {
    public:
        Section (juce::String titleToUse, juce::String subtitleToUse, velkhorn::ui::Lane laneToUse, int contentTopToUse);
        ~Section() override;

        void paint (juce::Graphics& g) override;

        std::function<void (juce::Graphics&)> overlay;
        std::function<void (juce::Graphics&)> underlay;
        /** Upper case. */
        juce::String title;
        /** May be empty. */
        juce::String subtitle;
        velkhorn::ui::Lane lane;
        /** Where the section's content starts below its top: 18 or 20. */
        int contentTop;

    private:
        void paintGrain (juce::Graphics& g);
        /** The shared grain tile as it appears at the device scale of the last paint, so
            that a paint copies whole pixels instead of resampling the tile. */
        const juce::Image& grainAtDeviceScale (float deviceScale);

        juce::Image grainSource;
        juce::Image deviceGrain;
        float deviceGrainScale = 0.0f;
    };

    /** The content root, always 1711 x 1077 and drawn scaled; not opaque. */
    class Panel : public juce::Component
    {
    public:
        Panel();
        ~Panel() override;

        void paint (juce::Graphics& g) override;

        std::function<void (juce::Graphics&)> painter;
    };

    /** The 16 x 16 grip in the bottom-right corner, above everything else. Dragging it
        resizes the editor through its constrainer at the fixed aspect; only the
        horizontal movement counts. Does nothing when the host gave no constrainer. */
    class ResizeHandle : public juce::Component
    {
    public:
        explicit ResizeHandle (PluginEditor& editorToResize);
        ~ResizeHandle() override;

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;

    private:
        PluginEditor& owner;
        /** On the screen, at mouse-down. */
        juce::Point<int> dragStart;
        /** The editor's width at mouse-down. */
        int startWidth = 0;
    };

    /** The brand caption in the header, after the product title: highlights under the
        mouse and opens the product page when a click is released on it. */
    class BrandLink : public juce::Component,
                      public juce::SettableTooltipClient
    {
    public:
        BrandLink();
        ~BrandLink() override;

        void mouseEnter (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;

    private:
        bool hovered = false;
    };

private:
    /** Reads the editor's private state for the tests; defined only there. */
    friend struct PluginEditorInspector;

    void timerCallback() override;

    // The steps of resized, one per part of the panel, in design pixels.
    void layOutHeaderAndRows();
    void layOutMeters();
    void layOutVoice();
    void layOutMaster();
    void layOutSub();
    void layOutGrind();
    void layOutMod();

    // Paint hooks of the panel and the sections.
    void paintPanel (juce::Graphics& g);
    void paintSubGlow (juce::Graphics& g);
    void paintGrindGlow (juce::Graphics& g);
    void paintGrindOverlay (juce::Graphics& g);
    void paintModOverlay (juce::Graphics& g);
    void addLaneCaption (const juce::Component& laneComponent, int dx, int dy, const juce::String& text, int width);
    void addGroupTitle (int x, int y, const juce::String& titleText, int width, bool accent, const juce::String& subtitleText);

    // Section controls (SectionControls.cpp).
    void buildVoiceMasterAndSub();
    void buildGrind();
    void buildMod();
    void onCutoffChange (velkhorn::ui::Knob& resonanceKnob, float cutoff);
    void onLfoSyncChange (float sync);

    // Control factories (ControlFactories.cpp): each control is made, sized, owned, bound
    // to its parameter, named after it, given its help text, cached and shown in its parent.
    velkhorn::ui::Knob* addKnob (juce::Component& parent, const juce::String& label, const juce::String& parameterId,
                                 velkhorn::ui::Lane lane, const velkhorn::ui::KnobStyle& style, bool bipolar);
    velkhorn::ui::ToggleSwitch* addToggle (juce::Component& parent, const juce::String& caption,
                                           const juce::String& parameterId, velkhorn::ui::Lane lane,
                                           std::optional<velkhorn::ui::Lane> laneOverride);
    velkhorn::ui::SegmentedControl* addSegmented (juce::Component& parent, const juce::String& caption,
                                                  const juce::String& parameterId, velkhorn::ui::Lane lane,
                                                  juce::StringArray options, int textMargin, bool compact,
                                                  int captionPlacement);

    // Gate rules (GateRules.cpp).
    void buildGateRules();
    void addGateRule (std::vector<juce::String> parameterIds, std::function<bool (float)> isOpen,
                      std::vector<velkhorn::ui::Gateable*> targets);
    void onGateValue (GateRule& rule, size_t index, float value);
    static bool isUnisonOn (float voices);
    static bool isDropOn (float semitones);
    static bool isShaperOn (float mixPercent);
    static bool isChorusOn (float on);
    static bool isWidenerOn (float milliseconds);
    static bool isCleanupFixed (float mode);
    static bool isSubOn (float decibels);

    PluginProcessor& processor;
    std::shared_ptr<velkhorn::ui::VelkhornLookAndFeel> lookAndFeel;
    juce::TooltipWindow tooltipWindow;
    Panel panel;
    ResizeHandle resizeHandle;
    BrandLink brandLink;
    velkhorn::ui::WaveGlow subGlow;
    velkhorn::ui::WaveGlow grindGlow;
    Section voiceSection;
    Section subSection;
    Section grindSection;
    Section modSection;
    Section masterSection;
    juce::Component metersRow;
    velkhorn::ui::TitleReadout titleReadout;
    velkhorn::ui::PresetNavigator presetNavigator;
    velkhorn::ui::StatusFooter statusFooter;
    velkhorn::ui::SpectrumMeter spectrumMeter;
    velkhorn::ui::CorrelationMeter correlationMeter;
    velkhorn::ui::NoteLoudnessMeter loudnessMeter;
    /** The GRIND PATH sub-areas: osc, filter, shaper, bus. */
    std::array<juce::Component, 4> grindLanes;
    juce::OwnedArray<velkhorn::ui::Knob> knobs;
    juce::OwnedArray<velkhorn::ui::SegmentedControl> segmentedControls;
    juce::OwnedArray<velkhorn::ui::ToggleSwitch> toggles;
    juce::OwnedArray<GateRule> gateRules;
    std::unique_ptr<juce::ParameterAttachment> cutoffAttachment;
    std::unique_ptr<juce::ParameterAttachment> lfoSyncAttachment;
    std::vector<Caption> grindCaptions;
    std::vector<Caption> modGroupTitles;
    std::vector<GuideLine> grindGuides;
    std::vector<GuideLine> modGuides;
    std::vector<Caption> matrixColumnHeaders;
    std::vector<Caption> matrixRowLabels;
    /** The held note last shown in the VOICE subtitle; -2, which no snapshot holds, so
        that the first timer tick always checks the subtitle. */
    int lastHeldNote = -2;
    /** The meter feed's publication count when the editor was made: the timer shows no
        analysis published before it, so a reopened editor starts clean. */
    std::uint64_t firstPublication = 0;

    // One pointer per control, into the three owning lists above; null until made.
    velkhorn::ui::SegmentedControl* modeControl = nullptr;
    velkhorn::ui::Knob* glideTimeKnob = nullptr;
    velkhorn::ui::ToggleSwitch* glideLegatoSwitch = nullptr;
    velkhorn::ui::Knob* bendRangeKnob = nullptr;
    velkhorn::ui::Knob* velocityKnob = nullptr;
    velkhorn::ui::SegmentedControl* subWaveControl = nullptr;
    velkhorn::ui::SegmentedControl* subOctControl = nullptr;
    velkhorn::ui::Knob* subLevelKnob = nullptr;
    velkhorn::ui::Knob* subDriveKnob = nullptr;
    velkhorn::ui::Knob* subRelOfsKnob = nullptr;
    velkhorn::ui::Knob* tiltSubDbKnob = nullptr;
    velkhorn::ui::Knob* grindPosKnob = nullptr;
    velkhorn::ui::Knob* grindLevelKnob = nullptr;
    velkhorn::ui::Knob* uniVoicesKnob = nullptr;
    velkhorn::ui::Knob* grindDropKnob = nullptr;
    velkhorn::ui::Knob* cutoffSemisKnob = nullptr;
    velkhorn::ui::Knob* resKnob = nullptr;
    velkhorn::ui::Knob* keytrackKnob = nullptr;
    velkhorn::ui::Knob* fltDriveKnob = nullptr;
    velkhorn::ui::Knob* shapeMixKnob = nullptr;
    velkhorn::ui::SegmentedControl* cleanupModeControl = nullptr;
    velkhorn::ui::ToggleSwitch* chorusOnSwitch = nullptr;
    velkhorn::ui::ToggleSwitch* chorusStereoSwitch = nullptr;
    velkhorn::ui::Knob* haasMsKnob = nullptr;
    /** Rows LFO, envelope, wheel; columns position, cutoff, resonance, drive. */
    std::array<std::array<velkhorn::ui::Knob*, 4>, 3> modMatrixKnobs {};
    velkhorn::ui::Knob* ampAttackKnob = nullptr;
    velkhorn::ui::Knob* ampDecayKnob = nullptr;
    velkhorn::ui::Knob* ampSustainKnob = nullptr;
    velkhorn::ui::Knob* ampReleaseKnob = nullptr;
    velkhorn::ui::Knob* knockKnob = nullptr;
    velkhorn::ui::Knob* tiltPivotKnob = nullptr;
    velkhorn::ui::Knob* tiltGrindDbKnob = nullptr;
    velkhorn::ui::Knob* outTrimKnob = nullptr;
    velkhorn::ui::ToggleSwitch* softClipOnSwitch = nullptr;
    velkhorn::ui::Knob* lfoRateKnob = nullptr;
    velkhorn::ui::Knob* lfoDivKnob = nullptr;
    velkhorn::ui::ToggleSwitch* lfoSyncSwitch = nullptr;
    velkhorn::ui::SegmentedControl* lfoShapeControl = nullptr;
    velkhorn::ui::SegmentedControl* lfoTriggerControl = nullptr;
    velkhorn::ui::Knob* uniDetuneKnob = nullptr;
    velkhorn::ui::Knob* uniSpreadKnob = nullptr;
    velkhorn::ui::Knob* grindDropMsKnob = nullptr;
    velkhorn::ui::Knob* envAttackKnob = nullptr;
    velkhorn::ui::Knob* envDecayKnob = nullptr;
    velkhorn::ui::Knob* envSustainKnob = nullptr;
    velkhorn::ui::Knob* envReleaseKnob = nullptr;
    velkhorn::ui::SegmentedControl* shapeFlavorControl = nullptr;
    velkhorn::ui::Knob* shapeDriveKnob = nullptr;
    velkhorn::ui::Knob* shapeBiasKnob = nullptr;
    velkhorn::ui::Knob* chorusRateKnob = nullptr;
    velkhorn::ui::Knob* chorusDepthKnob = nullptr;
    velkhorn::ui::Knob* chorusMixKnob = nullptr;
    velkhorn::ui::Knob* haasLevelKnob = nullptr;
    velkhorn::ui::Knob* cleanupHzKnob = nullptr;

    /** The targets of the sub-level gate rule: subWave, subOct, subDrive, subRelOfs. */
    std::vector<velkhorn::ui::Gateable*> subGateTargets;
    /** The cutoff the resonance knob names, as the cutoff listener last delivered it: the
        tree's own copy of the value may not have caught up when the listener runs. Empty
        when the tree has no cutoff. */
    std::optional<float> resonanceCutoff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
