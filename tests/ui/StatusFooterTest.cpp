// The version label at the right of the editor's header and its menu: the update page
// for each plug-in format, the presets folder, any click opening the menu, and the
// label's paint. Pages and folders are captured at the desktop seam.
#include "parameters/PresetPaths.h"
#include "support/BareProcessor.h"
#include "support/CaseName.h"
#include "support/GuiTestSupport.h"
#include "support/SyntheticMouseEvent.h"
#include "support/TemporaryHome.h"
#include "ui/DesktopLauncher.h"
#include "ui/MakerLinks.h"
#include "ui/Palette.h"
#include "ui/StatusFooter.h"
#include "ui/VelkhornLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using namespace velkhorn::test;
using velkhorn::ui::DesktopLauncher;
using velkhorn::ui::StatusFooter;
using Wrapper = juce::AudioProcessor::WrapperType;
namespace Palette = velkhorn::ui::Palette;

/** A processor made under a wrapper type, as JUCE's wrappers make theirs. */
std::unique_ptr<BareProcessor> processorMadeAs (Wrapper wrapper)
{
    // The AudioProcessor constructor reads this type into wrapperType, so it has to be set before
    // the processor is made; setting it afterwards would have no effect on this object.
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<BareProcessor>();
    // Put back at once, or the next processor constructed without a type of its own would inherit
    // this one.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// One row of the table below: the wrapper type a processor is made under, and the word its address
// must end in.
struct FormatCase
{
    // Not read by the test body; it is there for the name generator given to the instantiation.
    const char* name;
    Wrapper wrapper;
    // The exact value of the "f" field, which is the last thing in the address.
    const char* word;
};

class UpdateAddress : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (UpdateAddress, CarriesVersionPlatformAndFormatInItsFragmentExactly)
{
    const auto& c = GetParam();
    auto processor = processorMadeAs (c.wrapper);
    // If the type had not reached the processor, the footer would be checked for one format and
    // updateAddress() for another.
    ASSERT_EQ (processor->wrapperType, c.wrapper);
    StatusFooter footer (*processor);

    // In place before the menu result is delivered, so the launch is recorded here; each test
    // makes its own, so the lists start empty.
    DesktopLauncher::ScopedOverride desktop;
    footer.onMenuResult (StatusFooter::checkForUpdates);
    // Fatal, because the first element is read further down.
    ASSERT_EQ (desktop.getOpenedUrls().size(), 1u);
    EXPECT_TRUE (desktop.getRevealedFiles().empty());

    // "#", "=" and "&" as written, nothing escaped.
    const auto expected = juce::String (VELKHORN_MAKER_WEBSITE) + "/velkhorn/updates/#s=1&v=1.1.1&p=linux&f=" + c.word;
    // The address is checked by two routes: through the footer, which gets the format from its
    // processor, and through the free function, which is handed the wrapper type. The version and
    // platform in the expected text are literals, so a new version number has to be changed here
    // as well as in the versionText() check.
    EXPECT_EQ (desktop.getOpenedUrls()[0].toString (true), expected);
    EXPECT_EQ (velkhorn::ui::updateAddress (c.wrapper), expected);
}

// Three formats have a word of their own. The remaining six, the undefined type among them, must
// all give "other"; Audio Unit v3 is one of these and does not share "au".
INSTANTIATE_TEST_SUITE_P (
    StatusFooter, UpdateAddress,
    ::testing::Values (FormatCase { "vst3", juce::AudioProcessor::wrapperType_VST3, "vst3" },
                       FormatCase { "audioUnit", juce::AudioProcessor::wrapperType_AudioUnit, "au" },
                       FormatCase { "standalone", juce::AudioProcessor::wrapperType_Standalone, "standalone" },
                       FormatCase { "audioUnitV3", juce::AudioProcessor::wrapperType_AudioUnitv3, "other" },
                       FormatCase { "aax", juce::AudioProcessor::wrapperType_AAX, "other" },
                       FormatCase { "vst2", juce::AudioProcessor::wrapperType_VST, "other" },
                       FormatCase { "unity", juce::AudioProcessor::wrapperType_Unity, "other" },
                       FormatCase { "lv2", juce::AudioProcessor::wrapperType_LV2, "other" },
                       FormatCase { "undefined", juce::AudioProcessor::wrapperType_Undefined, "other" }),
    caseName);

// Walks the built menu and the expected table in step, so a missing, extra or reordered item
// fails.
TEST (StatusFooter, MenuOffersTheUpdatePageAndThePresetsFolder)
{
    struct Expected
    {
        // Zero is free to mark a separator because JUCE keeps it for a menu dismissed without a
        // choice, so no selectable item may use it.
        int id; // 0: a separator
        juce::String text;
    };
    const Expected expected[] { { 2, juce::String::fromUTF8 ("Check for updates\xe2\x80\xa6") },
                                { 0, {} },
                                { 3, "Show presets folder" } };

    // Kept in a named local because the iterator refers to the menu instead of owning one.
    const auto menu = StatusFooter::buildMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    for (const auto& item : expected)
    {
        // The iterator starts before the first item, so next() must succeed before getItem() may
        // be called; hence the fatal check.
        ASSERT_TRUE (items.next());
        const auto& actual = items.getItem();
        EXPECT_EQ (actual.isSeparator, item.id == 0);
        if (item.id == 0)
            continue;
        EXPECT_EQ (actual.itemID, item.id);
        EXPECT_EQ (actual.text, item.text);
        EXPECT_TRUE (actual.isEnabled) << item.text;
        EXPECT_FALSE (actual.isTicked) << item.text;
    }
    // Nothing may follow the last expected item.
    EXPECT_FALSE (items.next());
    // One character, not three dots.
    EXPECT_EQ (expected[0].text.getLastCharacter(), (juce::juce_wchar) 0x2026);
}

TEST (StatusFooter, ShowsThePresetsFolderMakingItWhenMissing)
{
    struct Case
    {
        const char* name;
        bool folderExists;
        bool blocked; // a file stands where the data folder would be
    };
    const Case cases[] { { "missing", false, false }, { "there", true, false }, { "cannot be made", false, true } };

    for (const auto& c : cases)
    {
        // Made afresh for each case and before the path is asked for, so that a folder or blocking
        // file left by one case cannot decide the next.
        TemporaryHome home;
        const auto folder = velkhorn::parameters::dataDirectory().getChildFile ("Presets");
        if (c.folderExists)
        {
            ASSERT_TRUE (folder.createDirectory());
        }
        if (c.blocked)
        {
            // The blocking file takes the place of the data folder itself, so the directory above
            // that has to exist before the file can be written.
            ASSERT_TRUE (folder.getParentDirectory().getParentDirectory().createDirectory());
            ASSERT_TRUE (folder.getParentDirectory().replaceWithText ("in the way"));
        }

        auto processor = processorMadeAs (juce::AudioProcessor::wrapperType_VST3);
        StatusFooter footer (*processor);
        DesktopLauncher::ScopedOverride desktop;
        footer.onMenuResult (StatusFooter::showPresetsFolder);

        // Choosing the item creates a missing folder and keeps an existing one. With a file in the
        // way it cannot be made, yet the checks below still expect one reveal request carrying the
        // same path.
        EXPECT_EQ (folder.isDirectory(), ! c.blocked) << c.name;
        ASSERT_EQ (desktop.getRevealedFiles().size(), 1u) << c.name;
        EXPECT_EQ (desktop.getRevealedFiles()[0], folder) << c.name;
        EXPECT_TRUE (desktop.getOpenedUrls().empty());
    }
}

TEST (StatusFooter, DismissedOrUnknownChoicesDoNothing)
{
    auto processor = processorMadeAs (juce::AudioProcessor::wrapperType_VST3);
    StatusFooter footer (*processor);
    DesktopLauncher::ScopedOverride desktop;
    // Zero is what JUCE reports for a dismissed menu; 1 and 4 lie on either side of the two ids in
    // use, 2 and 3.
    for (const int result : { 0, 1, 4, -1 })
        footer.onMenuResult (result);
    EXPECT_TRUE (desktop.getOpenedUrls().empty());
    EXPECT_TRUE (desktop.getRevealedFiles().empty());
}

// Puts a real footer window on the desktop, since the menu tests need a screen position to open
// at.
class StatusFooterOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp here, but GoogleTest still runs TearDown, which therefore has to
        // cope with all three pointers being null.
        if (! haveDisplay())
            GTEST_SKIP() << "no X display";
        lookAndFeel = velkhorn::ui::sharedLookAndFeel();
        processor = processorMadeAs (juce::AudioProcessor::wrapperType_Standalone);
        footer = std::make_unique<StatusFooter> (*processor);
        // Screen coordinates, because the footer is its own window. The 300 by 56 size is what the
        // mouse positions and paint checks below are reckoned from.
        footer->setBounds (400, 300, 300, 56);
        footer->addToDesktop (0);
        footer->setVisible (true);
        runMessageLoopFor (50);
    }

    void TearDown() override
    {
        // Menus close through the message loop, so it is run before the footer they belong to is
        // destroyed.
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopFor (50);
        // Released in reverse order of creation: the footer goes before the processor it was built
        // on, and the look-and-feel last.
        footer.reset();
        processor.reset();
        lookAndFeel.reset();
    }

    std::shared_ptr<velkhorn::ui::VelkhornLookAndFeel> lookAndFeel;
    std::unique_ptr<BareProcessor> processor;
    std::unique_ptr<StatusFooter> footer;
};

