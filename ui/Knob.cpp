/*
 * Draws a rotary control around a child slider that takes the mouse and has its own colours made
 * transparent. A change of the slider's value rebuilds the stored texts and asks for a repaint;
 * paint() then reads the position from the parameter if there is one, else from the slider.
 * BipolarSlider adds zeroing, snapping and a fine drag that carries its unrounded position between
 * mouse events. The gate alters only opacity and mouse handling, with a timer stepping the fade.
 * The shaded body is kept as an image until its bounds or the pixel scale change.
 */
#include "ui/Knob.h"

#include "ui/TextStyles.h"

#include <cmath>

namespace velkhorn::ui
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
/** The track runs clockwise from 7:30 to 4:30, 270 degrees. */
constexpr float startAngle = 1.25f * pi;
constexpr float endAngle = 2.75f * pi;
// This is endAngle minus startAngle. Position 0.5 gives 1.25 pi + 0.75 pi = 2 pi, which is
// straight up, as JUCE measures these angles clockwise from twelve o'clock.
constexpr float travel = 1.5f * pi;

// Limits the position to the track, because a modulated one can leave it: 0.9 with an offset of
// 0.3 is 1.2 and is drawn at the end of the track.
float angleOf (float position) noexcept
{
    return position < 0.0f ? startAngle : startAngle + travel * juce::jmin (position, 1.0f);
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

/** The width of a line of text as the glyph arrangement lays it out. */
float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The -1 takes in the glyphs up to the end of the line, and true counts white space as part of
    // the width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace

//==============================================================================
Knob::BipolarSlider::BipolarSlider() = default;
Knob::BipolarSlider::~BipolarSlider() = default;

void Knob::BipolarSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (zeroOnAltDoubleClick && event.mods.isAltDown() && isEnabled())
    {
        // One whole host gesture, as the slider's own double-click sends, so that host
        // automation records the jump.
        const ScopedDragNotification gesture (*this);
        // Sent synchronously so that listeners get the value before the gesture object ends the
        // drag at the return.
        setValue (0.0, juce::sendNotificationSync);
        return;
    }

    juce::Slider::mouseDoubleClick (event);
}

// Pulls a value within 2 % of the range around zero onto zero. On a range of -12 to 12 that is
// 0.48 to either side, so 0.4 becomes 0 and 0.5 stays. Only absolute drags snap, which leaves the
// small values reachable by a fine drag.
double Knob::BipolarSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    if (snapToZero && dragMode == juce::Slider::absoluteDrag
        && std::abs (attemptedValue) < 0.02 * (getMaximum() - getMinimum()))
        return 0.0;

    return attemptedValue;
}

void Knob::BipolarSlider::mouseDown (const juce::MouseEvent& event)
{
    // A new press must not resume the position carried by an earlier drag. The insideFineDrag flag
    // is up only during the base class call, because the conversions it has to affect run inside
    // that call.
    fineTravelValid = false;
    insideFineDrag = isFineDrag (event.mods);
    juce::Slider::mouseDown (event);
    insideFineDrag = false;
}

void Knob::BipolarSlider::mouseDrag (const juce::MouseEvent& event)
{
    // JUCE's velocity drag moves from the last value by the mouse's speed and converts each
    // small step through the range, which snaps it back to where it was on a parameter with
    // notes, semitones or voices as its steps. The position is carried unsnapped instead,
    // and the value changes (and the host hears of it) only when it reaches another step.
    insideFineDrag = isFineDrag (event.mods);
    // Leaving the fine mode in mid-drag drops the carried position, so a return to it starts from
    // the slider's actual value.
    if (! insideFineDrag)
        fineTravelValid = false;

    juce::Slider::mouseDrag (event);
    insideFineDrag = false;
}

