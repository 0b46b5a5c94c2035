#pragma once

#include "ui/Gateable.h"
#include "ui/Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velkhorn::ui
{

/** A switch parameter as a 42 x 21 pill with a thumb, in the lane's accent when on, and
    an optional caption to its right. A click anywhere on it, caption included, flips the
    parameter as one complete host gesture; the display follows the parameter only,
    through its attachment. A closed gate dims it to 32 % at once and makes it ignore
    clicks. Message thread only. */
class ToggleSwitch : public juce::Component,
                     public Gateable,
                     public juce::SettableTooltipClient
{
public:
    /** Stores the arguments; the caller sets the size. The caption is drawn upper-cased. */
    ToggleSwitch (juce::String captionToShow, Lane laneToUse);
    ~ToggleSwitch() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void setGateOpen (bool open) override;

    /** Binds the switch to a parameter of the tree and shows its current value; an ID
        that names no parameter leaves it unbound, and then clicks do nothing. */
    void attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);

    const juce::String& getCaption() const noexcept { return caption; }
    Lane getLane() const noexcept { return lane; }
    bool isOn() const noexcept { return on; }
    bool isGateOpen() const noexcept { return gateOpen; }

    static constexpr float closedAlpha = 0.32f;
    static constexpr int trackWidth = 42;
    static constexpr int trackHeight = 21;
    /** Where the caption starts: the track and a gap. */
    static constexpr int captionX = 56;

private:
    void onParameterValue (float value);

    juce::String caption;
    Lane lane;
    bool on = false;
    bool gateOpen = true;
    /** Not owned; null until attached. */
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitch)
};

} // namespace velkhorn::ui