TEST_F (StatusFooterOnScreen, AnyButtonAnywhereOpensTheMenuAtTheFooter)
{
    EXPECT_EQ (footer->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    DesktopLauncher::ScopedOverride desktop;

    const juce::ModifierKeys buttons[] { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier };
    for (const auto button : buttons)
    {
        // One point is near the right edge at mid height, the other in the top left corner, far
        // from the label; with two buttons that makes four openings.
        const juce::Point<float> where[] { { 290.0f, 28.0f }, { 5.0f, 5.0f } };
        for (const auto position : where)
        {
            footer->mouseDown (mouseEventAt (*footer, position, button));
            auto* menu = desktopComponentNamed ("menu");
            ASSERT_NE (menu, nullptr);
            // Placed at the footer, below it.
            EXPECT_GE (menu->getScreenY(), footer->getScreenBounds().getBottom() - 1);
            juce::PopupMenu::dismissAllActiveMenus();
            // Waits for the window to go, or the next pass would find this menu instead of its
            // own.
            ASSERT_TRUE (runMessageLoopUntil ([] { return desktopComponentNamed ("menu") == nullptr; }));
        }
    }
    // Dismissed menus opened nothing.
    runMessageLoopFor (50);
    EXPECT_TRUE (desktop.getOpenedUrls().empty());
    EXPECT_TRUE (desktop.getRevealedFiles().empty());
}

TEST_F (StatusFooterOnScreen, TheMenuGoesWithItsFooterAndAnswersNothing)
{
    DesktopLauncher::ScopedOverride desktop;
    footer->mouseDown (mouseEventAt (*footer, { 290.0f, 28.0f }));
    // Becomes null when the menu is deleted, which may happen as soon as the footer is destroyed;
    // a plain pointer would then dangle.
    juce::Component::SafePointer<juce::Component> menu (desktopComponentNamed ("menu"));
    ASSERT_NE (menu, nullptr);
    footer.reset();
    // The keyboard focus stays in this process, as when a host closes the editor under
    // an open menu: only its owner can take the menu down then.
    if (auto* peer = menu != nullptr ? menu->getPeer() : nullptr)
        peer->grabFocus();
    EXPECT_TRUE (runMessageLoopUntil ([] { return desktopComponentNamed ("menu") == nullptr; }));
    // Gives a late menu result time to arrive before the lists are checked.
    runMessageLoopFor (50);
    EXPECT_TRUE (desktop.getOpenedUrls().empty());
    EXPECT_TRUE (desktop.getRevealedFiles().empty());
}

TEST_F (StatusFooterOnScreen, DrawsTheVersionRightAlignedAndCentredInFaintText)
{
    EXPECT_EQ (StatusFooter::versionText(), "v1.1.1");
    // The footer is not opaque, so the snapshot has an alpha channel that starts out clear.
    const auto image = footer->createComponentSnapshot (footer->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (saveScreenshot (image, "status-footer"));
    EXPECT_TRUE (saveScreenshot (image.rescaled (image.getWidth() * 4, image.getHeight() * 4,
                                                 juce::Graphics::lowResamplingQuality),
                                 "status-footer-x4"));

    // No background: only the glyphs carry any alpha.
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1, strongest = 0;
    // The box starts inside out, so the first inked pixel sets all four sides. Without any ink,
    // right stays at -1 and the assertion after the loop stops the test.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto alpha = image.getPixelAt (x, y).getAlpha(); alpha > 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
                strongest = juce::jmax (strongest, (int) alpha);
            }
    ASSERT_GE (right, 0);
    // In the 300 px image the ink must reach column 297 or beyond and start right of column 150;
    // its vertical middle must lie within 2 px of 28.
    EXPECT_GE (right, image.getWidth() - 3);
    EXPECT_GT (left, image.getWidth() / 2);
    EXPECT_NEAR ((top + bottom) / 2.0, image.getHeight() / 2.0, 2.0);
    // Smoothed glyph edges are weaker than the text colour, so only the strongest pixel is
    // compared with the colour's own alpha.
    EXPECT_NEAR (strongest, Palette::textFaint.getAlpha(), 3);
}
} // namespace