double Knob::BipolarSlider::proportionOfLengthToValue (double proportion)
{
    const double value = juce::Slider::proportionOfLengthToValue (proportion);
    if (insideFineDrag)
    {
        fineTravel = juce::jlimit (0.0, 1.0, proportion);
        fineTravelValue = value;
        fineTravelValid = true;
    }
    return value;
}

double Knob::BipolarSlider::valueToProportionOfLength (double value)
{
    // The carried position holds only for the exact value it was stored with. If something else
    // has set the slider meanwhile, the comparison fails and the range's own mapping applies.
    if (insideFineDrag && fineTravelValid && value == fineTravelValue)
        return fineTravel;
    return juce::Slider::valueToProportionOfLength (value);
}

bool Knob::BipolarSlider::isFineDrag (const juce::ModifierKeys& mods) const
{
    // JUCE's rule for a velocity drag, with its default mode-swapping keys; a rotary slider
    // falls back to an absolute drag only when its whole range is less than one step.
    const bool swapped = getVelocityModeIsSwappable() && mods.testFlags (juce::ModifierKeys::ctrlAltCommandModifiers);
    // The knob switches velocity mode off, so a drag is absolute until ctrl, alt or command is
    // held, which makes swapped true and the drag a fine one.
    return getVelocityBasedMode() != swapped && getMaximum() - getMinimum() >= getInterval();
}

//==============================================================================
Knob::Knob (juce::String nameToShow, Lane laneToUse, KnobStyle styleToUse, bool isBipolar)
    : name (std::move (nameToShow)), lane (laneToUse), style (styleToUse), bipolar (isBipolar)
{
    slider.zeroOnAltDoubleClick = bipolar;
    slider.snapToZero = bipolar;

    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    for (auto id : { juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId,
                     juce::Slider::thumbColourId })
        slider.setColour (id, juce::Colours::transparentBlack);
    slider.setRotaryParameters (startAngle, endAngle, true);
    // An absolute drag crosses the whole travel in 200 pixels, so 50 pixels move the knob by a
    // quarter of it.
    slider.setMouseDragSensitivity (200);
    slider.setVelocityBasedMode (false);
    slider.setWantsKeyboardFocus (false);
    slider.onValueChange = [this] { onSliderValueChange(); };

    addAndMakeVisible (slider);
    // The knob itself lets clicks through while its child still gets them, so only the slider's
    // square reacts to the mouse.
    setInterceptsMouseClicks (false, true);

    setSize (style.naturalWidth(), style.naturalHeight());
}

Knob::~Knob()
{
    // Unbind the slider before anything of the knob goes.
    attachment.reset();
    stopTimer();
}

void Knob::onSliderValueChange()
{
    updateValueText();
    repaint();
}

// Rebuilds both stored strings, which paint() draws as they are, so whatever changes the value or
// a formatter has to call this before repainting. A formatter comes first, then the parameter's
// own text, then the plain number with one decimal.
void Knob::updateValueText()
{
    const double value = slider.getValue();

    if (valueFormatter)
    {
        valueText = valueFormatter (value);
    }
    else if (parameter != nullptr)
    {
        valueText = parameter->getCurrentValueAsText();
        const auto unit = parameter->getLabel();
        // Some parameter texts already carry their unit: with the label "dB", "3 dB" stays as it
        // is and "3" becomes "3 dB".
        if (unit.isNotEmpty() && ! valueText.endsWithIgnoreCase (unit))
            valueText << " " << unit;
    }
    else
    {
        valueText = juce::String (value, 1);
    }

    // A value at zero never shows a minus sign.
    if (std::abs (value) < 1.0e-6 && valueText.startsWithChar ('-'))
        valueText = valueText.substring (1);

    secondaryText = secondaryFormatter ? secondaryFormatter (value) : juce::String();
}

void Knob::setValueFormatter (std::function<juce::String (double)> formatter)
{
    valueFormatter = std::move (formatter);
    updateValueText();
    repaint();
}

