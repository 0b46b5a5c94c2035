// The corner grip and the brand caption of the editor: drags at the fixed aspect within
// the limits, the scale written back, the grip's paint; the caption's tooltip, hover
// colours and the product page opened only by a click released on it.
#include "support/CaseName.h"
#include "support/ControlTestSupport.h"
#include "support/EditorFixture.h"
#include "support/SyntheticMouseEvent.h"
#include "ui/DesktopLauncher.h"
#include "ui/MakerLinks.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
using namespace velkhorn::test;
using velkhorn::ui::DesktopLauncher;
namespace Palette = velkhorn::ui::Palette;

// Finds the grip among the editor's direct children by its type, and returns null if there is
// none, so the tests assert on the result before they dereference it.
PluginEditor::ResizeHandle* gripOf (PluginEditor& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* grip = dynamic_cast<PluginEditor::ResizeHandle*> (child))
            return grip;
    return nullptr;
}

// The caption sits one level deeper than the grip, among the children of the editor's first child,
// which must exist. If the caption moves to another parent this returns null and
// BrandLinkTest::SetUp fails.
PluginEditor::BrandLink* brandLinkOf (PluginEditor& editor)
{
    for (auto* child : editor.getChildComponent (0)->getChildren())
        if (auto* link = dynamic_cast<PluginEditor::BrandLink*> (child))
            return link;
    return nullptr;
}

// One drag of the grip and the editor size it must leave behind. The travel dx, dy is in pixels
// from the press, while width and height are the absolute size afterwards.
struct DragCase
{
    const char* name;
    int dx, dy;
    bool withConstrainer;
    int width, height;
};

class GripDrag : public ::testing::TestWithParam<DragCase>
{
};

TEST_P (GripDrag, ResizesAtTheAspectWithinTheLimits)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display";
    const auto& c = GetParam();
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    // The expected sizes build on this opening width, as in 1711 + 100 = 1811, so a different one
    // stops the test here with a clear cause.
    ASSERT_EQ (editor.getWidth(), 1711);
    // With no constrainer the drag must change nothing: that row moves the mouse by 100 and still
    // expects 1711 x 1077.
    if (! c.withConstrainer)
        editor.setConstrainer (nullptr);

    ASSERT_NE (gripOf (editor), nullptr);
    auto& grip = *gripOf (editor);
    // The centre of the 16 x 16 grip.
    const juce::Point<float> start { 8.0f, 8.0f };
    grip.mouseDown (mouseEventAt (grip, start));
    // No mouseUp follows, so the size, the stored scale and the grip's place must all be right
    // while the button is still down.
    grip.mouseDrag (mouseEventAt (grip, start + juce::Point<float> ((float) c.dx, (float) c.dy)));

    EXPECT_EQ (editor.getWidth(), c.width);
    EXPECT_EQ (editor.getHeight(), c.height);
    // The scale is the width over the opening width: 1411 / 1711 is about 0.825, and the limits
    // 856 and 2566 come to about 0.5 and 1.5.
    EXPECT_FLOAT_EQ (fixture.processor->getEditorScale().load(), (float) c.width / 1711.0f);
    // The grip follows the corner.
    EXPECT_EQ (grip.getBounds(), juce::Rectangle<int> (c.width - 16, c.height - 16, 16, 16));
}

// Only horizontal travel counts: "rightBy100AndDown" ends at the same size as "rightBy100", and
// "downOnly" leaves the size alone. The height follows from the width, so 1811 / 1.58867 rounds to
// 1140.
INSTANTIATE_TEST_SUITE_P (
    ResizeHandle, GripDrag,
    ::testing::Values (DragCase { "rightBy100", 100, 0, true, 1811, 1140 },
                       DragCase { "rightBy100AndDown", 100, 250, true, 1811, 1140 },
                       DragCase { "downOnly", 0, 300, true, 1711, 1077 },
                       DragCase { "leftBy300", -300, 0, true, 1411, 888 },
                       // At the limits the constrainer keeps the width and rounds the height
                       // to the aspect: 856 / 1.58867 = 538.8, 2566 / 1.58867 = 1615.2.
                       DragCase { "leftBy2000", -2000, 0, true, 856, 539 },
                       DragCase { "rightBy5000", 5000, 0, true, 2566, 1615 },
                       DragCase { "withoutConstrainer", 100, 0, false, 1711, 1077 }),
    caseName);

TEST (ResizeHandle, EachDragMeasuresFromItsOwnPress)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display";
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    ASSERT_NE (gripOf (editor), nullptr);
    auto& grip = *gripOf (editor);

    // Two moves of one drag: the width follows the mouse from where it was pressed.
    grip.mouseDown (mouseEventAt (grip, { 8.0f, 8.0f }));
    // Held in screen coordinates because the grip moves with the corner; a point kept in the
    // grip's own coordinates would travel with it.
    const auto pressedOnScreen = grip.localPointToGlobal (juce::Point<float> (8.0f, 8.0f));
    // The second travel also counts from the press, giving 1711 - 100 = 1611. Adding it to the
    // width left by the first move would give 1811 instead.
    for (const int dx : { 200, -100 })
    {
        // Converted anew on each pass, since the previous resize has moved the grip. A null source
        // component means screen coordinates.
        const auto nowLocal = grip.getLocalPoint (nullptr, pressedOnScreen + juce::Point<float> ((float) dx, 0.0f));
        grip.mouseDrag (mouseEventAt (grip, nowLocal));
        EXPECT_EQ (editor.getWidth(), 1711 + dx);
    }
}

