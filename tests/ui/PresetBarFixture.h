// The preset bar as a musician meets it: the real editor of a real processor in a window
// on the test display, a data folder of its own below a temporary home, and helpers that
// drive JUCE's own menus, alert windows and file choosers as a person would: find the
// window, read it, press one of its buttons. Folder reveals go to the desktop seam.
#pragma once

#include "editor/PluginEditor.h"
#include "parameters/FactoryPresets.h"
#include "parameters/PresetFile.h"
#include "parameters/PresetPaths.h"
#include "processor/PluginProcessor.h"
#include "support/CaseName.h"
#include "support/GuiTestSupport.h"
#include "support/Parameters.h"
#include "support/TemporaryHome.h"
#include "ui/DesktopLauncher.h"
#include "ui/PresetNavigator.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <set>

namespace velkhorn::test
{
namespace params = velkhorn::parameters;

/** The text of a preset file with one value set, as another program might have written it. */
inline juce::String presetFileText (const juce::String& name, float knock)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VELKHORN_PRESET name=\"" + name
           + "\" schema=\"2\" version=\"1.1.1\"><VELKHORN><PARAM id=\"knock\" value=\"" + juce::String (knock, 1)
           + "\"/></VELKHORN></VELKHORN_PRESET>\r\n";
}

/** The bytes of every file below a folder, by path. */
inline std::map<juce::String, juce::MemoryBlock> filesBelow (const juce::File& root)
{
    std::map<juce::String, juce::MemoryBlock> contents;
    for (const auto& file : root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        contents[file.getFullPathName()] = bytes;
    }
    return contents;
}

/** Counts the processor's notices to its host that the program changed. */
class ProgramChangeCounter final : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChanges;
    }

    int programChanges = 0;
};

/** What an alert window shows. */
struct AlertText
{
    juce::String title;
    juce::String message;
    juce::StringArray buttons;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
};

class PresetBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no X display";
        openEditor();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        releaseMouse();
        closeEverything();
        closeEditor();
        other.reset();
        processor.reset();
        runMessageLoopFor (20);
    }