void Knob::setSecondaryFormatter (std::function<juce::String (double)> formatter)
{
    secondaryFormatter = std::move (formatter);
    updateValueText();
    repaint();
}

void Knob::setModulation (float offset)
{
    const float clamped = juce::jlimit (-1.0f, 1.0f, offset);
    // Steps under 0.002 are not worth a repaint, except to or from exactly zero: going from 0.001
    // to 0 must remove the ring, which paint() draws for any other value. As the comparison is
    // with the last accepted offset, a slow drift still gets through once it adds up.
    const bool sameSide = (clamped == 0.0f) == (modulation == 0.0f);
    if (std::abs (clamped - modulation) < 0.002f && sameSide)
        return;

    modulation = clamped;
    repaint();
}

void Knob::setTooltip (const juce::String& newTooltip)
{
    juce::SettableTooltipClient::setTooltip (newTooltip);
    // The slider covers the dial and is the component under the mouse there, so it needs the text
    // too.
    slider.setTooltip (newTooltip);
}

//==============================================================================
void Knob::setGateOpen (bool open)
{
    if (open == gateOpen)
        return;

    gateOpen = open;
    // The mouse is switched at once, without waiting for the fade.
    slider.setInterceptsMouseClicks (open, open);

    if (isShowing())
    {
        // A fade already running is left alone: timerCallback() reads gateOpen at each tick, so a
        // reversed gate turns the fade round from the opacity it has reached.
        if (! isTimerRunning())
            startTimer (fadeIntervalMs);
        return;
    }

    // Off screen there is no fade to see, so any running one is stopped and the final opacity set
    // directly.
    stopTimer();
    alpha = open ? 1.0f : closedAlpha;
    setAlpha (alpha);
}

void Knob::timerCallback()
{
    const float target = gateOpen ? 1.0f : closedAlpha;
    // The last partial step goes straight to the target; a full step would overshoot it and the
    // opacity would then swing around it without the timer stopping.
    if (std::abs (target - alpha) <= fadeStep)
    {
        alpha = target;
        stopTimer();
    }
    else
    {
        alpha += target > alpha ? fadeStep : -fadeStep;
    }

    // Opacity only: the cached drawing is reused.
    setAlpha (alpha);
}

//==============================================================================
void Knob::resized()
{
    // In layout 2 the dial sits in a square at the left with the texts beside it; otherwise it is
    // centred in the width. paint() applies the same rule, and the two must agree or the mouse
    // area leaves the drawn dial. A width of 100 and a diameter of 40 put the slider at x = 30.
    const int across = style.labelLayout == 2 ? style.areaHeight : getWidth();
    slider.setBounds (juce::roundToInt ((across - style.diameter) / 2.0),
                      juce::roundToInt ((style.areaHeight - style.diameter) / 2.0), style.diameter, style.diameter);
}

// Prefers the parameter's mapping, so that the origin of a bipolar arc and the position paint()
// reads from the parameter are on the same scale.
float Knob::positionOf (double plainValue)
{
    if (parameter != nullptr)
        return parameter->convertTo0to1 ((float) plainValue);
    return (float) slider.valueToProportionOfLength (plainValue);
}

