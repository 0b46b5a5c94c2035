#pragma once

#include "ui/Gateable.h"
#include "ui/Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velkhorn::ui
{

/** A knob's geometry in design pixels. */
struct KnobStyle
{
    /** Side of the square the knob is drawn in and the slider takes the mouse in. */
    int diameter;
    /** Side of the square knob area; the knob is centred in it and the texts follow it. */
    int areaHeight;
    /** Gap between the knob area and the first text line (layouts 0 and 1). */
    int labelGap;
    /** 0: name and value centred below; 1: value only, centred below; 2: name and value
        left-aligned to the right of the area; anything else: no texts. */
    int labelLayout;

    /** The knob's own size: the area, widened by the text column of layout 2 and
        lengthened by the text lines of layouts 0 and 1. */
    int naturalWidth() const noexcept { return labelLayout == 2 ? areaHeight + 94 : areaHeight; }
    int naturalHeight() const noexcept
    {
        if (labelLayout == 0)
            return areaHeight + labelGap + 34;
        if (labelLayout == 1)
            return areaHeight + labelGap + 15;
        return areaHeight;
    }

    static const KnobStyle standard;
    static const KnobStyle large;
    static const KnobStyle compact;
    static const KnobStyle chorus;
    static const KnobStyle medium;
    static const KnobStyle matrix;
};

inline const KnobStyle KnobStyle::standard { 56, 70, 10, 0 };
inline const KnobStyle KnobStyle::large { 88, 96, 10, 0 };
inline const KnobStyle KnobStyle::compact { 44, 44, 0, 2 };
inline const KnobStyle KnobStyle::chorus { 44, 46, 10, 0 };
inline const KnobStyle KnobStyle::medium { 56, 56, 10, 0 };
inline const KnobStyle KnobStyle::matrix { 46, 52, 4, 1 };

/** The editor's rotary control: a 270-degree track with a value arc in the lane's accent
    (from the minimum, or from 0 when bipolar), a shaded body with a pointer, an optional
    ring from the value to its live modulated position, and the name and value texts.

    The mouse goes to an embedded slider that a slider attachment binds to the parameter:
    a vertical drag of 200 px covers the range (a mode-swapping key held gives JUCE's
    slower velocity drag, which keeps moving over a coarse interval: its small steps add
    up until they reach the next legal value), a double-click or an Alt-click returns to
    the default. A bipolar knob's absolute drags land on exactly 0 within 2 % of the range
    around it, and Alt + double-click sets 0. Closed by a gate, the knob fades to 32 % opacity in
    16 ms steps while on screen and stops taking the mouse. Message thread only. */
class Knob : public juce::Component,
             public Gateable,
             public juce::SettableTooltipClient,
             public juce::Timer
{
public:
    /** The slider the knob embeds: JUCE's rotary slider with a zero snap and a zero on
        Alt + double-click for bipolar knobs. It draws nothing of its own. */
    class BipolarSlider : public juce::Slider
    {
    public:
        BipolarSlider();
        ~BipolarSlider() override;

        void mouseDoubleClick (const juce::MouseEvent& event) override;
        double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        /** During a fine drag these go through the unsnapped position of the drag, so that
            steps too small for the parameter's interval add up instead of being lost. */
        double proportionOfLengthToValue (double proportion) override;
        double valueToProportionOfLength (double value) override;

        /** Alt + double-click sets 0 instead of the double-click value. */
        bool zeroOnAltDoubleClick = false;
        /** Absolute drags within 2 % of the range around 0 land on 0. */
        bool snapToZero = false;

    private:
        /** Whether a drag with these keys is JUCE's velocity (fine) drag. */
        bool isFineDrag (const juce::ModifierKeys& mods) const;

        bool insideFineDrag = false;
        bool fineTravelValid = false;
        double fineTravel = 0.0;     // unsnapped proportion reached by the fine drag
        double fineTravelValue = 0.0; // the snapped value it gave
    };

    Knob (juce::String nameToShow, Lane laneToUse, KnobStyle styleToUse, bool isBipolar);
    ~Knob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void setGateOpen (bool open) override;
    /** The same tip on the knob and on its slider, which is what the mouse is over. */
    void setTooltip (const juce::String& newTooltip) override;
    void timerCallback() override;

    /** Remakes the value and secondary texts from the slider's value; does not repaint. */
    void updateValueText();
    /** Replaces the formatter of the value text (an empty function restores the
        parameter's own text) and repaints. */
    void setValueFormatter (std::function<juce::String (double)> formatter);
    /** Replaces the formatter of the small text beside the value and repaints. */
    void setSecondaryFormatter (std::function<juce::String (double)> formatter);
    /** The live modulation offset in fractions of the travel, clamped to -1..1. Jitter
        below 0.002 is ignored, but the ring always appears and disappears. */
    void setModulation (float offset);

    const juce::String& getLabel() const noexcept { return name; }
    const juce::String& getValueText() const noexcept { return valueText; }
    const juce::String& getSecondaryText() const noexcept { return secondaryText; }
    Lane getLane() const noexcept { return lane; }
    const KnobStyle& getStyle() const noexcept { return style; }
    bool isBipolar() const noexcept { return bipolar; }
    bool isGateOpen() const noexcept { return gateOpen; }
    float getModulation() const noexcept { return modulation; }
    /** The opacity the gate fade has reached (the component's own is stored coarser). */
    float getFadeAlpha() const noexcept { return alpha; }

    /** The gate fade's step per 16 ms tick: 8 ticks from one end to the other. */
    static constexpr float fadeStep = 0.0944444f;
    static constexpr float closedAlpha = 0.32f;
    static constexpr int fadeIntervalMs = 16;

    // The binding, set by the editor's factory once the knob exists.
    BipolarSlider slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    /** Not owned; null when the knob is unbound. */
    juce::RangedAudioParameter* parameter = nullptr;

private:
    void onSliderValueChange();
    /** The value text and, when there is one, the secondary text beside it. */
    void drawValueText (juce::Graphics& g, juce::Rectangle<float> area, juce::Justification justification) const;
    /** The normalised position of a plain value, through the parameter when bound. */
    float positionOf (double plainValue);
    /** The body (drop shadow, shaded disc, rim), which does not change with the value:
        drawn once for its place and the context's pixel scale and kept as an image,
        since its blur and gradient would otherwise be most of every repaint. */
    void drawBody (juce::Graphics& g, juce::Rectangle<float> body);

    juce::String name;
    juce::String valueText;
    juce::String secondaryText;
    std::function<juce::String (double)> valueFormatter;
    std::function<juce::String (double)> secondaryFormatter;
    Lane lane;
    KnobStyle style;
    bool bipolar;
    bool gateOpen = true;
    float alpha = 1.0f;
    float modulation = 0.0f;

    juce::Image bodyImage;
    juce::Rectangle<float> bodyImageBounds;
    juce::Point<int> bodyImageOrigin;
    float bodyImageScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace velkhorn::ui
