#include "editor/PluginEditor.h"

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

PluginEditor::BrandLink::BrandLink()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setSize (juce::roundToInt (velkhorn::ui::styledTextWidth (velkhorn::ui::TextStyle::headerText, brandCaption)) + 2, 56);
}

PluginEditor::BrandLink::~BrandLink() = default;
