#include "standalone/StandaloneWindow.h"

#include "ui/Palette.h"

namespace velkhorn::standalone
{
namespace Palette = velkhorn::ui::Palette;

//==============================================================================
MenuButton::MenuButton() : juce::Button ("menu")
{
    // A button takes its name as its text; this one shows only its dots.
    setButtonText ({});
    setTriggeredOnMouseDown (true);
}

MenuButton::~MenuButton() = default;

void MenuButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        g.setColour (Palette::controlBackground);
        g.fillRoundedRectangle ((w - 22.0f) / 2.0f, (h - 20.0f) / 2.0f, 22.0f, 20.0f, 2.0f);
    }

    g.setColour (shouldDrawButtonAsDown          ? Palette::orange
                 : shouldDrawButtonAsHighlighted ? Palette::textPrimary
                                                 : Palette::textMuted);

    constexpr float diameter = 2.5f;
    for (const float dx : { -4.5f, 0.0f, 4.5f })
        g.fillEllipse (w / 2.0f + dx - diameter / 2.0f, h / 2.0f - diameter / 2.0f, diameter, diameter);
}

//==============================================================================
int settingsOutputChannels (const juce::AudioProcessor* processor)
{
    if (processor != nullptr)
        if (const auto* bus = processor->getBus (false, 0))
            return juce::jmax (1, bus->getDefaultLayout().size());
    return 2;
}

//==============================================================================
StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour backgroundColour,
                                    const PluginHolderOptions& holderOptions)
    : juce::StandaloneFilterWindow (title, backgroundColour, holderOptions.settings, false,
                                    holderOptions.preferredDefaultDeviceName, holderOptions.preferredSetup,
                                    holderOptions.channels, holderOptions.autoOpenMidiDevices)
{
    // JUCE sized the window around the editor for its own title bar; the taller one
    // grows the window, not the editor.
    const auto* content = getContentComponent();
    const int contentWidth = content != nullptr ? content->getWidth() : 0;
    const int contentHeight = content != nullptr ? content->getHeight() : 0;

    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    setTitleBarHeight (titleBarHeight);

    if (contentWidth > 0 && contentHeight > 0)
        setContentComponentSize (contentWidth, contentHeight);

    // JUCE's "Options" button; the menu button takes its place.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::TextButton*> (child) != nullptr)
            child->setVisible (false);

    addAndMakeVisible (menuButton);
    menuButton.onClick = [this] { onMenuButtonClick(); };

    resized();
}

StandaloneWindow::~StandaloneWindow() = default;

void StandaloneWindow::resized()
{
    // The title bar and content, and the hidden "Options" button, as JUCE lays them out.
    juce::StandaloneFilterWindow::resized();

    // Mirrors the close button: a square of the bar's height whose centre lies 18 px in
    // from the border's left edge.
    const int t = getTitleBarHeight();
    const auto border = getBorderThickness();
    menuButton.setBounds (border.getLeft() + 12 - (t - 12) / 2, border.getTop(), t, t);
}

void StandaloneWindow::onMenuButtonClick()
{
    showMenu();
}

juce::PopupMenu StandaloneWindow::buildMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Audio/MIDI Settings...");
    menu.addSeparator();
    menu.addItem (2, "Save current state...");
    menu.addItem (3, "Load a saved state...");
    menu.addSeparator();
    menu.addItem (4, "Reset to default state");
    return menu;
}

void StandaloneWindow::showMenu()
{
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                               [window = juce::Component::SafePointer<StandaloneWindow> (this)] (int result)
                               {
                                   if (window != nullptr)
                                       window->onMenuResult (result);
                               });
}

void StandaloneWindow::onMenuResult (int result)
{
    if (result == 0)
        return;

    if (result == 1)
        showAudioSettings();
    else
        handleMenuResult (result);
}

void StandaloneWindow::showAudioSettings()
{
    // The body of the dialog: JUCE's device selector, output pairs only, with the MIDI
    // inputs and the advanced options in view. The dialog follows the selector's height.
    class Content : public juce::Component
    {
    public:
        Content (juce::AudioDeviceManager& deviceManager, int maximumOutputChannels)
            : selector (deviceManager, 0, 0, 0, maximumOutputChannels, true, false, true, false)
        {
            setOpaque (true);
            addAndMakeVisible (selector);
            setSize (settingsWidth, 450);
            setSize (settingsWidth, selector.getHeight());
        }

        ~Content() override = default;

        void paint (juce::Graphics& g) override { g.fillAll (Palette::windowBackground); }

        void resized() override
        {
            const juce::ScopedValueSetter<bool> layingOut (resizing, true);
            selector.setBounds (getLocalBounds());
        }

        void childBoundsChanged (juce::Component* child) override
        {
            if (child == &selector && ! resizing)
                setSize (getWidth(), selector.getHeight());
        }

    private:
        juce::AudioDeviceSelectorComponent selector;
        bool resizing = false;

        JUCE_DECLARE_NON_COPYABLE (Content)
    };

    // Without any sound card JUCE picks no device type, and the selector would show an
    // empty type box and nothing else; with the first type current it lists that type's
    // outputs and says that none is open.
    auto& devices = getDeviceManager();
    if (devices.getCurrentAudioDeviceType().isEmpty() && ! devices.getAvailableDeviceTypes().isEmpty())
        devices.setCurrentAudioDeviceType (devices.getAvailableDeviceTypes().getFirst()->getTypeName(), false);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new Content (devices, settingsOutputChannels (getAudioProcessor())));
    options.dialogTitle = "Audio/MIDI Settings";
    options.dialogBackgroundColour = Palette::windowBackground;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.componentToCentreAround = this;
    options.launchAsync();
}

} // namespace velkhorn::standalone
