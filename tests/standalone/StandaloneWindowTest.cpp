// The standalone program's main window built in-process with its plug-in holder, as
// the application builds it: its title bar and menu button, the menu, the Audio/MIDI
// settings dialog and JUCE's state actions answered through JUCE's own file choosers.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "standalone/StandaloneWindow.h"
#include "support/BareProcessor.h"
#include "support/CaseName.h"
#include "support/ControlTestSupport.h"
#include "support/GuiTestSupport.h"
#include "support/TemporaryHome.h"
#include "ui/DesktopLauncher.h"
#include "ui/Palette.h"
#include "ui/StatusFooter.h"
#include "ui/VelkhornLookAndFeel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
using namespace velkhorn::test;
using velkhorn::standalone::PluginHolderOptions;
using velkhorn::standalone::StandaloneWindow;
namespace Palette = velkhorn::ui::Palette;

// Searches depth first and tests the root itself before its children, so the first match in child
// order wins. The pointer still belongs to the component tree and dangles once that tree is
// rebuilt.
template <typename ComponentType>
ComponentType* findChild (juce::Component& root, const std::function<bool (ComponentType&)>& matches = nullptr)
{
    // The null check comes before the call because calling an empty std::function throws; without
    // a predicate the first component of the type is enough.
    if (auto* typed = dynamic_cast<ComponentType*> (&root); typed != nullptr && (matches == nullptr || matches (*typed)))
        return typed;
    for (auto* child : root.getChildren())
        if (auto* found = findChild<ComponentType> (*child, matches))
            return found;
    return nullptr;
}

// Gathers the texts in tree order, hidden labels included, since visibility is not looked at.
juce::StringArray labelTexts (juce::Component& root)
{
    juce::StringArray texts;
    // A std::function rather than auto, because the lambda has to name itself to recurse. It
    // captures by reference and is used up before this function returns.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            texts.add (label->getText());
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (root);
    return texts;
}

// Index 0 is the frontmost modal component; the result is nullptr when none is open, which the
// tests use to check that a dialog has gone.
juce::Component* modalComponent()
{
    return juce::ModalComponentManager::getInstance()->getModalComponent (0);
}

// Builds a real window with its processor and editor over a settings file in a scratch home
// folder. Every test starts from that shown window and sends its actions through the menu button
// or straight to onMenuResult.
class StandaloneWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no X display";
        // Taken before the window is built and given back after it is destroyed, so the shared
        // look-and-feel exists for the whole of the window's life.
        lookAndFeel = velkhorn::ui::sharedLookAndFeel();
        settings = std::make_unique<juce::PropertiesFile> (home.getFolder().getChildFile ("Velkhorn.settings"),
                                                           juce::PropertiesFile::Options());
        PluginHolderOptions options;
        // A plain pointer: the fixture keeps ownership, so the settings have to outlive the window
        // and its holder.
        options.settings = settings.get();
        window = std::make_unique<StandaloneWindow> ("Velkhorn", Palette::windowBackground, options);
        window->setVisible (true);
        // Gives the messages posted while the window was being shown time to arrive before the
        // test body looks at it.
        runMessageLoopFor (100);
    }

    // Also runs after a skip in SetUp, when the three pointers are still null; resetting those
    // does nothing.
    void TearDown() override
    {
        // Closing menus and modal dialogs finishes through posted messages, so the loop runs for a
        // moment while the window and settings they may refer to still exist.
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        runMessageLoopFor (50);
        // The reverse of the order in SetUp: the window uses both the settings and the
        // look-and-feel, so it goes first.
        window.reset();
        settings.reset();
        lookAndFeel.reset();
    }

    // Looked up afresh on each call, because the reset action replaces the processor and a
    // reference kept across it would dangle.
    PluginProcessor& processor() const
    {
        auto* p = dynamic_cast<PluginProcessor*> (window->getAudioProcessor());
        EXPECT_NE (p, nullptr);
        return *p;
    }

    // Reads the parameter in its own units, not as the 0 to 1 value a host sees; the tree stores
    // it as an atomic, hence the load.
    float plainValue (const juce::String& id) const
    {
        return processor().getParameterTree().getRawParameterValue (id)->load();
    }

    // setValueNotifyingHost expects a normalised value, so the plain one is converted first. The
    // id has to exist, as the parameter pointer is used unchecked.
    void setPlainValue (const juce::String& id, float value) const
    {
        auto* parameter = processor().getParameterTree().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Declared first and so destroyed last: the scratch folder outlasts the settings file object
    // that lies in it.
    TemporaryHome home;
    std::shared_ptr<velkhorn::ui::VelkhornLookAndFeel> lookAndFeel;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<StandaloneWindow> window;
};

