/*
 * Gives JUCE's stock widgets the editor's colours, fonts and shapes. Construction fills the colour
 * table and then installs the object as JUCE's default look-and-feel; destruction hands the
 * default back. The draw methods take some colours through findColour, which follows that table,
 * and others straight from Palette, which a component cannot override. Their fonts come from
 * themeFont, while getTypefaceForFont maps plain sans-serif fonts onto the theme's faces.
 * Measuring and drawing share fonts and pixel sizes, so menu and combo box methods have to be
 * changed in step.
 */
#include "ui/VelkhornLookAndFeel.h"

#include "ui/Palette.h"
#include "ui/SharedInstanceCache.h"
#include "ui/TextStyles.h"

#include <cmath>

namespace velkhorn::ui
{
namespace
{
/** The colour with its alpha byte scaled, rounded and held at 255. */
juce::Colour withScaledAlpha (juce::Colour colour, float factor)
{
    // The cast picks the overload that takes 0 to 255; the float overload expects 0 to 1. An
    // opaque colour at factor 0.4 gets alpha 102.
    return colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * factor)));
}

// Insets by half a pixel so that a 1 px stroke, which is centred on its path, fills whole pixels
// and stays within the bounds: 100 x 24 gives 99 x 23 at (0.5, 0.5). Sizes under one pixel give an
// empty rectangle and not a negative one.
juce::Rectangle<float> outlineRectangle (float width, float height)
{
    return { 0.5f, 0.5f, juce::jmax (0.0f, width - 1.0f), juce::jmax (0.0f, height - 1.0f) };
}
} // namespace

// The resources are fetched before the body runs, so the faces are there by the time this object
// becomes the default and JUCE asks it for typefaces.
VelkhornLookAndFeel::VelkhornLookAndFeel()
    : resources (ThemeResources::get())
{
    // JUCE makes the menu window opaque when this colour is. The alpha just below 255 keeps the
    // window see-through, so the corners that the rounded background leaves unpainted do not show
    // as a solid box.
    setColour (juce::PopupMenu::backgroundColourId, Palette::editorBackground.withAlpha ((juce::uint8) 0xfc));
    setColour (juce::PopupMenu::textColourId, Palette::textPrimary);
    setColour (juce::PopupMenu::headerTextColourId, Palette::textMuted);
    // 0xd9 is 217 of 255, about 85 %; drawButtonBackground uses the same shade for a pressed
    // button.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::orange.withAlpha ((juce::uint8) 0xd9));
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::windowBackground);
    setColour (juce::ResizableWindow::backgroundColourId, Palette::windowBackground);
    setColour (juce::DocumentWindow::textColourId, Palette::textPrimary);
    setColour (juce::AlertWindow::backgroundColourId, Palette::editorBackground);
    setColour (juce::AlertWindow::textColourId, Palette::textPrimary);
    setColour (juce::AlertWindow::outlineColourId, Palette::outline);
    setColour (juce::TooltipWindow::backgroundColourId, Palette::headerBackground);
    setColour (juce::TooltipWindow::textColourId, Palette::textPrimary);
    setColour (juce::TooltipWindow::outlineColourId, Palette::outline);
    setColour (juce::TextButton::buttonColourId, Palette::controlBackground);
    setColour (juce::TextButton::buttonOnColourId, Palette::orange);
    setColour (juce::TextButton::textColourOffId, Palette::textPrimary);
    setColour (juce::TextButton::textColourOnId, Palette::windowBackground);
    setColour (juce::ComboBox::outlineColourId, Palette::outline);
    setColour (juce::ComboBox::backgroundColourId, Palette::controlBackground);
    setColour (juce::ComboBox::textColourId, Palette::textPrimary);
    setColour (juce::ComboBox::arrowColourId, Palette::arrow);
    setColour (juce::ComboBox::focusedOutlineColourId, Palette::orange);
    setColour (juce::ToggleButton::textColourId, Palette::textSecondary);
    setColour (juce::ToggleButton::tickColourId, Palette::orange);
    setColour (juce::ToggleButton::tickDisabledColourId, Palette::outlineStrong);
    setColour (juce::ListBox::outlineColourId, Palette::outline);
    setColour (juce::TextEditor::backgroundColourId, Palette::controlBackground);
    setColour (juce::TextEditor::textColourId, Palette::textPrimary);
    // At 0x73, about 45 %, the orange lets the background through, and selected text keeps its
    // normal colour on it. The file list's highlight below uses the same pair.
    setColour (juce::TextEditor::highlightColourId, Palette::orange.withAlpha ((juce::uint8) 0x73));
    setColour (juce::TextEditor::highlightedTextColourId, Palette::textPrimary);
    setColour (juce::TextEditor::outlineColourId, Palette::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, Palette::orange);
    setColour (juce::CaretComponent::caretColourId, Palette::orange);
    setColour (juce::Label::textColourId, Palette::textLabel);
    setColour (juce::ScrollBar::thumbColourId, Palette::textFaint);
    setColour (juce::ScrollBar::trackColourId, Palette::controlBackground);
    setColour (juce::ListBox::backgroundColourId, Palette::headerBackground);
    setColour (juce::ListBox::textColourId, Palette::textPrimary);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, Palette::orange.withAlpha ((juce::uint8) 0x73));
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, Palette::textPrimary);
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, Palette::textPrimary);
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, Palette::controlBackground);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, Palette::textPrimary);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, Palette::controlBackground);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, Palette::textPrimary);
    setColour (juce::FileChooserDialogBox::titleTextColourId, Palette::textPrimary);

    // Comes after the colours because JUCE tells the open windows about the new default at once,
    // and they may look their colours up while it does. This needs the message thread.
    juce::LookAndFeel::setDefaultLookAndFeel (this);
    // Fonts already resolved against the previous default would keep its faces.
    juce::Typeface::clearTypefaceCache();
}

