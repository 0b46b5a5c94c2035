#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace velkhorn::standalone
{

/** The three-dot button at the left end of the main window's title bar. It opens the
    window's menu as soon as the mouse is pressed; it has no text and no tooltip. */
class MenuButton : public juce::Button
{
public:
    MenuButton();
    ~MenuButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE (MenuButton)
};

/** How the main window's plug-in holder is made: the settings it keeps the processor's
    state, the device setup and the window position in (not owned), and the holder's
    device options. JUCE's window builds its holder itself from these, before it makes
    its content, and owns it. */
struct PluginHolderOptions
{
    juce::PropertySet* settings = nullptr;
    juce::String preferredDefaultDeviceName;
    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup = nullptr;
    juce::Array<juce::StandalonePluginHolder::PluginInOuts> channels;
    bool autoOpenMidiDevices = false;
};

/** The most output channels the Audio/MIDI settings offer for a processor: the size of
    its main output bus's default layout, at least 1; 2 when there is no processor or it
    has no output bus. */
int settingsOutputChannels (const juce::AudioProcessor* processor);

/** The standalone program's main window: JUCE's standalone window with a 30 px title bar
    drawn by the look-and-feel, only the minimise and close buttons on the right, JUCE's
    "Options" button hidden and, in its place at the left, the menu button. The window
    owns the plug-in holder (the processor, the audio devices and the player) and shows
    the editor as its content; its close button saves the plug-in state and quits.
    Message thread only. */
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::Colour backgroundColour, const PluginHolderOptions& holderOptions);
    ~StandaloneWindow() override;

    void resized() override;

    /** The menu button's click: shows the menu. */
    void onMenuButtonClick();
    /** A choice of the window's menu: 1 opens the Audio/MIDI settings, 2 to 4 are JUCE's
        state actions (save to a file, load from a file, reset); 0 (dismissed) does nothing. */
    void onMenuResult (int result);

    /** The window's menu, in order: "Audio/MIDI Settings...", "Save current state...",
        "Load a saved state...", "Reset to default state", with separators between. */
    static juce::PopupMenu buildMenu();

    MenuButton& getMenuButton() noexcept { return menuButton; }

    static constexpr int titleBarHeight = 30;
    static constexpr int settingsWidth = 500;

private:
    void showMenu();
    void showAudioSettings();

    MenuButton menuButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};

} // namespace velkhorn::standalone
