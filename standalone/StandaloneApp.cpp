#include "standalone/StandaloneApp.h"

#include <cstdio>
#include <cstdlib>

#ifndef VELKHORN_VERSION_STRING
 #error "VELKHORN_VERSION_STRING must come from the build"
#endif

namespace velkhorn::standalone
{
namespace
{
const char* const productName = "Velkhorn";
} // namespace

StandaloneApp::StandaloneApp()
    : lookAndFeel (velkhorn::ui::sharedLookAndFeel()),
      quitSignals ([this] { systemRequestedQuit(); })
{
    appProperties.setStorageParameters (settingsOptions());
}

StandaloneApp::~StandaloneApp()
{
    mainWindow.reset();
}

const juce::String StandaloneApp::getApplicationName()
{
    return productName;
}

const juce::String StandaloneApp::getApplicationVersion()
{
    return VELKHORN_VERSION_STRING;
}

juce::PropertiesFile::Options StandaloneApp::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    // JUCE reads an empty folder name on Linux as "~/.Velkhorn"; the folder is named
    // here so that it lies in the application-data folder as on the other systems:
    // $XDG_CONFIG_HOME where it is set to an absolute path, else ~/.config.
    auto configFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    if (const char* configHome = std::getenv ("XDG_CONFIG_HOME");
        configHome != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (configHome)))
        configFolder = juce::File (juce::String::fromUTF8 (configHome));
    options.folderName = configFolder.getChildFile (productName).getFullPathName();
#else
    options.folderName = {};
#endif
    return options;
}

void StandaloneApp::initialise (const juce::String&)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        // A terminal (an ssh login, a headless box) is the only place to say why
        // nothing opens.
        std::fputs ("Velkhorn: no display found (is DISPLAY set?), so no window opens; press Ctrl+C to quit.\n",
                    stderr);
        std::fflush (stderr);
        return;
    }

    const auto holderOptions = createPluginHolder();
    const auto background = lookAndFeel->findColour (juce::ResizableWindow::backgroundColourId);
    mainWindow.reset (new StandaloneWindow (productName, background, holderOptions));
    mainWindow->setVisible (true);
    windowSystemEvents = std::make_unique<WindowSystemEventsWatcher>();
}

PluginHolderOptions StandaloneApp::createPluginHolder()
{
    PluginHolderOptions options;
    options.settings = appProperties.getUserSettings();
    options.autoOpenMidiDevices = false;
    return options;
}

void StandaloneApp::shutdown()
{
    windowSystemEvents.reset();
    mainWindow.reset();
    appProperties.saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // An open dialog, file chooser, alert or menu is cancelled first; the quit comes
    // once they are gone, so none is torn down half-closed.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (quitRetryMs, &StandaloneApp::retryQuit);
        return;
    }

    quit();
}

void StandaloneApp::retryQuit()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

} // namespace velkhorn::standalone

// The application factory that JUCE's standalone entry point calls.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new velkhorn::standalone::StandaloneApp();
}