void Knob::paint (juce::Graphics& g)
{
    const auto d = (float) style.diameter;
    const auto s = (float) style.areaHeight;
    const auto width = (float) getWidth();
    const float across = style.labelLayout == 2 ? s : width;
    const float x0 = across / 2.0f - d / 2.0f;
    const float y0 = s / 2.0f - d / 2.0f;
    const float cx = across / 2.0f;
    const float cy = s / 2.0f;

    const float position = parameter != nullptr ? parameter->getValue()
                                                : (float) slider.valueToProportionOfLength (slider.getValue());
    const float valueAngle = startAngle + travel * position;
    // A bipolar arc grows from zero to either side, others from the start of the track. On a
    // linear range of -12 to 12 zero is at 0.5, so a value of 6 draws from 2 pi to 2.375 pi.
    const float origin = bipolar ? positionOf (0.0) : 0.0f;
    const float originAngle = angleOf (origin);
    const float trackRadius = d / 2.0f - 2.5f;

    // Track and value arc.
    g.setColour (Palette::knobTrack);
    strokeArc (g, cx, cy, trackRadius, startAngle, endAngle, 5.0f);
    if (std::abs (valueAngle - originAngle) > 0.001f)
    {
        g.setColour (laneAccent (lane));
        strokeArc (g, cx, cy, trackRadius, juce::jmin (valueAngle, originAngle), juce::jmax (valueAngle, originAngle),
                   5.0f);
    }

    // Body: shadow, shaded disc, faint rim.
    const float b = juce::jmax (0.0f, d - 10.0f);
    drawBody (g, { x0 + 5.0f, y0 + 5.0f, b, b });

    // Pointer.
    juce::Path pointer;
    // Built upright around the point 0, 0, so that the rotation turns it about the dial's centre
    // before it is moved there. With d = 50 it reaches from y = -16.5 to -4.5.
    pointer.addRoundedRectangle (-1.25f, 0.17f * d - d / 2.0f, 2.5f, 0.24f * d, 1.25f);
    pointer.applyTransform (juce::AffineTransform::rotation (valueAngle).translated (cx, cy));
    g.setColour (Palette::knobPointer);
    g.fillPath (pointer);

    // Modulation ring, from the pointer to the modulated position.
    if (modulation != 0.0f)
    {
        const float modulatedAngle = angleOf (position + modulation);
        g.setColour (Palette::textPrimary.withAlpha ((juce::uint8) 0xd9));
        strokeArc (g, cx, cy, d / 2.0f - 6.0f, juce::jmin (modulatedAngle, valueAngle),
                   juce::jmax (modulatedAngle, valueAngle), 2.0f);
    }

    // Texts.
    const auto gap = (float) style.labelGap;
    switch (style.labelLayout)
    {
        case 0:
            drawStyledText (g, name.toUpperCase(), { 0.0f, s + gap, width, 14.0f }, TextStyle::label,
                            Palette::textLabel, juce::Justification::centred);
            drawValueText (g, { 0.0f, s + gap + 19.0f, width, 15.0f }, juce::Justification::centred);
            break;
        case 1:
            drawValueText (g, { 0.0f, s + gap, width, 15.0f }, juce::Justification::centred);
            break;
        case 2:
        {
            const float x = s + 10.0f;
            // The two rows take 39 units, the value's offset of 24 plus its height of 15, and are
            // centred as a block: s = 60 gives y = 10.5.
            const float y = (s - 39.0f) / 2.0f;
            drawStyledText (g, name.toUpperCase(), { x, y, width - x, 14.0f }, TextStyle::label, Palette::textLabel,
                            juce::Justification::centredLeft);
            drawValueText (g, { x, y + 24.0f, width - x, 15.0f }, juce::Justification::centredLeft);
            break;
        }
        default:
            break;
    }
}