TEST_F (StandaloneWindowTest, TitleBarButtonsMenuButtonAndTheEditorAtItsSize)
{
    EXPECT_EQ (window->getTitleBarHeight(), 30);
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    ASSERT_NE (window->getCloseButton(), nullptr);
    ASSERT_NE (window->getMinimiseButton(), nullptr);
    EXPECT_EQ (window->getMaximiseButton(), nullptr);

    // JUCE's "Options" button never shows.
    for (auto* child : window->getChildren())
    {
        // Looks at direct children, picking the button out by type because the test has no
        // accessor for it.
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            EXPECT_FALSE (button->isVisible()) << button->getButtonText();
        }
    }

    // The menu button mirrors the close button: both centred 18 px in from the bar's ends.
    const auto border = window->getBorderThickness();
    const auto bar = window->getTitleBarArea();
    auto& menuButton = window->getMenuButton();
    EXPECT_EQ (menuButton.getName(), "menu");
    EXPECT_TRUE (menuButton.isVisible());
    // The button starts 12 - 9 = 3 px inside the left border and is 30 px wide, which puts its
    // centre at 3 + 15 = 18 px, the distance checked on both sides below.
    EXPECT_EQ (menuButton.getBounds(), juce::Rectangle<int> (border.getLeft() + 12 - 9, border.getTop(), 30, 30));
    EXPECT_EQ (menuButton.getBounds().getCentreX(), bar.getX() + 18);
    EXPECT_EQ (window->getCloseButton()->getBounds().getCentreX(), bar.getRight() - 18);
    EXPECT_TRUE (menuButton.getTooltip().isEmpty());
    EXPECT_TRUE (menuButton.getButtonText().isEmpty());

    // The editor keeps its stored size; the window is built around it.
    auto* editor = processor().getActiveEditor();
    ASSERT_NE (dynamic_cast<PluginEditor*> (editor), nullptr);
    EXPECT_EQ (editor->getWidth(), 1711);
    EXPECT_EQ (editor->getHeight(), 1077);
    EXPECT_EQ (window->getWidth(), 1711 + border.getLeftAndRight());
    // The title bar's 30 px lie inside the frame and come on top of the border: 1077 for the
    // editor, the two horizontal borders, then 30.
    EXPECT_EQ (window->getHeight(), 1077 + border.getTopAndBottom() + 30);

    // After a resize the menu button stays where it was against the left border.
    window->setSize (1300, 900);
    runMessageLoopFor (50);
    EXPECT_EQ (menuButton.getBounds(), juce::Rectangle<int> (border.getLeft() + 3, border.getTop(), 30, 30));
}