TEST (ResizeHandle, DrawsThreeDiagonalLinesInTheStrongOutline)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display";
    EditorFixture fixture;
    auto* gripComponent = gripOf (fixture.openEditor());
    ASSERT_NE (gripComponent, nullptr);
    auto& grip = *gripComponent;
    // At scale 1.0 one image pixel is one component pixel, which the coordinates checked below
    // rely on.
    const auto image = grip.createComponentSnapshot (grip.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (saveScreenshot (image, "resize-grip"));
    // Ten times, pixel for pixel, for looking at.
    EXPECT_TRUE (saveScreenshot (image.rescaled (160, 160, juce::Graphics::lowResamplingQuality), "resize-grip-x10"));

    // On the lines x + y = 18, 22 and 26 lie the pixels centred on them (column plus row
    // 17, 21, 25); halfway between two lines, and above the first, nothing is drawn.
    for (const auto on : { juce::Point<int> (8, 9), juce::Point<int> (10, 11), juce::Point<int> (12, 13),
                           juce::Point<int> (14, 11) })
    {
        // A pixel's centre lies half a pixel in from its corner, so (8, 9) is centred on 8.5 + 9.5
        // = 18, the first line.
        const auto pixel = image.getPixelAt (on.x, on.y);
        EXPECT_GE (pixel.getAlpha(), 0x60) << on.toString();
        EXPECT_TRUE (pixelIs (image, on.x, on.y, Palette::outlineStrong, 2)) << on.toString();
    }
    // (9, 10) is centred on 20 and (11, 12) on 24, midway between neighbouring lines. (4, 4) lies
    // well above the first line.
    for (const auto off : { juce::Point<int> (9, 10), juce::Point<int> (11, 12), juce::Point<int> (4, 4) })
        EXPECT_LE (image.getPixelAt (off.x, off.y).getAlpha(), 0x08) << off.toString();
}

//==============================================================================
class BrandLinkTest : public ::testing::Test
{
protected:
    // A skip or a failed assertion here keeps GoogleTest from running the test body, so the tests
    // can use editor and link without checking them for null.
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no X display";
        editor = &fixture.openEditor();
        link = brandLinkOf (*editor);
        ASSERT_NE (link, nullptr);
    }

    static juce::String productPage() { return juce::String (VELKHORN_MAKER_WEBSITE) + "/velkhorn"; }

    /** The most opaque pixel of the caption, drawn alone. */
    int strongestAlpha() const
    {
        // The strokes of small text are mostly blended at their edges, so the maximum over the
        // image, not an average, is what comes close to the text colour's own alpha.
        const auto image = link->createComponentSnapshot (link->getLocalBounds(), true, 1.0f);
        int strongest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                strongest = juce::jmax (strongest, (int) image.getPixelAt (x, y).getAlpha());
        return strongest;
    }

    EditorFixture fixture;
    PluginEditor* editor = nullptr;
    PluginEditor::BrandLink* link = nullptr;
};

TEST_F (BrandLinkTest, TooltipIsTheProductPageWithoutItsScheme)
{
    EXPECT_EQ (velkhorn::ui::productPageAddress(), productPage());
    EXPECT_TRUE (productPage().startsWith ("https://"));
    EXPECT_EQ (link->getTooltip(), productPage().fromFirstOccurrenceOf ("https://", false, false));
    EXPECT_EQ (link->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST_F (BrandLinkTest, AClickReleasedOnTheLinkOpensTheProductPage)
{
    // Records the opened addresses for as long as it is in scope, which lets the test count them.
    DesktopLauncher::ScopedOverride desktop;
    MouseDriver mouse (*editor);

    // Pressed alone: nothing yet.
    mouse.press (*link, link->getLocalBounds().getCentre().toFloat());
    EXPECT_TRUE (desktop.getOpenedUrls().empty());
    mouse.release();
    // Fatal, because the next line reads the first entry. It also rules out a page opened twice by
    // one click.
    ASSERT_EQ (desktop.getOpenedUrls().size(), 1u);
    EXPECT_EQ (desktop.getOpenedUrls()[0].toString (true), productPage());
}

TEST_F (BrandLinkTest, APressReleasedOutsideTheLinkOpensNothing)
{
    DesktopLauncher::ScopedOverride desktop;
    MouseDriver mouse (*editor);
    const auto middle = link->getLocalBounds().getCentre().toFloat();
    // To the right of the caption, below it and to the left of it.
    const juce::Point<float> outside[] { { (float) link->getWidth() + 20.0f, middle.y }, { middle.x, 80.0f },
                                         { -10.0f, middle.y } };
    for (const auto where : outside)
    {
        mouse.press (*link, middle);
        mouse.dragTo (*link, where);
        mouse.release();
        mouse.pause();
    }
    // One check covers all three rounds, since the record is kept across them and a single opened
    // page would leave an entry.
    EXPECT_TRUE (desktop.getOpenedUrls().empty());
}

TEST_F (BrandLinkTest, HighlightsUnderTheMouse)
{
    // Measured before the mouse enters, and used again at the end to show that the colour returns.
    const auto faint = strongestAlpha();
    EXPECT_NEAR (faint, Palette::textFaint.getAlpha(), 3);

    link->mouseEnter (mouseEventAt (*link, link->getLocalBounds().getCentre().toFloat(), {}));
    EXPECT_NEAR (strongestAlpha(), Palette::textLabel.getAlpha(), 3);
    saveScreenshot (editor->createComponentSnapshot ({ 0, 0, 420, 56 }, true, 1.0f), "editor-brand-link-hovered");

    link->mouseExit (mouseEventAt (*link, { -20.0f, 10.0f }, {}));
    // Compared with the measured value rather than the palette: the same text is drawn twice, so
    // the tolerance can be 1 instead of 3.
    EXPECT_NEAR (strongestAlpha(), faint, 1);
}
} // namespace
