// The look-and-feel: its life as JUCE's default, its colour ids, and how it draws JUCE's
// stock parts, probed pixel by pixel on flat colours.
#include "support/GuiTestSupport.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"
#include "ui/VelkhornLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace velkhorn::ui;
using velkhorn::test::blended;
using velkhorn::test::pixelIs;

// Asks for the type rather than comparing pointers, so it can be used when the caller holds no
// handle to compare with.
bool defaultIsOurs()
{
    return dynamic_cast<VelkhornLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}

TEST (SharedLookAndFeel, IsJucesDefaultWhileHeldAndHandsItBackWithTheTheme)
{
    // The default look-and-feel is process-wide, so this holds only if no earlier test has left a
    // handle alive or a default of ours in place.
    ASSERT_FALSE (defaultIsOurs());
    // Weak pointers, so that the test can watch the two objects die without keeping them alive
    // itself.
    std::weak_ptr<VelkhornLookAndFeel> watched;
    std::weak_ptr<ThemeResources> watchedTheme;
    {
        // The test's one lasting strong reference. Closing this scope drops it, and that is the
        // event the checks below are about.
        const auto first = sharedLookAndFeel();
        watched = first;
        watchedTheme = first->resources;
        // A second call while a handle is held must share the same object. The temporary handle it
        // returns is gone again at the end of the statement.
        EXPECT_EQ (sharedLookAndFeel(), first);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first.get());
        EXPECT_EQ (first->resources, ThemeResources::get());
    }
    // Both must expire together: a strong reference kept anywhere else, to the look-and-feel or to
    // its theme, would fail here.
    EXPECT_TRUE (watched.expired());
    EXPECT_TRUE (watchedTheme.expired());
    EXPECT_FALSE (defaultIsOurs());

    // A later call builds a fresh one, which becomes the default again.
    const auto again = sharedLookAndFeel();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), again.get());
}

TEST (SharedLookAndFeel, LeavesInPlaceADefaultSetByOthersMeanwhile)
{
    // Not const like the handles in the other tests, because it is released by hand below, while
    // the other default is in place.
    auto ours = sharedLookAndFeel();
    juce::LookAndFeel_V4 other;
    juce::LookAndFeel::setDefaultLookAndFeel (&other);
    // Releasing the last handle may reset the default only if it is still ours. An unconditional
    // reset would throw out the one set just above.
    ours.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &other);
    // The other look-and-feel lives on this stack frame. Passing null sends JUCE back to its
    // built-in default before that object is destroyed, and leaves a neutral default for the tests
    // that follow.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (SharedLookAndFeel, DrawsJucesDefaultFontInTheThemeFacesWhileHeld)
{
    // A font made without a typeface name is resolved through the current default look-and-feel,
    // so the face reported here changes with the default. Name and style are joined to tell the
    // bold face from the regular one.
    const auto faceOf = [] (int styleFlags)
    {
        const auto typeface = juce::Font (14.0f, styleFlags).getTypefacePtr();
        return typeface->getName() + " " + typeface->getStyle();
    };
    const auto before = faceOf (juce::Font::plain);
    {
        const auto held = sharedLookAndFeel();
        EXPECT_EQ (faceOf (juce::Font::plain), "JetBrains Mono Regular");
        EXPECT_EQ (faceOf (juce::Font::bold), "JetBrains Mono Bold");
    }
    // JUCE caches typefaces, so this also checks that no theme face is still served for the
    // default font once the handle is gone.
    EXPECT_EQ (faceOf (juce::Font::plain), before);
}

