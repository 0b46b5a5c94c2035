// The three factories every control of the editor comes from.
#include "editor/HelpTexts.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "ui/DevicePixelCache.h"
#include "ui/TextStyles.h"

using velkhorn::ui::Knob;
using velkhorn::ui::KnobStyle;
using velkhorn::ui::Lane;
using velkhorn::ui::SegmentedControl;
using velkhorn::ui::ToggleSwitch;

namespace
{
/** Drag distance of a knob over whole values: 24 px per value, at least 60 px. */
int dragDistanceForValues (const juce::Slider& slider)
{
    // Both ends count as values: a range of 0 to 12 has 13 values and gives 312 px, while a
    // two-value range would give 48 px and is raised to 60.
    const int values = (int) (slider.getMaximum() - slider.getMinimum() + 1.0);
    return juce::jmax (60, 24 * values);
}

/** What every control gets once it exists: its parameter's name and help, a drawing
    cached at device pixels, and its place in the parent. */
template <typename Control>
void finishControl (Control& control, juce::Component& parent, const juce::String& parameterId)
{
    // The component's name is the parameter ID itself, not the label or caption drawn on the
    // control.
    control.setName (parameterId);
    control.setTooltip (velkhorn::editor::helpTextFor (parameterId));
    velkhorn::ui::DevicePixelCache::attachTo (control);
    parent.addAndMakeVisible (control);
}
} // namespace

// The new knob goes into knobs, which owns it; the caller gets a plain pointer for layout and must
// not delete it. No size is set here, so the layout has to supply one.
Knob* PluginEditor::addKnob (juce::Component& parent, const juce::String& label, const juce::String& parameterId,
                             Lane lane, const KnobStyle& style, bool bipolar)
{
    auto* knob = knobs.add (std::make_unique<Knob> (label, lane, style, bipolar));
    auto& tree = processor.getParameterTree();

    // An ID that names no parameter leaves the knob a free slider.
    knob->parameter = tree.getParameter (parameterId);
    if (knob->parameter != nullptr)
    {
        knob->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId,
                                                                                                   knob->slider);

        // This has to follow the attachment, which gives the slider the parameter's range; the
        // drag distance is worked out from that range. Other parameter types keep the slider's own
        // sensitivity.
        if (dynamic_cast<juce::AudioParameterChoice*> (knob->parameter) != nullptr
            || dynamic_cast<juce::AudioParameterInt*> (knob->parameter) != nullptr)
            knob->slider.setMouseDragSensitivity (dragDistanceForValues (knob->slider));

        // A double-click, or a click with only Alt held, returns to the default.
        knob->slider.setDoubleClickReturnValue (
            true, knob->parameter->convertFrom0to1 (knob->parameter->getDefaultValue()), juce::ModifierKeys::altModifier);
    }

    // Runs after the attachment has moved the slider to the parameter's current value, and outside
    // the branch so that a free slider gets its text as well.
    knob->updateValueText();
    finishControl (*knob, parent, parameterId);
    return knob;
}

ToggleSwitch* PluginEditor::addToggle (juce::Component& parent, const juce::String& caption,
                                       const juce::String& parameterId, Lane lane, std::optional<Lane> laneOverride)
{
    // A lane given in laneOverride wins over lane; without one, lane applies.
    auto toggle = std::make_unique<ToggleSwitch> (caption, laneOverride.value_or (lane));
    // The layout only moves switches and reads their widths, so the size set here is the one they
    // keep. The caption is measured in upper case: text 80 px wide makes a switch of 137 px.
    if (caption.isEmpty())
        toggle->setSize (ToggleSwitch::trackWidth, ToggleSwitch::trackHeight);
    else
        toggle->setSize (juce::roundToInt (velkhorn::ui::styledTextWidth (velkhorn::ui::TextStyle::toggle,
                                                                          caption.toUpperCase()))
                             + 57,
                         ToggleSwitch::trackHeight);

    // The move leaves toggle empty, so the steps below go through added.
    auto* added = toggles.add (std::move (toggle));
    added->attach (processor.getParameterTree(), parameterId);
    finishControl (*added, parent, parameterId);
    return added;
}

SegmentedControl* PluginEditor::addSegmented (juce::Component& parent, const juce::String& caption,
                                              const juce::String& parameterId, Lane lane, juce::StringArray options,
                                              int textMargin, bool compact, int captionPlacement)
{
    auto control = std::make_unique<SegmentedControl> (caption, std::move (options), lane, textMargin, compact,
                                                       captionPlacement);
    // The preferred width is asked of the finished control, and the layout keeps this size. A
    // compact control is 27 px high, others 31, plus one caption line only when the caption sits
    // above.
    control->setSize (control->getPreferredWidth(),
                      (compact ? 27 : 31)
                          + (captionPlacement == SegmentedControl::captionAbove ? SegmentedControl::captionLineHeight : 0));

    auto* added = segmentedControls.add (std::move (control));
    added->attach (processor.getParameterTree(), parameterId);
    finishControl (*added, parent, parameterId);
    return added;
}
