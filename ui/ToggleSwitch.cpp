/*
 * Draws a pill switch that mirrors one parameter. A click only sends a new value to the parameter;
 * the attachment then calls onParameterValue, which sets the drawn state, so host automation and
 * clicks take the same path.
 */
#include "ui/ToggleSwitch.h"

#include "ui/ParameterBinding.h"
#include "ui/TextStyles.h"

namespace velkhorn::ui
{

ToggleSwitch::ToggleSwitch (juce::String captionToShow, Lane laneToUse)
    : caption (std::move (captionToShow)), lane (laneToUse)
{
}

ToggleSwitch::~ToggleSwitch() = default;

void ToggleSwitch::attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    // The old attachment goes before the new parameter is bound, so the previous one can no longer
    // change the display.
    attachment.reset();
    attachment = bindToParameter (state, parameterId, parameter, [this] (float value) { onParameterValue (value); });
}

void ToggleSwitch::onParameterValue (float value)
{
    on = value > 0.5f;
    repaint();
}

void ToggleSwitch::setGateOpen (bool open)
{
    gateOpen = open;
    setAlpha (open ? 1.0f : closedAlpha);
}

void ToggleSwitch::mouseDown (const juce::MouseEvent&)
{
    if (! gateOpen || attachment == nullptr)
        return;

    // The state is not touched here; it follows when the parameter reports back.
    attachment->setValueAsCompleteGesture (on ? 0.0f : 1.0f);
}

void ToggleSwitch::paint (juce::Graphics& g)
{
    g.setColour (on ? laneAccent (lane) : Palette::switchTrack);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) trackWidth, (float) trackHeight, 10.5f);

    g.setColour (on ? Palette::switchThumbOn : Palette::switchThumbOff);
    // The thumb keeps 2.5 px from either end: 42 - 16 - 2.5 = 23.5.
    g.fillEllipse (on ? 23.5f : 2.5f, 2.5f, 16.0f, 16.0f);

    if (caption.isNotEmpty())
        drawStyledText (g, caption.toUpperCase(),
                        { (float) captionX, 0.0f, (float) (getWidth() - captionX), (float) trackHeight },
                        TextStyle::toggle, Palette::textSecondary, juce::Justification::centredLeft);
}

} // namespace velkhorn::ui