TEST (VelkhornLookAndFeel, SetsTheStockColourIdsFromThePalette)
{
    const auto lookAndFeel = sharedLookAndFeel();
    struct Row
    {
        int id;
        juce::uint32 argb;
    };
    // Each row is a raw colour id and its expected ARGB value, alpha in the top byte: 0xd9e8912f
    // is the colour e8912f at alpha 0xd9, which is 217 of 255 or about 85 percent.
    const Row rows[] {
        { 0x1000700, 0xfc0c0c0e }, { 0x1000600, 0xffeceef2 }, { 0x1000601, 0xff6d6d76 }, { 0x1000900, 0xd9e8912f },
        { 0x1000800, 0xff08080a }, { 0x1005700, 0xff08080a }, { 0x1005701, 0xffeceef2 }, { 0x1001800, 0xff0c0c0e },
        { 0x1001810, 0xffeceef2 }, { 0x1001820, 0xff1c1c21 }, { 0x1001b00, 0xff0e0e11 }, { 0x1001c00, 0xffeceef2 },
        { 0x1001c10, 0xff1c1c21 }, { 0x1000100, 0xff131317 }, { 0x1000101, 0xffe8912f }, { 0x1000102, 0xffeceef2 },
        { 0x1000103, 0xff08080a }, { 0x1000c00, 0xff1c1c21 }, { 0x1000b00, 0xff131317 }, { 0x1000a00, 0xffeceef2 },
        { 0x1000e00, 0xff7b7b85 }, { 0x1000f00, 0xffe8912f }, { 0x1006501, 0xffd6d6dc }, { 0x1006502, 0xffe8912f },
        { 0x1006503, 0xff26262c }, { 0x1002810, 0xff1c1c21 }, { 0x1000200, 0xff131317 }, { 0x1000201, 0xffeceef2 },
        { 0x1000202, 0x73e8912f }, { 0x1000203, 0xffeceef2 }, { 0x1000205, 0xff1c1c21 }, { 0x1000206, 0xffe8912f },
        { 0x1000204, 0xffe8912f }, { 0x1000281, 0xa2eceef2 }, { 0x1000400, 0x59eceef2 }, { 0x1000401, 0xff131317 },
        { 0x1002800, 0xff0e0e11 }, { 0x1002820, 0xffeceef2 }, { 0x1000540, 0x73e8912f }, { 0x1000541, 0xffeceef2 },
        { 0x1000542, 0xffeceef2 }, { 0x1000640, 0xff131317 }, { 0x1000641, 0xffeceef2 }, { 0x1000643, 0xff131317 },
        { 0x1000644, 0xffeceef2 }, { 0x1000850, 0xffeceef2 },
    };
    // Pins the length of the table, so a row lost in an edit fails instead of quietly narrowing
    // the test.
    EXPECT_EQ (std::size (rows), 46u);
    for (const auto& row : rows)
    {
        // Checked apart from the value, so that an id nobody set is told from one set to the wrong
        // colour. The id is printed in hex to find its row in the table.
        EXPECT_TRUE (lookAndFeel->isColourSpecified (row.id)) << std::hex << row.id;
        EXPECT_EQ (lookAndFeel->findColour (row.id).getARGB(), row.argb) << std::hex << row.id;
    }
    // Everything else keeps LookAndFeel_V4's scheme.
    const juce::LookAndFeel_V4 stock;
    // One id absent from the table stands for the rest. It is compared with a freshly built
    // LookAndFeel_V4, so no JUCE colour value is written down here.
    EXPECT_EQ (lookAndFeel->findColour (juce::Slider::thumbColourId), stock.findColour (juce::Slider::thumbColourId));
}

//==============================================================================
// Popup menus. The item text is full blocks, so the middle of a glyph is the text colour.

const juce::String blocks = juce::String::fromUTF8 ("\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88");

// Draws one ordinary row, neither separator nor submenu, and returns the picture. The width
// narrows only the area handed to the drawing call; the image stays 200 px wide, so a test can
// also probe beside the row.
juce::Image menuItem (bool active, bool highlighted, bool ticked, const juce::Colour* textColour, int width = 200,
                      const juce::String& shortcut = {})
{
    const auto lookAndFeel = sharedLookAndFeel();
    juce::Image image (juce::Image::RGB, 200, 24, false);
    juce::Graphics g (image);
    // The image is created uncleared, so this fill defines every pixel and gives translucent
    // colours a known background to blend with.
    g.fillAll (Palette::editorBackground);
    lookAndFeel->drawPopupMenuItem (g, { 0, 0, width, 24 }, false, active, highlighted, ticked, false, blocks, shortcut,
                                    nullptr, textColour);
    return image;
}

