#pragma once

#include "standalone/QuitSignalWatcher.h"
#include "standalone/StandaloneWindow.h"
#include "standalone/WindowSystemEvents.h"
#include "ui/VelkhornLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velkhorn::standalone
{

/** The standalone program's application object. It holds the one look-and-feel for
    its whole life (JUCE's default from before the first window), the settings file
    that JUCE's standalone wrapper keeps the processor's state, the device setup and
    the window position in, and the main window, which owns the plug-in holder.

    Every quit, from the window's close button, its menu, a system request or SIGINT
    and SIGTERM, stores the processor's state before anything is torn down. Without a
    display nothing is created and the program waits to be asked to quit. Message
    thread only. */
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    /** The settings file's options: "Velkhorn.settings" in a "Velkhorn" folder of the
        user's application-data folder (on Linux $XDG_CONFIG_HOME where it is set, else
        ~/.config). Read when the application is made. */
    static juce::PropertiesFile::Options settingsOptions();

    /** Asks the running application, if there is one, to quit again. */
    static void retryQuit();

    juce::ApplicationProperties& getAppProperties() noexcept { return appProperties; }
    StandaloneWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    /** How long a quit waits for cancelled dialogs to close before it tries again. */
    static constexpr int quitRetryMs = 100;

private:
    PluginHolderOptions createPluginHolder();

    std::shared_ptr<velkhorn::ui::VelkhornLookAndFeel> lookAndFeel;
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> mainWindow;
    // While the window is open: no event of the window system's is left waiting in Xlib's queue.
    std::unique_ptr<WindowSystemEventsWatcher> windowSystemEvents;
    QuitSignalWatcher quitSignals;

    JUCE_DECLARE_NON_COPYABLE (StandaloneApp)
};

} // namespace velkhorn::standalone