public:
    // ---- The editor and its bar ------------------------------------------------------------

    void openEditor()
    {
        editor.reset (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        navigator = findNavigator (*editor);
        ASSERT_NE (navigator, nullptr);
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        navigator = nullptr;
        editor->removeFromDesktop();
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    static ui::PresetNavigator* findNavigator (juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* found = dynamic_cast<ui::PresetNavigator*> (child))
                return found;
            if (auto* found = findNavigator (*child))
                return found;
        }
        return nullptr;
    }

    params::PresetStore& store() { return processor->getPresetStore(); }

    /** A mouse press at a point of the bar (its own coordinates), through the window as
        the desktop delivers it. The release waits for releaseMouse: an open menu listens
        to every mouse event, and dismisses itself on a release while another program on
        the display holds the keyboard focus, as other test processes may at any time. */
    void pressAt (juce::Point<float> local, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        releaseMouse();
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        pressedAt = peer->globalToLocal (navigator->localPointToGlobal (local));
        mouseHeld = true;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pressedAt, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    void releaseMouse()
    {
        if (! mouseHeld || editor == nullptr || editor->getPeer() == nullptr)
            return;
        mouseHeld = false;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pressedAt, juce::ModifierKeys(),
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    void clickAt (juce::Point<float> local, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        pressAt (local, buttons);
        if (newestMenuWindow() == nullptr)
            releaseMouse();
    }

    void clickPrevious() { clickAt ({ 17.0f, 17.0f }); }
    void clickNext() { clickAt ({ 350.0f, 17.0f }); }

    /** Clicks the name and returns the menu it opens. A menu hears the very press that
        opened it and closes again at once when the program does not hold the keyboard
        focus, which another test process on the display may have taken; the click is
        then repeated with the focus taken back. */
    juce::Component* openMenuByClick()
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            pressAt ({ 180.0f, 17.0f });
            if (auto* menu = newestMenuWindow())
                return menu;
            releaseMouse();
            juce::PopupMenu::dismissAllActiveMenus();
            editor->toFront (true);
            runMessageLoopUntil ([] { return juce::Process::isForegroundProcess(); }, 500);
        }
        ADD_FAILURE() << "the preset menu did not open";
        return nullptr;
    }

    /** The bar's text once its poll has run. */
    /** Whether the bar shows that text after one poll, or later, up to 2 s: a loaded test
        machine can hold a poll back. */
    ::testing::AssertionResult showsAfterPoll (const juce::String& expected)
    {
        runMessageLoopFor (ui::PresetNavigator::pollIntervalMs + 60);
        runMessageLoopUntil ([&] { return navigator->getShownText() == expected; }, 2000);
        const auto shown = navigator->getShownText();
        if (shown == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the bar shows \"" << shown << "\", not \"" << expected << "\"";
    }

    int currentIndex()
    {
        const juce::ScopedLock lock (processor->getPresetLock());
        return store().currentIndex;
    }

    juce::String currentDisplayName()
    {
        const juce::ScopedLock lock (processor->getPresetLock());
        return store().currentDisplayName();
    }

    int indexOfFile (const juce::File& file)
    {
        const juce::ScopedLock lock (processor->getPresetLock());
        store().rescan();
        return store().indexOfFile (file);
    }

    float plain (const char* id) { return velkhorn::test::plain (*processor, id); }
    void setPlain (const char* id, float value) { velkhorn::test::setPlain (*processor, id, value); }

    // ---- Files -----------------------------------------------------------------------------

    juce::File writePreset (const juce::String& path, const juce::String& name, float knock)
    {
        auto file = presets.getChildFile (path);
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithText (presetFileText (name, knock), false, false, nullptr));
        return file;
    }

    /** Makes a user preset file current through the store, as a load from the bar would. */
    void makeCurrent (const juce::File& file)
    {
        const juce::ScopedLock lock (processor->getPresetLock());
        ASSERT_TRUE (store().loadFile (file));
    }

    /** Another instance of the instrument, sharing the preset folder. */
    PluginProcessor& otherInstance()
    {
        if (other == nullptr)
            other = std::make_unique<PluginProcessor>();
        return *other;
    }

    /** Every file below the home folder but the named ones is as it was. */
    void expectUnchangedExcept (const std::map<juce::String, juce::MemoryBlock>& before,
                                std::initializer_list<juce::File> changed = {})
    {
        std::set<juce::String> allowed;
        for (const auto& file : changed)
            allowed.insert (file.getFullPathName());

        const auto after = filesBelow (home.getFolder());
        for (const auto& [path, bytes] : before)
        {
            if (allowed.count (path) != 0)
                continue;
            const auto found = after.find (path);
            if (found == after.end())
                ADD_FAILURE() << path << " is gone";
            else
                EXPECT_TRUE (found->second == bytes) << path << " was changed";
        }
        for (const auto& [path, bytes] : after)
            if (before.count (path) == 0 && allowed.count (path) == 0)
                ADD_FAILURE() << path << " appeared";
    }

    // ---- Menus -----------------------------------------------------------------------------

    /** The newest menu window on the desktop, or null; a menu that has already closed
        itself again counts only when asked for. */
    static juce::Component* newestMenuWindow (bool evenIfClosed = false)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* component = desktop.getComponent (i);
                component->getName() == "menu" && (evenIfClosed || component->isShowing()))
                return component;
        return nullptr;
    }

    /** The item of the menu window with that text, through its accessibility handler. */
    static juce::AccessibilityHandler* menuItem (juce::Component& window, const juce::String& text)
    {
        for (auto* child : window.getChildren())
            if (auto* handler = child->getAccessibilityHandler())
                if (handler->getTitle() == text)
                    return handler;
        return nullptr;
    }

    /** Opens the sub-menus along the path and presses its last item, as a person would. */
    ::testing::AssertionResult pressMenuItem (std::initializer_list<juce::String> path)
    {
        int depth = 0;
        for (const auto& text : path)
        {
            auto* window = newestMenuWindow();
            if (window == nullptr)
                return ::testing::AssertionFailure() << "no menu is open for " << text;
            auto* item = menuItem (*window, text);
            if (item == nullptr)
                return ::testing::AssertionFailure() << "the menu holds no item " << text;
            const bool last = ++depth == (int) path.size();
            if (! item->getActions().invoke (last ? juce::AccessibilityActionType::press
                                                  : juce::AccessibilityActionType::showMenu))
                return ::testing::AssertionFailure() << text << " cannot be pressed";
        }
        // Once the menus have closed, they hear no more.
        if (newestMenuWindow() == nullptr)
            releaseMouse();
        return ::testing::AssertionSuccess();
    }

    /** Opens the menu with a click and chooses one of its commands; returns once the
        menu's answer has been handled. */
    ::testing::AssertionResult choose (const juce::String& command)
    {
        if (openMenuByClick() == nullptr)
            return ::testing::AssertionFailure() << "no menu";
        auto pressed = pressMenuItem ({ command });
        if (! pressed)
            return pressed;
        // The menu's window goes once its answer has been handed over.
        if (! runMessageLoopUntil ([] { return newestMenuWindow (true) == nullptr; }))
            return ::testing::AssertionFailure() << "the menu stayed after " << command;
        return ::testing::AssertionSuccess();
    }

    // ---- Modal windows ---------------------------------------------------------------------

    template <typename Window>
    static Window* frontModal()
    {
        return dynamic_cast<Window*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    }

    /** The alert window in front, once one shows. */
    static juce::AlertWindow* waitForAlert()
    {
        runMessageLoopUntil ([] { return frontModal<juce::AlertWindow>() != nullptr; });
        return frontModal<juce::AlertWindow>();
    }

    static AlertText textOf (juce::AlertWindow& alert)
    {
        AlertText text;
        text.title = alert.getName();
        // The window describes itself as its title, a full stop and a blank, then its message.
        text.message = alert.getDescription().fromFirstOccurrenceOf (text.title + ". ", false, false);
        text.icon = alert.getAlertType();
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                text.buttons.add (button->getButtonText());
        return text;
    }

    /** The front alert's text, or an empty record when none shows. */
    static AlertText frontAlertText()
    {
        auto* alert = waitForAlert();
        return alert != nullptr ? textOf (*alert) : AlertText {};
    }

    /** Presses a button of the front modal window and waits until that window has gone. */
    static ::testing::AssertionResult pressButton (const juce::String& text)
    {
        juce::Component::SafePointer<juce::Component> window (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        if (window == nullptr)
            return ::testing::AssertionFailure() << "no window to press " << text << " in";
        auto* button = findButton (*window, text);
        if (button == nullptr)
            return ::testing::AssertionFailure() << window->getName() << " has no button " << text;
        button->triggerClick();
        if (! runMessageLoopUntil ([&] { return window == nullptr || ! window->isCurrentlyModal(); }))
            return ::testing::AssertionFailure() << window->getName() << " stayed open after " << text;
        runMessageLoopFor (10);
        return ::testing::AssertionSuccess();
    }

    static juce::Button* findButton (juce::Component& root, const juce::String& text)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                return button;
            if (auto* found = findButton (*child, text))
                return found;
        }
        return nullptr;
    }

    /** The file chooser in front, once one shows. */
    static juce::FileChooserDialogBox* waitForChooser()
    {
        runMessageLoopUntil ([] { return frontModal<juce::FileChooserDialogBox>() != nullptr; });
        return frontModal<juce::FileChooserDialogBox>();
    }

    static juce::FileBrowserComponent* browserOf (juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (child))
                return browser;
            if (auto* found = browserOf (*child))
                return found;
        }
        return nullptr;
    }

    /** Types a file into the front chooser and presses its button ("Open" or "Save"). */
    static ::testing::AssertionResult chooseInChooser (const juce::File& file, const juce::String& verb)
    {
        auto* box = waitForChooser();
        if (box == nullptr)
            return ::testing::AssertionFailure() << "no file chooser shows";
        auto* browser = browserOf (*box);
        if (browser == nullptr)
            return ::testing::AssertionFailure() << "the chooser has no browser";
        browser->setRoot (file.getParentDirectory());
        browser->setFileName (file.getFileName());
        return pressButton (verb);
    }

    /** Ends whatever menus and modal windows a failed test left open. */
    static void closeEverything()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        for (int guard = 0; guard < 20; ++guard)
        {
            auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
            if (modal == nullptr)
                break;
            modal->exitModalState (0);
            runMessageLoopFor (10);
        }
        runMessageLoopFor (20);
    }

    TemporaryHome home;
    juce::File presets = params::dataDirectory().getChildFile ("Presets");
    ui::DesktopLauncher::ScopedOverride desktop;
    std::unique_ptr<PluginProcessor> processor { std::make_unique<PluginProcessor>() };
    std::unique_ptr<PluginProcessor> other;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    ui::PresetNavigator* navigator = nullptr;
    juce::Point<float> pressedAt;
    bool mouseHeld = false;
};
} // namespace velkhorn::test