// The row is inset 4 x 1; a 22 px square at its left holds the tick; the text starts at 26.
constexpr int textProbeX = 29, textProbeY = 12, rowProbeX = 150, rowProbeY = 3, tickProbeX = 15;

TEST (PopupMenuItem, HighlightsOnlyActiveItemsAndPicksTheTextColour)
{
    const auto custom = juce::Colour (0xff3060c0);
    // The highlight is translucent, so the expected pixel is orange at 217/255, about 85 percent,
    // already mixed with the background.
    const auto highlight = blended (Palette::editorBackground, Palette::orange.withAlpha ((juce::uint8) 0xd9));
    struct Case
    {
        const char* name;
        bool active, highlighted;
        const juce::Colour* colour;
        juce::Colour row, text;
    };
    // The cases fix the precedence: inactive beats everything, then the highlight, then the custom
    // colour, and the primary text colour is used only when none of these applies.
    const Case cases[] {
        { "plain", true, false, nullptr, Palette::editorBackground, Palette::textPrimary },
        { "custom colour", true, false, &custom, Palette::editorBackground, custom },
        { "highlighted", true, true, &custom, highlight, Palette::windowBackground },
        { "highlighted but inactive", false, true, nullptr, Palette::editorBackground,
          blended (Palette::editorBackground, Palette::textFaint) },
        { "inactive with custom colour", false, false, &custom, Palette::editorBackground,
          blended (Palette::editorBackground, Palette::textFaint) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = menuItem (c.active, c.highlighted, false, c.colour);
        // This probe lies right of the four block glyphs and just below the row's top inset, so it
        // sees the highlight or the bare background, never text.
        EXPECT_TRUE (pixelIs (image, rowProbeX, rowProbeY, c.row, 2));
        // Column 29 is 3 px past the start of the text at 26, inside the first block glyph and
        // clear of its soft edge.
        EXPECT_TRUE (pixelIs (image, textProbeX, textProbeY, c.text, 2));
    }
}

TEST (PopupMenuItem, TickMarkFollowsTheHighlight)
{
    // Column 15 is the middle of the tick square: the 4 px inset plus half of 22.
    EXPECT_TRUE (pixelIs (menuItem (true, false, true, nullptr), tickProbeX, 12, Palette::orange, 2));
    EXPECT_TRUE (pixelIs (menuItem (true, true, true, nullptr), tickProbeX, 12, Palette::windowBackground, 2));
    EXPECT_TRUE (pixelIs (menuItem (true, false, false, nullptr), tickProbeX, 12, Palette::editorBackground));
}

TEST (PopupMenuItem, AnAreaNarrowerThanEightPixelsDrawsNothing)
{
    // With 4 px taken off each side, a width of 7 would leave -1. The row is highlighted and has a
    // shortcut, so there would be something to see if it were drawn.
    const auto image = menuItem (true, true, false, nullptr, 7, "Ctrl+S");
    // The area covers columns 0 to 6; going on to 11 also catches anything drawn beyond its right
    // edge.
    for (int x = 0; x < 12; ++x)
        EXPECT_TRUE (pixelIs (image, x, 12, Palette::editorBackground)) << x;
}

TEST (PopupMenuItem, SeparatorIsAnInsetOutlineRow)
{
    const auto lookAndFeel = sharedLookAndFeel();
    juce::Image image (juce::Image::RGB, 100, 10, false);
    juce::Graphics g (image);
    g.fillAll (Palette::editorBackground);
    lookAndFeel->drawPopupMenuItem (g, { 0, 0, 100, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    // Together the four probes describe a line at half height, with row 4 above it untouched, that
    // stays clear of at least the outer 8 columns on both sides: 0 to 7 and 92 to 99.
    EXPECT_TRUE (pixelIs (image, 50, 5, Palette::outline));
    EXPECT_TRUE (pixelIs (image, 7, 5, Palette::editorBackground));
    EXPECT_TRUE (pixelIs (image, 92, 5, Palette::editorBackground));
    EXPECT_TRUE (pixelIs (image, 50, 4, Palette::editorBackground));
}

TEST (PopupMenuItem, IdealSizes)
{
    const auto lookAndFeel = sharedLookAndFeel();
    struct Case
    {
        bool separator;
        int standardHeight;
        int width, height;
    };
    const juce::String text ("Save As");
    // Seven characters, the space included, each advance 600/1320 of the 11.5 px font height: 7 x
    // 5.227 = 36.6, rounded up to 37.
    const int textWidth = (int) std::ceil (7.0f * 11.5f * 600.0f / 1320.0f);
    // A separator ignores the text and takes half the standard height, 25 giving 12, or 9 when
    // that height is zero or negative. An item falls back to 24 px high. The extra width fits
    // twice the height plus 24: 72 at 24 px, 84 at 30 px.
    const Case cases[] { { true, 0, 50, 9 },   { true, 25, 50, 12 }, { true, -3, 50, 9 },
                         { false, 0, textWidth + 72, 24 }, { false, 30, textWidth + 84, 30 } };
    for (const auto& c : cases)
    {
        // Both are output arguments; starting from zero makes a value the call fails to write show
        // up as a mismatch.
        int width = 0, height = 0;
        lookAndFeel->getIdealPopupMenuItemSize (text, c.separator, c.standardHeight, width, height);
        EXPECT_EQ (width, c.width) << c.separator << " " << c.standardHeight;
        EXPECT_EQ (height, c.height) << c.separator << " " << c.standardHeight;
    }
    EXPECT_EQ (lookAndFeel->getPopupMenuBorderSizeWithOptions (juce::PopupMenu::Options()), 6);
    EXPECT_EQ (lookAndFeel->getPopupMenuBorderSize(), 2);
}

//==============================================================================
TEST (TickBox, DisabledTickFillsAtFortyPercentAndKeepsAnOpaqueGlyph)
{
    const auto lookAndFeel = sharedLookAndFeel();
    // Only passed along as the component being drawn. It is never toggled or disabled: the state
    // under test comes from the arguments of the call.
    juce::ToggleButton button;
    // At 0.5 the tick's corner (0.44 w, 0.72 h) is a pixel centre; at 0 the outline fills whole pixels.
    auto draw = [&] (bool ticked, bool enabled, float origin = 0.5f)
    {
        // Two pixels larger than the 100 px box, so the box still fits when its origin is moved by
        // half a pixel.
        juce::Image image (juce::Image::RGB, 102, 102, false);
        juce::Graphics g (image);
        g.fillAll (Palette::editorBackground);
        lookAndFeel->drawTickBox (g, button, origin, origin, 100.0f, 100.0f, ticked, enabled, false, false);
        return image;
    };

    const auto enabled = draw (true, true);
    // A spot inside the box but away from the tick, so it shows the plain fill.
    EXPECT_TRUE (pixelIs (enabled, 80, 80, Palette::orange, 1));
    // With the origin at 0.5 the corner falls on 0.5 + 44 = 44.5 and 0.5 + 72 = 72.5, the centre
    // of pixel (44, 72), where the stroke covers the pixel best.
    EXPECT_TRUE (pixelIs (enabled, 44, 72, Palette::orangeDeep, 3)); // the tick's corner

    const auto disabled = draw (true, false);
    // Alpha 102 of 255 is exactly 40 percent. Only the fill fades; the next check expects the same
    // tick colour as in the enabled box.
    EXPECT_TRUE (pixelIs (disabled, 80, 80, blended (Palette::editorBackground, Palette::orange.withAlpha ((juce::uint8) 102)), 2));
    EXPECT_TRUE (pixelIs (disabled, 44, 72, Palette::orangeDeep, 3));

    const auto unticked = draw (false, true, 0.0f);
    EXPECT_TRUE (pixelIs (unticked, 50, 50, Palette::controlBackground));
    EXPECT_TRUE (pixelIs (unticked, 50, 0, Palette::outlineStrong, 2));
}

TEST (Label, DrawsNothingOfItsOwnWhileBeingEdited)
{
    const auto lookAndFeel = sharedLookAndFeel();
    juce::Label label ({}, "WWWWWWWW");
    label.setSize (120, 24);
    // Calls the label drawing directly on a cleared, black image. The label's child editor is not
    // painted this way, so any bright pixel comes from the look-and-feel itself.
    auto anyInk = [&]
    {
        juce::Image image (juce::Image::RGB, 120, 24, true);
        juce::Graphics g (image);
        lookAndFeel->drawLabel (g, label);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.1f)
                    return true;
        return false;
    };
    // Shows that the probe does find the text when there is some; without this, the final check
    // could pass on a label that never draws.
    EXPECT_TRUE (anyInk());
    label.setEditable (true);
    label.showEditor();
    // Fatal, because the last check says nothing unless an editor is really open.
    ASSERT_TRUE (label.isBeingEdited());
    EXPECT_FALSE (anyInk());
}

TEST (ComboBox, PlacesItsTextInTheBoxFontLeftOfTheArrowZone)
{
    const auto lookAndFeel = sharedLookAndFeel();
    juce::ComboBox box;
    box.setLookAndFeel (lookAndFeel.get());
    box.addItem ("Sine", 1);
    box.setSelectedId (1);
    box.setSize (200, 28);

    // Relies on the combo box adding its text label as its first child.
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // The label ends at 1 + 164 = 165, which leaves the right 35 px of the 200 px box to the
    // arrow.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 1, 164, 26));
    // The order is top, left, bottom, right: the text is inset 10 px on the left and 4 px on the
    // right.
    EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (1, 10, 1, 4));
    EXPECT_EQ (label->getFont(), lookAndFeel->getPopupMenuFont());
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 11.5f);
    // Detaches the box while the look-and-feel is still alive; JUCE does not allow one to be
    // destroyed while a component still refers to it.
    box.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (Tooltip, OpensAwayFromTheParentCentreAndStaysInside)
{
    const auto lookAndFeel = sharedLookAndFeel();
    const juce::String tip ("Glide time");
    // The expected sizes are measured with the tooltip's own layout function, so these checks
    // cover padding and placement and do not depend on exact font metrics.
    const auto layout = layoutTooltipText (tip, Palette::textPrimary);
    const int tw = (int) std::ceil (layout.getWidth());
    const int th = (int) std::ceil (layout.getHeight());
    const juce::Rectangle<int> parent (0, 0, 1000, 800);

    // Lower right quarter: up and to the left; its right edge 12 px and its bottom 6 px from the mouse.
    const auto lowerRight = lookAndFeel->getTooltipBounds (tip, { 900, 700 }, parent);
    // The tip is the text plus 20 px across and 14 px down. From x = 900 - 32 - tw that puts the
    // right edge at 900 - 12 = 888, whatever the text width.
    EXPECT_EQ (lowerRight, juce::Rectangle<int> (900 - 32 - tw, 700 - 20 - th, tw + 20, th + 14));
    EXPECT_EQ (lowerRight.getRight(), 888);
    EXPECT_EQ (lowerRight.getBottom(), 694);

    // Upper left quarter: down and to the right.
    EXPECT_EQ (lookAndFeel->getTooltipBounds (tip, { 100, 100 }, parent),
               juce::Rectangle<int> (124, 106, tw + 20, th + 14));

    // Where the opening side has no room it is pushed back inside.
    const auto nearEdge = lookAndFeel->getTooltipBounds (tip, { 70, 10 }, juce::Rectangle<int> (0, 0, 160, 300));
    // The mouse at 70 is left of the centre at 80, so the tip opens to the right from 70 + 24 = 94
    // and would pass the edge at 160. Only x is moved: y stays at 10 + 6 = 16.
    EXPECT_EQ (nearEdge.getRight(), 160);
    EXPECT_EQ (nearEdge.getY(), 16);

    // A parent narrower than the tip clips the tip to it.
    const auto narrow = lookAndFeel->getTooltipBounds (tip, { 10, 10 }, juce::Rectangle<int> (0, 0, 40, 300));
    EXPECT_EQ (narrow.getX(), 0);
    EXPECT_EQ (narrow.getWidth(), 40);
}

TEST (Tooltip, LongTextsWrapWithinThreeHundredPixels)
{
    const auto lookAndFeel = sharedLookAndFeel();
    const juce::String shortTip ("Cutoff");
    const juce::String longTip ("Sets how far the grind voices detune from each other when more than one unison "
                                "voice plays; the outer voices move furthest.");
    // The parent is large enough that clipping to it plays no part; only wrapping limits the
    // width.
    const auto single = lookAndFeel->getTooltipBounds (shortTip, { 10, 10 }, { 0, 0, 2000, 2000 });
    const auto wrapped = lookAndFeel->getTooltipBounds (longTip, { 10, 10 }, { 0, 0, 2000, 2000 });
    // 300 px of text plus the 20 px of padding. The lower bound after it makes sure that lines are
    // filled before they break.
    EXPECT_LE (wrapped.getWidth(), 320);
    EXPECT_GT (wrapped.getWidth(), 250);
    EXPECT_GE (wrapped.getHeight(), single.getHeight() + 20); // three lines, not one
}

//==============================================================================
TEST (DocumentWindowButtons, CloseIsRightmostAndAbsentButtonsTakeNoPlace)
{
    const auto lookAndFeel = sharedLookAndFeel();
    // Asks for no buttons of its own, so only those made below take part.
    juce::DocumentWindow window ("Velkhorn", Palette::windowBackground, 0);
    // The call hands over a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<juce::Button> minimise (lookAndFeel->createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
    std::unique_ptr<juce::Button> close (lookAndFeel->createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_NE (minimise, nullptr);
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (minimise->getName(), "minimise");
    EXPECT_EQ (close->getName(), "close");
    // 8 is none of JUCE's title bar button flags, which are 1, 2 and 4, so there is no button to
    // make.
    EXPECT_EQ (std::unique_ptr<juce::Button> (lookAndFeel->createDocumentWindowButton (8)), nullptr);

    lookAndFeel->positionDocumentWindowButtons (window, 10, 0, 400, 30, minimise.get(), nullptr, close.get(), false);
    // The close button spans x + W - 33 .. x + W - 3; each next one is 20 px further left.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (377, 0, 30, 30));
    // The buttons are 30 px wide but only 20 px apart, so neighbours overlap by 10 px. The missing
    // maximise button leaves no gap, and minimise sits directly next to close.
    EXPECT_EQ (minimise->getBounds(), juce::Rectangle<int> (357, 0, 30, 30));
    EXPECT_EQ (close->getBounds().getCentreX(), 410 - 18);

    lookAndFeel->positionDocumentWindowButtons (window, 10, 0, 400, 30, minimise.get(), nullptr, close.get(), true);
    // With buttons on the left the order is mirrored: close comes first at 13, 3 px in from the
    // bar's edge at 10, and minimise follows 20 px to the right.
    EXPECT_EQ (close->getX(), 10 - 9 + 12);
    EXPECT_EQ (minimise->getX(), 10 - 9 + 32);
}

TEST (DocumentWindowButtons, IdleRingHoverFillAndDeepenedPress)
{
    const auto lookAndFeel = sharedLookAndFeel();
    std::unique_ptr<juce::Button> button (lookAndFeel->createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
    button->setSize (30, 30);

    // No window around it counts as an active one: control-coloured disc, strong ring.
    auto idle = velkhorn::test::snapshotOf (*button);
    // The centre shows the bare disc, so the idle button carries no symbol there; the bar is
    // looked for only in the hovered state below.
    EXPECT_TRUE (pixelIs (idle, 15, 15, Palette::controlBackground, 1));
    // 5 px right of the centre lies the ring. It is thin and antialiased, hence the wider
    // tolerance.
    EXPECT_TRUE (pixelIs (idle, 20, 15, Palette::outlineStrong, 6));

    // Sets the state directly, so that no mouse events are needed.
    button->setState (juce::Button::buttonOver);
    auto hovered = velkhorn::test::snapshotOf (*button);
    // Four rows above the centre: inside the disc but clear of the bar, so the fill is seen on its
    // own.
    EXPECT_TRUE (pixelIs (hovered, 15, 11, Palette::yellow, 2));
    // The minimise bar, under a pixel wide, darkens the middle rows.
    EXPECT_LT (hovered.getPixelAt (15, 15).getBrightness(), Palette::yellow.getBrightness() - 0.25f);

    button->setState (juce::Button::buttonDown);
    auto pressed = velkhorn::test::snapshotOf (*button);
    EXPECT_TRUE (pixelIs (pressed, 15, 11, juce::Colour (189, 145, 33), 2));
}

TEST (DocumentWindowTitleBar, DrawsTheNameUpperCaseWithinTheTitleSpace)
{
    const auto lookAndFeel = sharedLookAndFeel();
    // Paints only the title bar, into an image of its own, for a window that is never shown; the
    // title space is chosen freely by each check.
    auto titleBar = [&] (const juce::String& name, int spaceX, int spaceW)
    {
        juce::DocumentWindow window (name, Palette::windowBackground, 0);
        juce::Image image (juce::Image::RGB, 400, 30, false);
        juce::Graphics g (image);
        lookAndFeel->drawDocumentWindowTitleBar (window, g, 400, 30, spaceX, spaceW, nullptr, false);
        return image;
    };

    // The same title in mixed and in upper case must give the same picture, pixel for pixel.
    const auto mixed = titleBar ("Audio/MIDI Settings", 6, 330);
    const auto upper = titleBar ("AUDIO/MIDI SETTINGS", 6, 330);
    bool identical = true;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 400; ++x)
            identical = identical && mixed.getPixelAt (x, y) == upper.getPixelAt (x, y);
    EXPECT_TRUE (identical);
    EXPECT_TRUE (pixelIs (mixed, 200, 29, Palette::outline));
    EXPECT_TRUE (pixelIs (mixed, 3, 3, Palette::headerBackground));

    // The title is centred on the bar; one wider than its space is centred in an area
    // exactly as wide as the space, starting at its left edge.
    auto inkCentre = [] (const juce::Image& image)
    {
        // -1 means no ink found yet. A bar without a title returns -0.5, which fails both checks
        // below.
        int left = -1, right = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < 28; ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.2f)
                {
                    left = left < 0 ? x : left;
                    right = x;
                }
        // The right column is included in the span, hence the + 1: ink in columns 10 to 13 covers
        // 10.0 to 14.0, and its middle is 12.
        return (float) (left + right + 1) / 2.0f;
    };
    // The middle of the 400 px bar, not that of the title space, which runs from 6 to 336 and has
    // its centre at 171.
    EXPECT_NEAR (inkCentre (mixed), 200.0f, 1.5f);
    // The space runs from 120 to 220, so the centre moves to 170.
    EXPECT_NEAR (inkCentre (titleBar ("A TITLE FAR TOO LONG FOR THE SPACE", 120, 100)), 170.0f, 1.5f);
}
} // namespace
