// The standalone program's application object in-process: its settings file, the
// look-and-feel it holds, the window it opens, and its quit, which stores the state
// first and waits for open dialogs to close. Each test runs in a process of its own
// (ctest), since a quit request stops the message loop for good.
#include "standalone/StandaloneApp.h"
#include "support/GuiTestSupport.h"
#include "support/TemporaryHome.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace
{
using namespace velkhorn::test;
using velkhorn::standalone::StandaloneApp;
namespace Palette = velkhorn::ui::Palette;

bool quitWasRequested()
{
    return juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

TEST (StandaloneAppSettings, FileLiesInAVelkhornFolderOfTheApplicationDataFolder)
{
    TemporaryHome home;
    const auto options = StandaloneApp::settingsOptions();
    EXPECT_EQ (options.applicationName, "Velkhorn");
    EXPECT_EQ (options.filenameSuffix, ".settings");

    struct Case
    {
        const char* configHome; // nullptr: unset
        const char* expected;   // below the home folder
    };
    const auto elsewhere = home.getFolder().getChildFile ("elsewhere").getFullPathName();
    const auto notYetMade = elsewhere + "/new";
    const Case cases[] {
        { elsewhere.toRawUTF8(), "elsewhere/Velkhorn/Velkhorn.settings" },
        // Not created yet: still the place.
        { notYetMade.toRawUTF8(), "elsewhere/new/Velkhorn/Velkhorn.settings" },
        { nullptr, ".config/Velkhorn/Velkhorn.settings" },
        { "", ".config/Velkhorn/Velkhorn.settings" },
        // Relative paths mean nothing to the base directory rules.
        { "relative/config", ".config/Velkhorn/Velkhorn.settings" },
    };
    for (const auto& c : cases)
    {
        if (c.configHome != nullptr)
            ::setenv ("XDG_CONFIG_HOME", c.configHome, 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");
        EXPECT_EQ (StandaloneApp::settingsOptions().getDefaultFile().getFullPathName(),
                   home.getFolder().getChildFile (c.expected).getFullPathName())
            << (c.configHome != nullptr ? c.configHome : "unset");
    }
}

class StandaloneAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no X display";
        app = std::make_unique<StandaloneApp>();
    }

    void TearDown() override
    {
        if (app != nullptr)
        {
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            runMessageLoopFor (50);
            app->shutdown();
            app.reset();
        }
    }

    juce::PropertiesFile& settings() { return *app->getAppProperties().getUserSettings(); }

    TemporaryHome home;
    std::unique_ptr<StandaloneApp> app;
};

TEST_F (StandaloneAppTest, HoldsTheLookAndFeelAsJucesDefaultBeforeAnyWindow)
{
    EXPECT_EQ (app->getApplicationName(), "Velkhorn");
    EXPECT_EQ (app->getApplicationVersion(), "1.1.1");
    EXPECT_TRUE (app->moreThanOneInstanceAllowed());
    EXPECT_EQ (app->getMainWindow(), nullptr);

    auto* defaultLookAndFeel = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ (defaultLookAndFeel, velkhorn::ui::sharedLookAndFeel().get());

    // Gone with the application when nothing else holds it.
    app.reset();
    EXPECT_EQ (dynamic_cast<velkhorn::ui::VelkhornLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (StandaloneAppTest, InitialiseOpensTheWindowOnTheSettingsAndShutdownSavesThem)
{
    app->initialise ({});
    auto* window = app->getMainWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "Velkhorn");
    EXPECT_EQ (window->getBackgroundColour(), Palette::windowBackground);
    EXPECT_EQ (window->pluginHolder->settings.get(), &settings());
    EXPECT_EQ (window->getAudioProcessor()->wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    const auto file = settings().getFile();
    EXPECT_EQ (file, home.getFolder().getChildFile (".config/Velkhorn/Velkhorn.settings"));
    app->shutdown();
    EXPECT_EQ (app->getMainWindow(), nullptr);

    // The window's position and the device setup, written to disk.
    ASSERT_TRUE (file.existsAsFile());
    juce::PropertiesFile saved (file, juce::PropertiesFile::Options());
    EXPECT_TRUE (saved.containsKey ("windowX"));
    EXPECT_TRUE (saved.containsKey ("windowY"));
    EXPECT_TRUE (saved.containsKey ("audioSetup"));
}

TEST_F (StandaloneAppTest, AQuitRequestStoresTheStateAndQuits)
{
    app->initialise ({});
    ASSERT_FALSE (settings().containsKey ("filterState"));
    app->systemRequestedQuit();
    EXPECT_TRUE (settings().containsKey ("filterState"));
    EXPECT_TRUE (quitWasRequested());
}

TEST_F (StandaloneAppTest, AQuitRequestClosesTheSettingsDialogAndQuitsOnTheRetry)
{
    app->initialise ({});
    app->getMainWindow()->onMenuResult (1);
    auto* dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (dynamic_cast<juce::DialogWindow*> (dialog), nullptr);
    juce::Component::SafePointer<juce::Component> openDialog (dialog);

    app->systemRequestedQuit();
    EXPECT_TRUE (settings().containsKey ("filterState"));
    EXPECT_FALSE (quitWasRequested());

    // The dialog goes at once; the quit waits for the retry.
    settings().removeValue ("filterState");
    runMessageLoopFor (30);
    EXPECT_EQ (openDialog.getComponent(), nullptr);
    EXPECT_FALSE (quitWasRequested());

    ASSERT_TRUE (runMessageLoopUntil (quitWasRequested));
    // The retry stored the state again.
    EXPECT_TRUE (settings().containsKey ("filterState"));
}

TEST_F (StandaloneAppTest, SigtermBecomesAQuitRequestOnTheMessageThread)
{
    app->initialise ({});
    ASSERT_EQ (std::raise (SIGTERM), 0);
    // The handler only flags the request: nothing has happened yet.
    EXPECT_FALSE (quitWasRequested());
    EXPECT_FALSE (settings().containsKey ("filterState"));

    ASSERT_TRUE (runMessageLoopUntil (quitWasRequested));
    EXPECT_TRUE (settings().containsKey ("filterState"));
}
} // namespace
