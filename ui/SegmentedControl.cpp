/*
 * Draws a row of text segments and turns a click on one into a parameter change. segmentWidth
 * feeds getPreferredWidth and getSegmentBounds, and paint and mouseDown both use those bounds, so
 * the drawn and clickable areas agree. A click leaves the selection alone: the new value goes out
 * through the attachment and comes back to onParameterValue, which moves the selection and
 * repaints.
 */
#include "ui/SegmentedControl.h"

#include "ui/ParameterBinding.h"
#include "ui/TextStyles.h"

namespace velkhorn::ui
{

SegmentedControl::SegmentedControl (juce::String captionToShow, juce::StringArray optionsToShow, Lane laneToUse,
                                    int textMarginToUse, bool isCompact, int captionPlacementToUse)
    : caption (std::move (captionToShow)),
      options (std::move (optionsToShow)),
      lane (laneToUse),
      textMargin (textMarginToUse),
      compact (isCompact),
      captionPlacement (captionPlacementToUse)
{
}

SegmentedControl::~SegmentedControl() = default;

void SegmentedControl::attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    // The old attachment goes first, so that its callback, which reads parameter, can't run while
    // that pointer is switched.
    attachment.reset();
    attachment = bindToParameter (state, parameterId, parameter, [this] (float value) { onParameterValue (value); });
}

void SegmentedControl::onParameterValue (float value)
{
    // Positions count from the range start: with a start of 1, value 3 selects index 2. Values
    // past either end stick to the nearest segment. With no options the upper limit is -1, and
    // paint's range check rejects a selected of -1.
    const int index = juce::roundToInt (value - parameter->getNormalisableRange().start);
    selected = index < 0 ? 0 : juce::jmin (index, options.size() - 1);
    repaint();
}

void SegmentedControl::setGateOpen (bool open)
{
    gateOpen = open;
    setAlpha (open ? 1.0f : closedAlpha);
}

//==============================================================================
int SegmentedControl::segmentWidth (int index) const
{
    // Measures the upper-cased text because paint draws it that way; rounding keeps the segment
    // edges on whole pixels.
    return juce::roundToInt (styledTextWidth (TextStyle::segment, options[index].toUpperCase())) + 2 * textMargin;
}

int SegmentedControl::getPreferredWidth() const
{
    int width = 2 + (captionPlacement == captionLeft ? captionColumnWidth : 0);
    for (int i = 0; i < options.size(); ++i)
        width += segmentWidth (i);
    return width;
}

juce::Rectangle<float> SegmentedControl::getSegmentBounds (int index) const
{
    // With a left caption and segments 40 and 50 wide, the preferred width is 2 + 56 + 90 = 148.
    // The segments then cover 57 to 97 and 97 to 147, which leaves the right rim free.
    const int preferred = getPreferredWidth();
    int x = 1 + (captionPlacement == captionLeft ? captionColumnWidth : 0);
    for (int j = 0; j < index; ++j)
        x = juce::jmin (x + segmentWidth (j), preferred);

    // These must match paint's body less its rims: 25 + 1 = 26 below a caption line, and heights
    // of 27 - 2 or 31 - 2.
    return { (float) x, captionPlacement == captionAbove ? 26.0f : 1.0f, (float) juce::jmax (0, segmentWidth (index)),
             compact ? 25.0f : 29.0f };
}

void SegmentedControl::mouseDown (const juce::MouseEvent& event)
{
    if (! gateOpen || attachment == nullptr || options.isEmpty())
        return;

    for (int i = 0; i < options.size(); ++i)
    {
        // The right edge is exclusive, so a click on a shared border goes to the segment on its
        // right.
        if (getSegmentBounds (i).contains (event.position))
        {
            // Skips an unchanged value, so a click on the selected segment sends nothing.
            attachment->setValueAsCompleteGesture ((float) i + parameter->getNormalisableRange().start);
            return;
        }
    }
}

//==============================================================================
void SegmentedControl::paint (juce::Graphics& g)
{
    const float bodyX = captionPlacement == captionLeft ? (float) captionColumnWidth : 0.0f;
    const float bodyY = captionPlacement == captionAbove ? (float) captionLineHeight : 0.0f;
    const float bodyWidth = (float) getPreferredWidth() - bodyX;
    const float bodyHeight = compact ? 27.0f : 31.0f;
    const auto& accent = laneAccent (lane);
    const auto& deep = laneDeepTint (lane);

    if (captionPlacement == captionAbove)
        drawStyledText (g, caption.toUpperCase(), { 0.0f, 0.0f, (float) getWidth(), 13.0f }, TextStyle::caption,
                        Palette::textLabel, juce::Justification::centredLeft);
    else if (captionPlacement == captionLeft)
        drawStyledText (g, caption.toUpperCase(), { 0.0f, 0.0f, (float) captionColumnWidth, (float) getHeight() },
                        TextStyle::label, Palette::textLabel, juce::Justification::centredLeft);

    g.setColour (Palette::controlBackground);
    g.fillRoundedRectangle (bodyX, bodyY, bodyWidth, bodyHeight, 3.0f);

    // The selected segment, clipped to the body's inner rounded shape so that the outer
    // segments keep the body's curved corners.
    if (juce::isPositiveAndBelow (selected, options.size()))
    {
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path inner;
        inner.addRoundedRectangle (bodyX + 1.0f, bodyY + 1.0f, juce::jmax (0.0f, bodyWidth - 2.0f),
                                   juce::jmax (0.0f, bodyHeight - 2.0f), 2.0f);
        g.reduceClipRegion (inner);
        g.setColour (accent);
        g.fillRect (getSegmentBounds (selected));
    }

    for (int i = 0; i < options.size(); ++i)
        drawStyledText (g, options[i].toUpperCase(), getSegmentBounds (i), TextStyle::segment,
                        i == selected ? deep : Palette::textDim, juce::Justification::centred);

    g.setColour (Palette::outlineStrong);
    // The half-pixel inset keeps the 1 px line inside the body's edge; drawn last, it covers the
    // fills.
    g.drawRoundedRectangle (bodyX + 0.5f, bodyY + 0.5f, juce::jmax (0.0f, bodyWidth - 1.0f),
                            juce::jmax (0.0f, bodyHeight - 1.0f), 3.0f, 1.0f);
}

} // namespace velkhorn::ui