VelkhornLookAndFeel::~VelkhornLookAndFeel()
{
    // Hand JUCE's default back, unless another look-and-feel has taken over meanwhile.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // By now this object is no longer the default, so later lookups fill the cache from its
    // successor. Clearing also drops the cache's references to the theme faces before the
    // resources are let go.
    juce::Typeface::clearTypefaceCache();
    resources.reset();
}

juce::Typeface::Ptr VelkhornLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only fonts with JUCE's placeholder sans-serif name are redirected, to Bold (2) or Regular
    // (0). Medium is not reached this way; it has to be asked for through themeFont.
    if (resources != nullptr && font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return resources->typefaces[font.isBold() ? 2u : 0u];
    // Fonts that name another family, such as a monospaced one, keep JUCE's own lookup.
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

// Keep the returned pointer for as long as the theme is wanted: the cache holds the instance
// weakly, and when the last holder lets go the destructor takes the theme off again. Construction
// sets JUCE's default, so call this on the message thread.
std::shared_ptr<VelkhornLookAndFeel> sharedLookAndFeel()
{
    // Construction runs inside this cache's lock and takes the theme cache's lock: always
    // in this order.
    static SharedInstanceCache<VelkhornLookAndFeel> cache;
    return cache.get ([] { return new VelkhornLookAndFeel(); });
}

//==============================================================================
void VelkhornLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                         bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                         bool isMouseOver, bool isMouseDown)
{
    // Only the thumb is painted, so whatever lies behind the scrollbar shows where a track would
    // be.
    g.setColour (isMouseOver || isMouseDown ? Palette::textMuted : Palette::textFaint);

    // The 3 px inset applies across the bar, while the position along it is used as JUCE gives it.
    // A vertical bar 12 px wide gets a thumb 6 px wide, which the radius of 3 rounds off
    // completely at the ends.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int> (x + 3, thumbStartPosition, juce::jmax (0, width - 6), juce::jmax (0, thumbSize))
                           : juce::Rectangle<int> (thumbStartPosition, y + 3, juce::jmax (0, thumbSize), juce::jmax (0, height - 6));
    g.fillRoundedRectangle (thumb.toFloat(), 3.0f);
}

//==============================================================================
void VelkhornLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Pressed wins over highlighted and replaces the given colour altogether, so a button that is
    // switched on looks the same as others while held down.
    auto colour = backgroundColour;
    if (shouldDrawButtonAsDown)
        colour = Palette::orange.withAlpha ((juce::uint8) 0xd9);
    else if (shouldDrawButtonAsHighlighted)
        colour = backgroundColour.brighter (0.15f);

    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();
    g.setColour (colour);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 2.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (outlineRectangle (width, height), 2.0f, 1.0f);
}

// The size is fixed and ignores the button's height, so a low button does not get smaller text.
juce::Font VelkhornLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return themeFont (10.5f, mediumFace);
}

void VelkhornLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const int width = button.getWidth();
    const int height = button.getHeight();

    // The box is 14 px square and centred vertically: in a button 24 px high it starts at y = 5.
    // It spans x = 4 to 18, which leaves 8 px before the caption at 26.
    drawTickBox (g, button, 4.0f, (float) (height - 14) / 2.0f, 14.0f, 14.0f, button.getToggleState(),
                 button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    auto textColour = button.findColour (juce::ToggleButton::textColourId);
    if (! button.isEnabled())
        textColour = withScaledAlpha (textColour, 0.5f);

    g.setColour (textColour);
    g.setFont (themeFont (11.5f, regularFace));
    // The width less 28 ends the caption 2 px before the right edge. Long captions wrap to a
    // second line before they are squeezed or cut.
    g.drawFittedText (button.getButtonText(), juce::Rectangle<int> (26, 0, juce::jmax (0, width - 28), height),
                      juce::Justification::centredLeft, 2);
}

void VelkhornLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                       bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted, bool)
{
    // An empty box looks the same whether enabled or not; the caption that drawToggleButton dims
    // shows the difference.
    if (! ticked)
    {
        g.setColour (shouldDrawButtonAsHighlighted ? Palette::controlBackground.brighter (0.15f) : Palette::controlBackground);
        g.fillRoundedRectangle (x, y, w, h, 2.0f);
        g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
        // The same half-pixel inset as in outlineRectangle, moved to the box's own origin.
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 2.0f, 1.0f);
        return;
    }

    auto fill = component.findColour (juce::ToggleButton::tickColourId);
    // Only the fill fades when disabled; the tick stroke below keeps its full strength.
    if (! isEnabled)
        fill = withScaledAlpha (fill, 0.4f);
    g.setColour (fill);
    g.fillRoundedRectangle (x, y, w, h, 2.0f);

    juce::Path tick;
    // The corners are fractions of the box, so the tick scales with it. At 14 px they lie near
    // (3.5, 7.3), (6.2, 10.1) and (10.6, 4.2).
    tick.startNewSubPath (x + 0.25f * w, y + 0.52f * h);
    tick.lineTo (x + 0.44f * w, y + 0.72f * h);
    tick.lineTo (x + 0.76f * w, y + 0.30f * h);
    g.setColour (Palette::orangeDeep);
    g.strokePath (tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
void VelkhornLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Asking the editor first lets a single text field override the theme's colour.
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f);
}

void VelkhornLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled editor is left without a border.
    if (! editor.isEnabled())
        return;

    // The focus may sit in a child of the editor, hence the true. A read-only editor can take
    // focus for copying but keeps the plain outline, as nothing can be typed there.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 2.0f, 1.0f);
}

//==============================================================================
void VelkhornLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                        const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto width = (float) alert.getWidth();
    const auto height = (float) alert.getHeight();

    // Looked up on the look-and-feel and not on the alert, so colours set on a single window have
    // no effect here.
    g.setColour (findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 4.0f);
    g.setColour (findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (outlineRectangle (width, height), 4.0f, 1.0f);

    g.setColour (Palette::orange);
    // The strip starts and ends 4 px in, as wide as the corner radius, so it does not stick out
    // past the rounded corners. In a window 300 px wide it runs from 4 to 296.
    g.fillRect (4.0f, 0.0f, juce::jmax (0.0f, width - 8.0f), 2.0f);

    g.setColour (findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, textArea.toFloat());
}

int VelkhornLookAndFeel::getAlertWindowButtonHeight()
{
    return 26;
}

juce::Font VelkhornLookAndFeel::getAlertWindowTitleFont()
{
    return themeFont (14.0f, mediumFace);
}

juce::Font VelkhornLookAndFeel::getAlertWindowMessageFont()
{
    return themeFont (12.5f, regularFace);
}

juce::Font VelkhornLookAndFeel::getAlertWindowFont()
{
    return themeFont (12.0f, regularFace);
}

//==============================================================================
void VelkhornLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                              const juce::PopupMenu::Options&)
{
    // Opaque, not the colour id's alpha.
    g.setColour (Palette::editorBackground);
    // The corners outside the 3 px radius stay unpainted and rely on the window being see-through.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (outlineRectangle ((float) width, (float) height), 3.0f, 1.0f);
}

void VelkhornLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                             bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                             bool hasSubMenu, const juce::String& text,
                                             const juce::String& shortcutKeyText,
                                             const juce::Drawable*, const juce::Colour* textColour)
{
    // Separators end here, before the row is worked out: a 1 px line at mid-height, 8 px short of
    // either side.
    if (isSeparator)
    {
        g.setColour (Palette::outline);
        g.fillRect (area.getX() + 8, area.getY() + area.getHeight() / 2, juce::jmax (0, area.getWidth() - 16), 1);
        return;
    }

    // The 1 px taken off above and below leaves a 2 px gap between the highlights of neighbouring
    // rows. An area of 200 x 24 gives a row of 192 x 22.
    const juce::Rectangle<int> row (area.getX() + 4, area.getY() + 1,
                                    juce::jmax (0, area.getWidth() - 8), juce::jmax (0, area.getHeight() - 2));
    // An inactive item gets no highlight under the mouse, so it does not look clickable.
    const bool highlighted = isHighlighted && isActive;

    if (highlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (row.toFloat(), 2.0f);
    }

    // Highlighting outranks the rest, then the inactive grey, then the item's own colour, and the
    // theme's text colour comes last.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    if (highlighted)
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    else if (! isActive)
        colour = Palette::textFaint;

    // A square at the left of the row holds the tick mark.
    const int tickSide = juce::jmin (row.getWidth(), row.getHeight());
    // The mark is centred in its column: in a row 22 px high it starts 11 - 3.5 = 7.5 px from the
    // row's left and top edges. The column is kept for unticked items too, which lines up the
    // texts of a menu.
    if (isTicked)
    {
        g.setColour (highlighted ? Palette::windowBackground : Palette::orange);
        g.fillRoundedRectangle ((float) row.getX() + (float) tickSide / 2.0f - 3.5f,
                                (float) row.getY() + (float) row.getHeight() / 2.0f - 3.5f, 7.0f, 7.0f, 1.5f);
    }

    // What is left for text after the tick column: 192 - 22 = 170 px in a 192 x 22 row. The
    // submenu branch takes its arrow column off this as well.
    int rest = row.getWidth() - tickSide;
    const int textX = row.getX() + tickSide;

    if (hasSubMenu)
    {
        // The arrow gets a square at the right end, narrower if the row has run out of width.
        const int arrowSide = juce::jmin (rest, row.getHeight());
        const float cx = (float) (textX + rest - arrowSide) + (float) arrowSide / 2.0f;
        const float cy = (float) row.getY() + (float) row.getHeight() / 2.0f;
        juce::Path arrow;
        arrow.addTriangle (cx - 2.0f, cy - 4.0f, cx + 2.5f, cy, cx - 2.0f, cy + 4.0f);
        g.setColour (colour);
        g.fillPath (arrow);
        rest -= arrowSide;
    }

    // Leaves 8 px free at the right: 162 px of the 170, or 140 once a 22 px arrow column is gone.
    // The maximum covers rows too narrow for any text.
    const juce::Rectangle<int> textArea (textX, row.getY(), juce::jmax (0, rest - 8), row.getHeight());
    g.setColour (colour);
    // getIdealPopupMenuItemSize measures with this same font; with another one here, texts could
    // be squeezed or leave odd gaps.
    g.setFont (getPopupMenuFont());
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (themeFontOfHeight (10.0f));
        g.setColour (highlighted ? Palette::windowBackground : Palette::textMuted);
        // The shortcut shares the item text's rectangle and is aligned to its right end.
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, false);
    }
}

void VelkhornLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      const juce::String& sectionName)
{
    // Insets the header by 12 px on either side. The caption style is tracked, so drawStyledText
    // places the capitals one by one and centres them vertically.
    const juce::Rectangle<int> box (area.getX() + 12, area.getY(), juce::jmax (0, area.getWidth() - 24),
                                    juce::jmax (0, area.getHeight()));
    drawStyledText (g, sectionName.toUpperCase(), box.toFloat(), TextStyle::caption, Palette::textMuted,
                    juce::Justification::centredLeft);
}

// Menu items, their measured width and combo boxes all take their font from here, so a new size
// changes the three together.
juce::Font VelkhornLookAndFeel::getPopupMenuFont()
{
    return themeFont (11.5f, regularFace);
}

void VelkhornLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                     int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // The width is only a small minimum, as a separator has no text to fit. Its height is half
        // a normal item, 12 for 24, or 9 when JUCE gives no standard height.
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 9;
        return;
    }

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : 24;

    // Measured as a single line with whitespace included; -1 stands for all glyphs.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (getPopupMenuFont(), text, 0.0f, 0.0f);
    const auto textWidth = glyphs.getBoundingBox (0, -1, true).getWidth();
    // Text 100.3 px wide in an item 24 px high gives 101 + 48 + 24 = 173. drawPopupMenuItem takes
    // off 8 for the row's inset, 22 each for tick and arrow and 8 at the right, which leaves 113,
    // enough for the text. Changes to those insets have to be matched here.
    idealWidth = (int) std::ceil (textWidth) + 2 * idealHeight + 24;
}

// The 6 px border is wider than the background's corner radius of 3, so rows stay clear of the
// rounded corners.
int VelkhornLookAndFeel::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&)
{
    return 6;
}

//==============================================================================
void VelkhornLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                        juce::ComboBox& box)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 2.0f);
    // In an editable box the focus lies in the text editor inside its label, so children have to
    // count as well.
    g.setColour (box.findColour (box.hasKeyboardFocus (true) ? juce::ComboBox::focusedOutlineColourId
                                                             : juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (outlineRectangle (w, h), 2.0f, 1.0f);

    // A 7 x 4 chevron centred in the rightmost 34 pixels.
    const float zoneX = w - 34.0f;
    // In a box of 200 x 24 the zone starts at 166 and the chevron runs from 179.5 to 186.5, with
    // its tip at (183, 14).
    const float left = zoneX + (34.0f - 7.0f) / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (left, (h - 4.0f) / 2.0f);
    chevron.lineTo (left + 3.5f, (h + 4.0f) / 2.0f);
    chevron.lineTo (left + 7.0f, (h - 4.0f) / 2.0f);

    auto arrowColour = box.findColour (juce::ComboBox::arrowColourId);
    // Only the arrow is dimmed here. The text follows in drawLabel, because a label inside a
    // disabled box counts as disabled too.
    if (! box.isEnabled())
        arrowColour = withScaledAlpha (arrowColour, 0.4f);
    g.setColour (arrowColour);
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// The box's height plays no part, so the text of a tall box matches the menu it opens.
juce::Font VelkhornLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return getPopupMenuFont();
}

void VelkhornLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Keeps the label off the outline and the chevron: in a box 200 px wide it ends at 1 + 164 =
    // 165, one pixel before the arrow zone at 166. A change to the 34 px zone in drawComboBox
    // needs one here.
    label.setBounds (1, 1, box.getWidth() - 36, box.getHeight() - 2);

    const auto font = getComboBoxFont (box);
    // This layout runs again whenever the box is resized, so font and border are set only when
    // they differ, which spares needless repaints. drawLabel does not read this font for a box; it
    // matters to the editor that opens in the label.
    if (label.getFont() != font)
    {
        label.setFont (font);
        label.repaint();
    }

    // Top, left, bottom, right: with the label at x = 1 the text starts 11 px into the box.
    const juce::BorderSize<int> border (1, 10, 1, 4);
    if (label.getBorderSize() != border)
    {
        label.setBorderSize (border);
        label.repaint();
    }
}

//==============================================================================
void VelkhornLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // While a label is edited its text editor shows the text, and drawing it here as well would
    // put the old text behind the new.
    if (label.isBeingEdited())
        return;

    auto colour = label.findColour (juce::Label::textColourId);
    if (! label.isEnabled())
        colour = withScaledAlpha (colour, 0.5f);

    // A combo box's text is drawn in the box's own font, the one its menu and its text
    // editor use; every other label in Medium 11, whatever font it has itself.
    auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent());
    // A label without a parent gives a null box as well and gets the Medium face.
    const auto font = box != nullptr ? getComboBoxFont (*box) : themeFont (11.0f, mediumFace);

    g.setColour (colour);
    g.setFont (font);
    // Subtracting the border applies the insets that positionComboBoxText sets. Text too wide for
    // its one line is squeezed and then shortened.
    g.drawFittedText (label.getText(), label.getBorderSize().subtractedFrom (label.getLocalBounds()),
                      label.getJustificationType(), 1);
}

} // namespace velkhorn::ui
