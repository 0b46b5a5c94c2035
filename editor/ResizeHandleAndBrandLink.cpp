// The editor's two small header and corner widgets: the resize grip and the brand link.
#include "editor/PluginEditor.h"

#include "ui/DesktopLauncher.h"
#include "ui/MakerLinks.h"
#include "ui/TextStyles.h"

namespace
{
const juce::String brandCaption ("BY QUORVANTIX");
} // namespace

PluginEditor::ResizeHandle::ResizeHandle (PluginEditor& editorToResize)
    : owner (editorToResize)
{
    setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
    setSize (16, 16);
}

PluginEditor::ResizeHandle::~ResizeHandle() = default;

// Stores the anchor for the whole drag. mouseDrag measures from this point and width instead of
// from the previous event, so rounding and clamping in one step don't add up over the next. Screen
// coordinates keep the distance right even if the grip moves along with the editor's corner.
void PluginEditor::ResizeHandle::mouseDown (const juce::MouseEvent& event)
{
    dragStart = event.getScreenPosition();
    startWidth = owner.getWidth();
}

void PluginEditor::ResizeHandle::mouseDrag (const juce::MouseEvent& event)
{
    auto* constrainer = owner.getConstrainer();
    if (constrainer == nullptr)
        return;

    const int width = startWidth + (event.getScreenX() - dragStart.x);
    // Only the horizontal movement counts; the height follows from the width. A drag of 50 pixels
    // right from a start width of 1000 gives 1050, and a height of 1050 / aspectRatio, rounded.
    const int height = juce::roundToInt ((double) width / aspectRatio);
    // The four flags are top, left, bottom and right: only the last two stretch, so the
    // constrainer keeps the top left corner in place when it limits the size. jmax stops a drag
    // far to the left from asking for a negative size.
    constrainer->setBoundsForComponent (&owner,
                                        { owner.getX(), owner.getY(), juce::jmax (width, 0), juce::jmax (height, 0) },
                                        false, false, true, true);
}

void PluginEditor::ResizeHandle::paint (juce::Graphics& g)
{
    g.setColour (velkhorn::ui::Palette::outlineStrong);
    const auto w = (float) getWidth();
    // Each inset gives one diagonal. At width 16, inset 3 runs from (3, 15) to (15, 3) and inset
    // 11 is the short line nearest the corner.
    for (const float inset : { 3.0f, 7.0f, 11.0f })
        g.drawLine (inset, w - 1.0f, w - 1.0f, inset, 1.0f);
}

PluginEditor::BrandLink::BrandLink()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip (velkhorn::ui::productPageAddress().replace ("https://", ""));
    // Measured with the same style and caption that paint draws, so a change to either belongs in
    // both places.
    setSize (juce::roundToInt (velkhorn::ui::styledTextWidth (velkhorn::ui::TextStyle::headerText, brandCaption)) + 2, 56);
}

PluginEditor::BrandLink::~BrandLink() = default;

void PluginEditor::BrandLink::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PluginEditor::BrandLink::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PluginEditor::BrandLink::mouseUp (const juce::MouseEvent& event)
{
    // Only a click released on the link opens the page; the browser's failure to start
    // is not reported.
    if (contains (event.position))
        velkhorn::ui::openInBrowser (juce::URL (velkhorn::ui::productPageAddress()));
}

void PluginEditor::BrandLink::paint (juce::Graphics& g)
{
    velkhorn::ui::drawStyledText (g, brandCaption, { 0.0f, 1.0f, (float) getWidth(), (float) getHeight() },
                                  velkhorn::ui::TextStyle::headerText,
                                  hovered ? velkhorn::ui::Palette::textLabel : velkhorn::ui::Palette::textFaint,
                                  juce::Justification::centredLeft);
}
