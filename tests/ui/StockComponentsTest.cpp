// JUCE's stock components as the look-and-feel dresses them, shown as the program shows
// them (an asynchronous menu, an asynchronous alert, a document window, a tooltip) under
// the test display. Each leaves a screenshot in <build>/screenshots for people to look
// at; the checks probe flat colours only.
#include "support/GuiTestSupport.h"
#include "ui/Palette.h"
#include "ui/VelkhornLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using namespace velkhorn::ui;
using namespace velkhorn::test;

class StockComponents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no X display";
        lookAndFeel = sharedLookAndFeel();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopFor (50);
        lookAndFeel.reset();
    }

    std::shared_ptr<VelkhornLookAndFeel> lookAndFeel;
};

TEST_F (StockComponents, AsynchronousPopupMenu)
{
    juce::PopupMenu subMenu;
    subMenu.addItem (20, "BooWa");
    juce::PopupMenu menu;
    menu.addSectionHeader ("Factory");
    menu.addItem (1, "Init", true, true);
    menu.addItem (2, "Rustvane");
    menu.addItem (juce::PopupMenu::Item (juce::String::fromUTF8 ("Save As\xe2\x80\xa6")).setID (3).setEnabled (false));
    menu.addSeparator();
    menu.addSubMenu ("ZEPH", subMenu);
    menu.addItem (juce::PopupMenu::Item ("Save").setID (4));

    int chosen = -1;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 200, 10, 10 }),
                        [&chosen] (int result) { chosen = result; });

    // The menu window exists as soon as the call returns. It is painted here at once: a
    // menu closes itself when the program loses the keyboard focus, which another test
    // process on the same display may take at any time.
    auto* window = desktopComponentNamed ("menu");
    ASSERT_NE (window, nullptr);

    const auto image = snapshotOf (*window);
    EXPECT_TRUE (saveScreenshot (image, "popup-menu"));

    // Opaque editor background inside a 1 px outline, whatever the colour id's alpha.
    const int middle = image.getHeight() / 2;
    EXPECT_TRUE (pixelIs (image, image.getWidth() / 2, 3, Palette::editorBackground, 1));
    EXPECT_TRUE (pixelIs (image, 0, middle, Palette::outline, 1));
    EXPECT_TRUE (pixelIs (image, image.getWidth() - 1, middle, Palette::outline, 1));

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return chosen == 0; }));
}

TEST_F (StockComponents, AsynchronousAlertWindow)
{
    bool closed = false;
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Velkhorn")
                                      .withMessage ("Could not save the preset.")
                                      .withButton ("OK")
                                      .withButton ("Cancel"),
                                  [&closed] (int) { closed = true; });

    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    auto* alert = dynamic_cast<juce::AlertWindow*> (modal);
    ASSERT_NE (alert, nullptr);
    runMessageLoopFor (100);

    const auto image = snapshotOf (*alert);
    EXPECT_TRUE (saveScreenshot (image, "alert-window"));

    const int w = image.getWidth();
    // The orange accent bar along the top, 4 px in from each end.
    EXPECT_TRUE (pixelIs (image, w / 2, 0, Palette::orange, 1));
    EXPECT_TRUE (pixelIs (image, w / 2, 1, Palette::orange, 1));
    EXPECT_TRUE (pixelIs (image, w - 5, 1, Palette::orange, 1));
    EXPECT_FALSE (pixelIs (image, 2, 1, Palette::orange, 8));
    EXPECT_TRUE (pixelIs (image, w / 2, 3, Palette::editorBackground, 1));
    EXPECT_TRUE (pixelIs (image, 0, image.getHeight() / 2, Palette::outline, 1));

    alert->exitModalState (0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return closed; }));
}

TEST_F (StockComponents, DocumentWindowTitleBarAndButtons)
{
    juce::DocumentWindow window ("Audio/MIDI Settings", Palette::windowBackground,
                                 juce::DocumentWindow::minimiseButton | juce::DocumentWindow::maximiseButton
                                     | juce::DocumentWindow::closeButton);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (30);
    window.setBounds (300, 300, 520, 240);
    window.setVisible (true);
    runMessageLoopFor (100);

    // Hover the close button so that its colour and glyph show.
    auto* close = window.getCloseButton();
    ASSERT_NE (close, nullptr);
    close->setState (juce::Button::buttonOver);

    const auto image = snapshotOf (window);
    EXPECT_TRUE (saveScreenshot (image, "document-window"));

    // A 1 px border, the title bar inside it with its bottom outline, then the background.
    EXPECT_TRUE (pixelIs (image, 0, 120, Palette::outline));
    EXPECT_TRUE (pixelIs (image, 20, 10, Palette::headerBackground));
    EXPECT_TRUE (pixelIs (image, 260, 30, Palette::outline));
    EXPECT_TRUE (pixelIs (image, 260, 29, Palette::headerBackground));
    EXPECT_TRUE (pixelIs (image, 260, 120, Palette::windowBackground));

    // Close rightmost, its circle 18 px from the bar's right end; the hovered one is red.
    const auto bar = window.getTitleBarArea();
    EXPECT_EQ (close->getBounds().getCentreX(), bar.getRight() - 18);
    EXPECT_EQ (window.getMinimiseButton()->getBounds().getCentreX(), bar.getRight() - 38);
    EXPECT_EQ (window.getMaximiseButton()->getBounds().getCentreX(), bar.getRight() - 58);
    EXPECT_TRUE (pixelIs (image, bar.getRight() - 18, bar.getY() + 11, Palette::red, 2));
}