TEST_F (StandaloneWindowTest, HolderIsMadeAsTheApplicationAsksForIt)
{
    EXPECT_EQ (window->pluginHolder->settings.get(), settings.get());
    // The fixture fills in nothing but the settings pointer, so this value comes from the defaults
    // of PluginHolderOptions.
    EXPECT_FALSE (window->pluginHolder->autoOpenMidiDevices);
    auto& p = processor();
    EXPECT_EQ (p.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    // Only the main output plays in the standalone program.
    ASSERT_EQ (p.getBusCount (false), 3);
    // getBus returns null for an index past the last bus; the count asserted above keeps these
    // three calls valid.
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
    EXPECT_FALSE (p.getBus (false, 1)->isEnabled());
    EXPECT_FALSE (p.getBus (false, 2)->isEnabled());
}

TEST_F (StandaloneWindowTest, TheVersionLabelNamesTheStandaloneFormatAndShowsTheStoresFolder)
{
    auto* editor = processor().getActiveEditor();
    ASSERT_NE (editor, nullptr);
    auto* footer = findChild<velkhorn::ui::StatusFooter> (*editor);
    ASSERT_NE (footer, nullptr);

    // Has to be in place before the first menu result, since both requests are read back from its
    // lists.
    velkhorn::ui::DesktopLauncher::ScopedOverride desktop;
    footer->onMenuResult (velkhorn::ui::StatusFooter::checkForUpdates);
    ASSERT_EQ (desktop.getOpenedUrls().size(), 1u);
    // Compares the end of the address, parameters included, so the host in front is left open. The
    // version and the format name have to match exactly.
    EXPECT_TRUE (desktop.getOpenedUrls()[0].toString (true).endsWith ("/velkhorn/updates/#s=1&v=1.1.1&p=linux&f=standalone"))
        << desktop.getOpenedUrls()[0].toString (true);

    // The folder it shows is the one the preset store reads.
    footer->onMenuResult (velkhorn::ui::StatusFooter::showPresetsFolder);
    // Asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ (desktop.getRevealedFiles().size(), 1u);
    EXPECT_EQ (desktop.getRevealedFiles()[0], processor().getPresetStore().userFolder);
}

// One state of the button and the colours it should be painted in. The name also ends the
// screenshot's file name.
struct MenuButtonLook
{
    const char* name;
    juce::Button::ButtonState state;
    /** The rounded square behind the dots, when there is one. */
    std::optional<juce::Colour> background;
    juce::Colour dots;
};

// The window fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class MenuButtonPaint : public StandaloneWindowTest, public ::testing::WithParamInterface<MenuButtonLook>
{
};

TEST_P (MenuButtonPaint, DotsAndBackgroundFollowTheButtonState)
{
    const auto& look = GetParam();
    auto& button = window->getMenuButton();
    // Sets the state directly, so the picture does not depend on where the real pointer is.
    button.setState (look.state);
    // At scale 1 one image pixel is one component unit, which lets the checks below use layout
    // coordinates. Unpainted areas stay transparent.
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (saveScreenshot (image, juce::String ("menu-button-") + look.name));

    // Three dots 4.5 px apart on the vertical centre (x 10.5, 15 and 19.5). The outer
    // ones cover a whole pixel; the middle one is centred on a pixel corner, so its four
    // pixels are each mostly covered.
    for (const int x : { 10, 19 })
        EXPECT_TRUE (pixelIs (image, x, 15, look.dots, 2)) << "dot at x " << x;
    // The middle dot's centre at 15 lies on the line between pixels 14 and 15, so both are blended
    // at the dot's edge; the tolerance is 16 here against 2 for the outer dots.
    for (const int x : { 14, 15 })
        EXPECT_TRUE (pixelIs (image, x, 15, look.dots, 16)) << "middle dot at x " << x;
    // Between the dots, and inside the 22 x 20 square (4..26, 5..25).
    if (look.background.has_value())
    {
        // Pixel 12 lies in the gap between the dots centred at 10.5 and 15.
        EXPECT_TRUE (pixelIs (image, 12, 15, *look.background, 1));
        // One pixel in from the left edge at 4 but three down from the top at 5, which keeps the
        // sample clear of the rounded corner.
        EXPECT_TRUE (pixelIs (image, 5, 8, *look.background, 1));
    }
    else
    {
        // Without a background the gap between the dots must be fully transparent, not merely
        // close to the title bar's colour.
        EXPECT_EQ (image.getPixelAt (12, 15).getAlpha(), 0);
    }
    // Outside the square nothing is drawn.
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
}

INSTANTIATE_TEST_SUITE_P (
    StandaloneWindow, MenuButtonPaint,
    ::testing::Values (MenuButtonLook { "idle", juce::Button::buttonNormal, std::nullopt, Palette::textMuted },
                       MenuButtonLook { "hovered", juce::Button::buttonOver, Palette::controlBackground, Palette::textPrimary },
                       MenuButtonLook { "pressed", juce::Button::buttonDown, Palette::controlBackground, Palette::orange }),
    caseName);

TEST_F (StandaloneWindowTest, MenuHoldsTheFourActionsInOrder)
{
    struct Expected
    {
        // The same numbers the other tests pass to onMenuResult, so renumbering an item has to be
        // matched there. In a menu result, 0 means that nothing was chosen.
        int id;
        const char* text;
    };
    // 0 marks a separator.
    const Expected expected[] { { 1, "Audio/MIDI Settings..." }, { 0, "" }, { 2, "Save current state..." },
                                { 3, "Load a saved state..." }, { 0, "" }, { 4, "Reset to default state" } };

    const auto menu = StandaloneWindow::buildMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    for (const auto& item : expected)
    {
        // The iterator starts before the first item, so next() has to succeed before getItem() may
        // be read.
        ASSERT_TRUE (items.next());
        const auto& actual = items.getItem();
        if (item.id == 0)
        {
            EXPECT_TRUE (actual.isSeparator);
            continue;
        }
        EXPECT_EQ (actual.itemID, item.id);
        EXPECT_EQ (actual.text, item.text);
        EXPECT_TRUE (actual.isEnabled);
        EXPECT_FALSE (actual.isTicked);
    }
    // After the six expected entries, four actions and two separators, nothing may follow.
    EXPECT_FALSE (items.next());
}

TEST_F (StandaloneWindowTest, PressingTheMenuButtonOpensTheMenuBelowIt)
{
    auto& button = window->getMenuButton();
    MouseDriver mouse (*window);
    mouse.press (button, button.getLocalBounds().getCentre().toFloat());

    // Open while the mouse is still down.
    auto* menu = desktopComponentNamed ("menu");
    ASSERT_NE (menu, nullptr);
    const auto buttonArea = button.getScreenBounds();
    // Allows the menu to overlap the button by 1 px or sit up to 8 px lower: with the button's
    // bottom at 100, a top from 99 to 108 passes.
    EXPECT_GE (menu->getScreenY(), buttonArea.getBottom() - 1);
    EXPECT_LE (menu->getScreenY(), buttonArea.getBottom() + 8);
    EXPECT_NEAR (menu->getScreenX(), buttonArea.getX(), 8);

    mouse.release();
    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissal is asynchronous, so the menu's disappearance is waited for and not checked at
    // once.
    EXPECT_TRUE (runMessageLoopUntil ([] { return desktopComponentNamed ("menu") == nullptr; }));
}

TEST_F (StandaloneWindowTest, AudioMidiSettingsDialog)
{
    // Skips the menu and hands over the result of its first item; the dialog is expected to be
    // modal as soon as the call returns.
    window->onMenuResult (1);
    auto* dialog = dynamic_cast<juce::DialogWindow*> (modalComponent());
    ASSERT_NE (dialog, nullptr);
    runMessageLoopFor (200);

    EXPECT_EQ (dialog->getName(), "Audio/MIDI Settings");
    EXPECT_FALSE (dialog->isUsingNativeTitleBar());
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_EQ (dialog->getBackgroundColour(), Palette::windowBackground);

    // 500 wide, as tall as the selector; no input channels and no MIDI output.
    auto* content = dialog->getContentComponent();
    ASSERT_NE (content, nullptr);
    auto* selector = findChild<juce::AudioDeviceSelectorComponent> (*content);
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (content->getWidth(), 500);
    EXPECT_EQ (content->getHeight(), selector->getHeight());
    EXPECT_TRUE (content->isOpaque());

    // StringArray::contains compares whole strings, so "Input:" is not found inside a longer label
    // such as "Active input channels:".
    const auto labels = labelTexts (*selector);
    EXPECT_TRUE (labels.contains ("Active MIDI inputs:")) << labels.joinIntoString (" | ");
    EXPECT_TRUE (labels.contains ("Audio device type:"));
    EXPECT_FALSE (labels.contains ("Active input channels:"));
    EXPECT_FALSE (labels.contains ("Input:"));
    EXPECT_FALSE (labels.contains ("MIDI Output:"));

    // Without a sound card no device is open, and the selector says so.
    if (window->getDeviceManager().getCurrentAudioDevice() == nullptr)
    {
        // Searched by the text shown, because the selector holds several combo boxes.
        auto* none = findChild<juce::ComboBox> (*selector, [] (juce::ComboBox& box) { return box.getText() == "<< none >>"; });
        EXPECT_NE (none, nullptr);
    }

    // Centred on the main window.
    EXPECT_NEAR (dialog->getBounds().getCentreX(), window->getBounds().getCentreX(), 2);

    const auto image = snapshotOf (*dialog);
    EXPECT_TRUE (saveScreenshot (image, "settings-dialog"));
    // The look-and-feel's title bar, the title upper-cased in the middle.
    const auto bar = dialog->getTitleBarArea();
    // Sampled 10 px from the left end, away from the centred title.
    EXPECT_TRUE (pixelIs (image, bar.getX() + 10, bar.getCentreY(), Palette::headerBackground, 1));
    // One fixed pixel could fall between two letters, so 120 columns around the centre are scanned
    // until one differs clearly from the bar's colour.
    bool titleDrawn = false;
    for (int x = bar.getCentreX() - 60; x < bar.getCentreX() + 60 && ! titleDrawn; ++x)
        titleDrawn = ! pixelIs (image, x, bar.getCentreY(), Palette::headerBackground, 12);
    EXPECT_TRUE (titleDrawn);

    // The selector follows a change of its own height.
    selector->setSize (selector->getWidth(), selector->getHeight() + 40);
    // No message loop runs in between: the content has to take on the new height within the
    // setSize call itself.
    EXPECT_EQ (content->getHeight(), selector->getHeight());

    // Escape closes it.
    EXPECT_TRUE (static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The key press only starts the closing; the modal state ends once the message loop has run.
    EXPECT_TRUE (runMessageLoopUntil ([] { return modalComponent() == nullptr; }));
}

TEST_F (StandaloneWindowTest, ADismissedMenuOrAGoneWindowDoesNothing)
{
    window->onMenuResult (0);
    runMessageLoopFor (50);
    EXPECT_EQ (modalComponent(), nullptr);

    // The menu's answer arrives after its window went.
    {
        // The driver was made from *window, so this block ends its life before the window is
        // destroyed.
        MouseDriver mouse (*window);
        mouse.click (window->getMenuButton(), window->getMenuButton().getLocalBounds().getCentre().toFloat());
    }
    // Without an open menu here the rest would pass while proving nothing.
    ASSERT_NE (desktopComponentNamed ("menu"), nullptr);
    // Destroyed before the menu is dismissed, so the menu's callback runs in the loop below with
    // its window already gone.
    window.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopFor (100);
    EXPECT_EQ (modalComponent(), nullptr);
}

/** JUCE's own file chooser, shown while the test runs: answered by name. */
void answerFileChooser (const juce::File& file, const juce::String& actionButton)
{
    // An ASSERT leaves this helper but not the calling test, which carries on and then fails at
    // its own wait.
    auto* box = dynamic_cast<juce::FileChooserDialogBox*> (modalComponent());
    ASSERT_NE (box, nullptr) << "no JUCE file chooser is open";
    auto* browser = findChild<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    // The full path makes the choice independent of the folder the chooser happens to show.
    browser->setFileName (file.getFullPathName());
    auto* button = findChild<juce::TextButton> (*box, [&] (juce::TextButton& b) { return b.getButtonText() == actionButton; });
    ASSERT_NE (button, nullptr);
    // Button ignores a triggered click while disabled, so this failure is reported here and not as
    // a timeout later.
    ASSERT_TRUE (button->isEnabled());
    // The click is posted as a message: nothing is saved or loaded until the caller runs the
    // message loop.
    button->triggerClick();
}

TEST_F (StandaloneWindowTest, SaveResetAndLoadTheStateThroughTheMenu)
{
    // No desktop dialog helper on the path: JUCE shows its own chooser.
    const auto emptyPath = home.getFolder().getChildFile ("no-dialog-helpers");
    ASSERT_TRUE (emptyPath.createDirectory());
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    const std::string previousPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    ::setenv ("PATH", emptyPath.getFullPathName().toRawUTF8(), 1);
    // JUCE looks for the dialog helpers once per process and keeps the answer, so asking while the
    // path is empty settles it and the real path can be restored before a chooser opens.
    ASSERT_FALSE (juce::FileChooser::isPlatformDialogAvailable());
    ::setenv ("PATH", previousPath.c_str(), 1);

    // Differs from the default of 24, so both the reset and the later load show up in the value.
    setPlainValue ("cutoffSemis", 37.5f);
    const auto stateFile = home.getFolder().getChildFile ("bright.state");

    window->onMenuResult (2);
    answerFileChooser (stateFile, "Save");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return stateFile.existsAsFile(); }));
    // Taken after the save, with no parameter changed since, so it has to equal the file byte for
    // byte.
    juce::MemoryBlock expected;
    processor().getStateInformation (expected);
    juce::MemoryBlock written;
    ASSERT_TRUE (stateFile.loadFileAsData (written));
    EXPECT_EQ (written, expected);
    EXPECT_EQ (settings->getValue ("lastStateFile"), stateFile.getFullPathName());

    // Reset: a fresh processor and editor at the defaults; the stored state is gone.
    window->pluginHolder->savePluginState();
    // Makes sure there is a stored state to lose; otherwise its absence after the reset would mean
    // nothing.
    ASSERT_TRUE (settings->containsKey ("filterState"));
    window->onMenuResult (4);
    // Read with no loop run in between, so the reset has to be complete when onMenuResult returns.
    EXPECT_FLOAT_EQ (plainValue ("cutoffSemis"), 24.0f);
    EXPECT_FALSE (settings->containsKey ("filterState"));
    EXPECT_NE (dynamic_cast<PluginEditor*> (processor().getActiveEditor()), nullptr);
    EXPECT_TRUE (window->getMenuButton().isVisible());

    window->onMenuResult (3);
    answerFileChooser (stateFile, "Open");
    // The file is read when the posted click is handled, hence the wait. The exact comparison
    // relies on 37.5 coming back unchanged through the saved state.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return plainValue ("cutoffSemis") == 37.5f; }));
    EXPECT_EQ (modalComponent(), nullptr);
}