void Knob::drawBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    const float scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const juce::DropShadow shadow (Palette::knobShadow, 7, { 0, 2 });
    // Leaves room for the shadow around the disc. A body at 5, 5 of 40 by 40 moves down by 2 and
    // grows by 8 on each side, to -3, -1 and 56 by 56.
    const auto area = (body.getSmallestIntegerContainer() + shadow.offset).expanded (shadow.radius + 1);

    // The image starts at the whole device pixel at or left of and above the area, with the
    // rest of the offset drawn into it, so it is copied without resampling (the knob's own
    // origin lies on a device pixel when its drawing is cached).
    const juce::Point<float> deviceOrigin ((float) area.getX() * scale, (float) area.getY() * scale);
    // The origin can be negative, where a plain cast would round towards zero: -3 at a scale of
    // 1.5 is -4.5 and has to become -5, which leaves 0.5 to be drawn into the image.
    const juce::Point<int> wholeOrigin ((int) std::floor (deviceOrigin.x), (int) std::floor (deviceOrigin.y));

    if (! bodyImage.isValid() || body != bodyImageBounds || scale != bodyImageScale)
    {
        bodyImageBounds = body;
        bodyImageScale = scale;
        bodyImageOrigin = wholeOrigin;
        // The extra pixel holds that leftover fraction: 56 units at 1.5 are 84 pixels, and a shift
        // of 0.5 needs 85.
        bodyImage = juce::Image (juce::Image::ARGB,
                                 juce::jmax (1, (int) std::ceil ((float) area.getWidth() * scale) + 1),
                                 juce::jmax (1, (int) std::ceil ((float) area.getHeight() * scale) + 1), true);

        juce::Graphics bodyGraphics (bodyImage);
        // The order matters: the area's corner goes to zero, units become device pixels, and only
        // then is the leftover fraction added, as it is measured in device pixels.
        bodyGraphics.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                                       .scaled (scale)
                                       .translated (deviceOrigin - wholeOrigin.toFloat()));
        const float b = body.getWidth();
        juce::Path disc;
        disc.addEllipse (body);
        shadow.drawForPath (bodyGraphics, disc);
        bodyGraphics.setGradientFill (juce::ColourGradient (Palette::knobBodyLight, body.getX() + 0.5f * b,
                                                            body.getY() + 0.28f * b, Palette::knobBodyShade,
                                                            body.getX() + 0.5f * b, body.getY() + 1.02f * b, true));
        bodyGraphics.fillPath (disc);
        bodyGraphics.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        bodyGraphics.drawEllipse (body.getX() + 0.5f, body.getY() + 1.0f, juce::jmax (0.0f, b - 1.0f),
                                  juce::jmax (0.0f, b - 1.0f), 1.0f);
    }

    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // An image is drawn with the opacity of the current colour, so whatever the arcs left behind
    // is reset here.
    g.setOpacity (1.0f);
    // The stored origin is in device pixels, so the division by the scale has to cover it as well
    // as the image.
    g.drawImageTransformed (bodyImage, juce::AffineTransform::translation (bodyImageOrigin.toFloat())
                                           .scaled (1.0f / scale));
}

void Knob::drawValueText (juce::Graphics& g, juce::Rectangle<float> area, juce::Justification justification) const
{
    const auto valueFont = fontForStyle (TextStyle::value);
    g.setFont (valueFont);
    g.setColour (Palette::textValue);

    if (secondaryText.isEmpty())
    {
        g.drawText (valueText, area, justification, false);
        return;
    }

    // The pair is placed as one line: centred together, or from the left edge.
    const auto secondaryFont = fontForStyle (TextStyle::valueSmall);
    const float valueWidth = textWidth (valueFont, valueText);
    const float secondaryWidth = textWidth (secondaryFont, secondaryText);
    // Widths of 30 and 20 with the gap of 5 make 55, so in an area centred on 50 the pair starts
    // at 22.5.
    const float x = justification.testFlags (juce::Justification::horizontallyCentred)
                        ? area.getCentreX() - (valueWidth + 5.0f + secondaryWidth) / 2.0f
                        : area.getX();

    // The 2 spare units keep a small difference in rounding from costing the text its last glyph.
    g.drawText (valueText, juce::Rectangle<float> (x, area.getY(), juce::jmax (0.0f, valueWidth + 2.0f), area.getHeight()),
                juce::Justification::centredLeft, false);
    g.setFont (secondaryFont);
    g.setColour (Palette::textDisabled);
    g.drawText (secondaryText,
                juce::Rectangle<float> (x + valueWidth + 5.0f, area.getY(), juce::jmax (0.0f, secondaryWidth + 2.0f),
                                        area.getHeight()),
                juce::Justification::centredLeft, false);
}

} // namespace velkhorn::ui