TEST_F (StockComponents, Tooltip)
{
    juce::TooltipWindow tooltip (nullptr, 0);
    tooltip.displayTip ({ 400, 300 }, "Glide time: how long the pitch takes to reach a new note "
                                      "while another is held.");
    // Painted at once: a tip hides itself when the program loses the focus to another
    // test process on the same display.
    ASSERT_TRUE (tooltip.isVisible());

    const auto image = snapshotOf (tooltip);
    EXPECT_TRUE (saveScreenshot (image, "tooltip"));
    EXPECT_LE (image.getWidth(), 320);
    EXPECT_TRUE (pixelIs (image, 4, image.getHeight() / 2, Palette::headerBackground, 1));
    EXPECT_TRUE (pixelIs (image, image.getWidth() / 2, 0, Palette::outline, 1));
    // Opened down and to the right of the mouse, in the upper left of the screen.
    EXPECT_EQ (tooltip.getScreenPosition(), juce::Point<int> (424, 306));
    tooltip.hideTip();
}

TEST_F (StockComponents, ControlsGallery)
{
    juce::Component gallery;
    gallery.setOpaque (true);
    gallery.setSize (420, 200);

    juce::TextButton off ("Rename"), on ("Save");
    on.setClickingTogglesState (true);
    on.setToggleState (true, juce::dontSendNotification);
    juce::ToggleButton ticked ("Chorus stereo"), unticked ("Legato only"), disabled ("Disabled");
    ticked.setToggleState (true, juce::dontSendNotification);
    disabled.setToggleState (true, juce::dontSendNotification);
    disabled.setEnabled (false);
    juce::ComboBox box;
    box.addItem ("Triangle", 1);
    box.setSelectedId (1);
    juce::TextEditor editor;
    editor.setText ("My Bass 01");
    juce::Label label ({}, "Device");
    juce::ScrollBar scrollBar (true);
    scrollBar.setRangeLimits (0.0, 100.0);
    scrollBar.setCurrentRange (20.0, 30.0);

    struct Placed
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    const Placed placed[] { { &off, { 10, 10, 100, 26 } },      { &on, { 120, 10, 100, 26 } },
                            { &ticked, { 10, 50, 180, 24 } },   { &unticked, { 10, 80, 180, 24 } },
                            { &disabled, { 10, 110, 180, 24 } }, { &box, { 200, 50, 180, 28 } },
                            { &editor, { 200, 90, 180, 26 } },  { &label, { 200, 130, 180, 24 } },
                            { &scrollBar, { 396, 10, 14, 180 } } };
    for (const auto& p : placed)
    {
        gallery.addAndMakeVisible (p.component);
        p.component->setBounds (p.bounds);
    }

    juce::Image image (juce::Image::RGB, 420, 200, false);
    {
        juce::Graphics g (image);
        g.fillAll (Palette::editorBackground);
        gallery.paintEntireComponent (g, true);
    }
    EXPECT_TRUE (saveScreenshot (image, "stock-controls"));

    EXPECT_TRUE (pixelIs (image, 14, 14, Palette::controlBackground, 1));  // text button body
    EXPECT_TRUE (pixelIs (image, 124, 14, Palette::orange, 1));            // toggled on
    EXPECT_TRUE (pixelIs (image, 10, 20, Palette::outline, 1));            // its outline
    EXPECT_TRUE (pixelIs (image, 15, 56, Palette::orange, 1));             // ticked box
    EXPECT_TRUE (pixelIs (image, 16, 87, Palette::controlBackground, 1));  // unticked box
    EXPECT_TRUE (pixelIs (image, 15, 116, blended (Palette::editorBackground,
                                                   Palette::orange.withAlpha ((juce::uint8) 102)), 2));
    EXPECT_TRUE (pixelIs (image, 370, 52, Palette::controlBackground, 1)); // combo box body
    EXPECT_TRUE (pixelIs (image, 200, 64, Palette::outline, 1));
    EXPECT_TRUE (pixelIs (image, 375, 93, Palette::controlBackground, 1)); // text editor body
}
} // namespace
