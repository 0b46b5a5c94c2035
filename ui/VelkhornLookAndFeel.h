#pragma once

#include "ui/ThemeResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velkhorn::ui
{

/** The product's one look-and-feel: JUCE's stock components (menus, alert windows,
    tooltips, buttons, combo boxes, text editors, labels, scroll bars, list boxes, file
    browsers, window frames and title bars) in the theme's colours, faces and shapes.

    While it lives it is JUCE's default look-and-feel, so every window and menu the
    program opens draws with it, including those that never set one. Its destructor hands
    the default back unless another one has taken over meanwhile. One instance serves the
    process through sharedLookAndFeel. */
class VelkhornLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VelkhornLookAndFeel();
    ~VelkhornLookAndFeel() override;

    /** JUCE's default sans-serif font, which its stock parts draw in (the file chooser's
        title and rows, the standalone program's device settings), maps to the theme's
        Regular face, or its Bold one for a bold font; other names keep JUCE's lookup. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // Scroll bar
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Text editor
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Alert window
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // Popup menu
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;

    // Combo box
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Label
    void drawLabel (juce::Graphics&, juce::Label&) override;

    // Window decorations (WindowDecorations.cpp)
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
    void fillResizableWindowBackground (juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                        juce::ResizableWindow&) override;
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>& border,
                                    juce::ResizableWindow&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** Holds the theme's faces loaded for the look-and-feel's whole life. */
    std::shared_ptr<ThemeResources> resources;

private:
    JUCE_DECLARE_NON_COPYABLE (VelkhornLookAndFeel)
};

/** The process-wide look-and-feel, made when none is alive; never empty. The standalone
    application and every open editor hold it, so in a host it goes with the last editor. */
std::shared_ptr<VelkhornLookAndFeel> sharedLookAndFeel();

/** A tooltip's text laid out as both tooltip operations measure and draw it: Regular
    11.5, top-left, wrapped by word within 300 px. */
juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

} // namespace velkhorn::ui