//==============================================================================
TEST (StandaloneSettings, OutputChannelsOfferedFollowTheMainOutputBus)
{
    using Buses = BareProcessor::Buses;
    struct Case
    {
        const char* name;
        // Empty stands for no processor at all, which is not the same as a processor without
        // buses.
        std::optional<Buses> buses;
        int expected;
    };
    // With no processor or no output bus the answer falls back to 2. Once a bus exists its channel
    // count decides, but at least 1: a disabled layout has 0 channels and gives 1, while 5.1 gives
    // 6.
    const Case cases[] {
        { "no processor", std::nullopt, 2 },
        { "no output bus", Buses().withInput ("In", juce::AudioChannelSet::stereo()), 2 },
        { "mono", Buses().withOutput ("Out", juce::AudioChannelSet::mono()), 1 },
        { "empty layout", Buses().withOutput ("Out", juce::AudioChannelSet::disabled()), 1 },
        { "stereo", Buses().withOutput ("Out", juce::AudioChannelSet::stereo()), 2 },
        { "5.1", Buses().withOutput ("Out", juce::AudioChannelSet::create5point1()), 6 },
    };
    for (const auto& c : cases)
    {
        // Stays null when the case has no buses, so that null pointer is what the function under
        // test receives.
        std::unique_ptr<BareProcessor> processor;
        if (c.buses.has_value())
            processor = std::make_unique<BareProcessor> (*c.buses);
        EXPECT_EQ (velkhorn::standalone::settingsOutputChannels (processor.get()), c.expected) << c.name;
    }
}
} // namespace
