// The look-and-feel's window dress: resizable-window background, frame and border, the
// title bar of document windows with its round buttons, and tooltips.
#include "ui/VelkhornLookAndFeel.h"

#include "ui/Palette.h"
#include "ui/TextStyles.h"

#include <cmath>

namespace velkhorn::ui
{
namespace
{
/** A round title-bar button: an idle ring, or its colour with a glyph under the mouse. */
class WindowButton : public juce::Button
{
public:
    WindowButton (const juce::String& name, juce::Colour fill, juce::Colour glyphColourToUse, juce::Path glyphToUse)
        : juce::Button (name), fillColour (fill), glyphColour (glyphColourToUse), glyph (std::move (glyphToUse))
    {
    }

    ~WindowButton() override = default;

    // Draws in one of two looks: under the mouse or pressed, a filled circle with the glyph;
    // otherwise a plain ring that differs between active and inactive windows. The idle look
    // ignores the button's own colours.
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override
    {
        // A button without a resizable window above it counts as active, so the null case must
        // stay first in the test.
        auto* window = findParentComponentOfClass<juce::ResizableWindow>();
        const bool active = window == nullptr || window->isActiveWindow();

        // Centres the 12 px circle in bounds of whatever size positionDocumentWindowButtons gave:
        // a 28 px square puts it at 8.
        const float x0 = (float) (getWidth() - 12) / 2.0f;
        const float y0 = (float) (getHeight() - 12) / 2.0f;

        if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
        {
            auto colour = fillColour;
            if (shouldDrawButtonAsDown)
            {
                // Pressing darkens each channel to about 83 %, the cast dropping the fraction: 100
                // becomes 83. Alpha is kept.
                constexpr float deepen = 1.0f / 1.2f;
                colour = juce::Colour ((juce::uint8) ((float) colour.getRed() * deepen),
                                       (juce::uint8) ((float) colour.getGreen() * deepen),
                                       (juce::uint8) ((float) colour.getBlue() * deepen), colour.getAlpha());
            }
            g.setColour (colour);
            g.fillEllipse (x0, y0, 12.0f, 12.0f);

            // The glyph is fitted into a 5 px box in the circle's middle (3.5 + 5 + 3.5 = 12) with
            // its proportions kept, so the flat minimise bar isn't stretched into a square.
            g.setColour (glyphColour);
            g.fillPath (glyph, glyph.getTransformToScaleToFit (x0 + 3.5f, y0 + 3.5f, 5.0f, 5.0f, true,
                                                               juce::Justification::centred));
            return;
        }

        g.setColour (active ? Palette::controlBackground : Palette::editorBackground);
        g.fillEllipse (x0, y0, 12.0f, 12.0f);
        g.setColour (active ? Palette::outlineStrong : Palette::outline);
        // The half-pixel inset keeps the 1 px stroke, which straddles its path, inside the 12 px
        // circle filled above.
        g.drawEllipse (x0 + 0.5f, y0 + 0.5f, 11.0f, 11.0f, 1.0f);
    }

    const juce::Colour fillColour;
    const juce::Colour glyphColour;
    const juce::Path glyph;
};

// Builds a glyph in unit coordinates, with the line thickness in the same units, so paintButton's
// scaling applies to both: a horizontal line of length 1 becomes 5 px long and 0.18 x 5 = 0.9 px
// thick.
juce::Path glyphOfSegments (std::initializer_list<juce::Line<float>> segments)
{
    juce::Path path;
    for (const auto& segment : segments)
        path.addLineSegment (segment, 0.18f);
    return path;
}
} // namespace

// Shared by getTooltipBounds, which measures the text, and drawTooltip, which draws it. Font and
// wrapping have to be the same for both or the text would not fit its box; the colour has no
// effect on the size.
juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, themeFont (11.5f, regularFace), colour);

    juce::TextLayout layout;
    // Longer text wraps between words at 300 px.
    layout.createLayout (attributed, 300.0f);
    return layout;
}

void VelkhornLookAndFeel::fillResizableWindowBackground (juce::Graphics& g, int, int, const juce::BorderSize<int>&,
                                                         juce::ResizableWindow&)
{
    g.fillAll (Palette::windowBackground);
}

// Deliberately empty: the window's edge line comes from drawResizableWindowBorder.
void VelkhornLookAndFeel::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&)
{
}

void VelkhornLookAndFeel::drawResizableWindowBorder (juce::Graphics& g, int w, int h, const juce::BorderSize<int>&,
                                                     juce::ResizableWindow&)
{
    g.setColour (Palette::outline);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 1.0f);
}

void VelkhornLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                      int titleSpaceX, int titleSpaceW, const juce::Image*,
                                                      bool drawTitleTextOnLeft)
{
    if (w == 0 || h == 0)
        return;

    g.setColour (Palette::headerBackground);
    g.fillRect (0, 0, w, h);
    g.setColour (Palette::outline);
    // The separator takes the bar's own last pixel row, so it stays within the height h.
    g.fillRect (0, h - 1, w, 1);

    const auto title = window.getName().toUpperCase();
    const auto colour = window.isActiveWindow() ? Palette::textMuted : Palette::textDisabled;

    juce::Rectangle<float> area;
    auto justification = juce::Justification::centred;
    if (drawTitleTextOnLeft)
    {
        area = { (float) titleSpaceX, 0.0f, (float) titleSpaceW, (float) h };
        justification = juce::Justification::centredLeft;
    }
    else
    {
        // The title is centred on the whole bar, then moved only as far as needed to stay in the
        // title space. With w = 400, a space starting at 10 and 220 wide, and 96 px of text, width
        // is 100 and the centred x of 150 is pulled back to 10 + 220 - 100 = 130. A title too long
        // for the space gets its full width and starts at its left edge.
        const float width = juce::jmin (styledTextWidth (TextStyle::headerText, title) + 4.0f, (float) titleSpaceW);
        float x = (float) w / 2.0f - width / 2.0f;
        if (x < (float) titleSpaceX)
            x = (float) titleSpaceX;
        else
            x = juce::jmin (x, (float) titleSpaceX + juce::jmax (0.0f, (float) titleSpaceW - width));
        area = { x, 0.0f, width, (float) h };
    }

    drawStyledText (g, title, area, TextStyle::headerText, colour, justification);
}

// Returns a new button that the calling window takes over, or null for an unknown type. Glyphs are
// a bar, a plus and a cross, drawn in the 0 to 1 square.
juce::Button* VelkhornLookAndFeel::createDocumentWindowButton (int buttonType)
{
    switch (buttonType)
    {
        case juce::DocumentWindow::minimiseButton:
            return new WindowButton ("minimise", Palette::yellow, Palette::orangeDeep,
                                     glyphOfSegments ({ { 0.0f, 0.5f, 1.0f, 0.5f } }));
        case juce::DocumentWindow::maximiseButton:
            return new WindowButton ("maximise", Palette::teal, Palette::tealDeep,
                                     glyphOfSegments ({ { 0.5f, 0.0f, 0.5f, 1.0f }, { 0.0f, 0.5f, 1.0f, 0.5f } }));
        case juce::DocumentWindow::closeButton:
            return new WindowButton ("close", Palette::red, Palette::redDeep,
                                     glyphOfSegments ({ { 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 1.0f } }));
        default:
            return nullptr;
    }
}

void VelkhornLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                         int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                                         juce::Button* maximiseButton, juce::Button* closeButton,
                                                         bool positionTitleBarButtonsOnLeft)
{
    // Squares of the bar's height, 20 px apart; only their 12 px circles are drawn.
    const int inset = (titleBarH - 12) / 2;
    // Offsets the square so that its circle, not its edge, sits 12 px from the bar's end. For a
    // bar at 0, 400 wide and 28 high, inset is 8: on the left x = 4 and the circle starts at 12;
    // on the right x = 368 and the circle spans 376 to 388.
    int x = positionTitleBarButtonsOnLeft ? titleBarX - inset + 12 : titleBarX + titleBarW - titleBarH + inset - 12;
    const int step = positionTitleBarButtonsOnLeft ? 20 : -20;

    // Close is outermost, then minimise and maximise going inwards. A missing button takes no
    // slot, so the next one moves up.
    for (auto* button : { closeButton, minimiseButton, maximiseButton })
    {
        if (button == nullptr)
            continue;
        button->setBounds (x, titleBarY, titleBarH, titleBarH);
        x += step;
    }
}

juce::Rectangle<int> VelkhornLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                            juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText, Palette::textPrimary);
    const int textWidth = (int) std::ceil (layout.getWidth());
    const int textHeight = (int) std::ceil (layout.getHeight());
    // Padding of 10 px left and right and 7 px above and below; drawTooltip insets its text by the
    // same amounts, so change them together.
    const int width = textWidth + 20;
    const int height = textHeight + 14;

    // The tip opens away from the parent area's centre, on each axis.
    const int x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - 32 - textWidth
                                                                              : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - 20 - textHeight
                                                                               : screenPos.y + 6;

    // Keeps the tip inside the parent area. One larger than the parent is pinned to its left or
    // top edge and cut to its size.
    return { juce::jmax (parentArea.getX(), juce::jmin (x, parentArea.getX() + juce::jmax (0, parentArea.getWidth() - width))),
             juce::jmax (parentArea.getY(), juce::jmin (y, parentArea.getY() + juce::jmax (0, parentArea.getHeight() - height))),
             juce::jmin (parentArea.getWidth(), width),
             juce::jmin (parentArea.getHeight(), height) };
}

void VelkhornLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // Inset by half a pixel so the 1 px outline isn't clipped at the edges; the lower limit of 0
    // covers tips under 1 px.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 3.0f, 1.0f);

    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, { 10.0f, 7.0f, juce::jmax (0.0f, w - 20.0f), juce::jmax (0.0f, h - 14.0f) });
}

} // namespace velkhorn::ui
