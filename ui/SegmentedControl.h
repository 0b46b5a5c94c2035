#pragma once

#include "ui/Gateable.h"
#include "ui/Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velkhorn::ui
{

/** A choice parameter (or any parameter of consecutive whole values from its range
    start) as a row of segments, each as wide as its own text plus a margin on both
    sides, with the selected one filled in the lane's accent. A click on a segment sets
    its value as one complete host gesture; a click on the value already set sends
    nothing. The display follows the parameter only, through its attachment. A closed
    gate dims the control to 32 % at once and makes it ignore clicks. Message thread
    only. */
class SegmentedControl : public juce::Component,
                         public Gateable,
                         public juce::SettableTooltipClient
{
public:
    /** Caption placement: on a line above the body, in a column left of it, or none. */
    static constexpr int captionAbove = 0;
    static constexpr int captionLeft = 1;
    static constexpr int noCaption = 2;

    /** Stores the arguments; the caller sets the size. Texts are drawn upper-cased. */
    SegmentedControl (juce::String captionToShow, juce::StringArray optionsToShow, Lane laneToUse, int textMarginToUse,
                      bool isCompact, int captionPlacementToUse);
    ~SegmentedControl() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void setGateOpen (bool open) override;

    /** Binds the control to a parameter of the tree and shows its current value; an ID
        that names no parameter leaves it unbound, and then clicks do nothing. */
    void attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);

    /** The width of the caption column and of every segment, plus the 1 px rims. */
    int getPreferredWidth() const;
    /** Segment i inside the body, as drawn and as clicked. */
    juce::Rectangle<float> getSegmentBounds (int index) const;

    const juce::String& getCaption() const noexcept { return caption; }
    const juce::StringArray& getOptions() const noexcept { return options; }
    Lane getLane() const noexcept { return lane; }
    int getSelected() const noexcept { return selected; }
    bool isGateOpen() const noexcept { return gateOpen; }
    bool isCompact() const noexcept { return compact; }
    int getCaptionPlacement() const noexcept { return captionPlacement; }
    int getTextMargin() const noexcept { return textMargin; }

    static constexpr float closedAlpha = 0.32f;
    static constexpr int captionColumnWidth = 56;
    static constexpr int captionLineHeight = 25;

private:
    void onParameterValue (float value);
    /** Segment i's width: its upper-cased text plus the margins. */
    int segmentWidth (int index) const;

    juce::String caption;
    juce::StringArray options;
    Lane lane;
    int textMargin;
    bool compact;
    int captionPlacement;
    int selected = 0;
    bool gateOpen = true;
    /** Not owned; null until attached. */
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedControl)
};

} // namespace velkhorn::ui
