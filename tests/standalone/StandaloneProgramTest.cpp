// The built standalone program run as a user runs it: a process of its own on the test
// display with a scratch home folder, its window placed, clicked and captured from
// outside through the X server, and ended by its close button, its menu or a signal.
#include "AppProcess.h"
#include "processor/PluginProcessor.h"
#include "support/CaseName.h"
#include "support/GuiTestSupport.h"
#include "support/TemporaryHome.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <csignal>

// Last: Xlib's macros would clash with JUCE's names.
#include "X11Desktop.h"

namespace
{
using namespace velkhorn::test;
namespace Palette = velkhorn::ui::Palette;

// Start-up opens the audio devices (probing JACK, which is absent here) and scans the
// presets; under a loaded test machine that takes seconds.
constexpr int startTimeoutMs = 30000;
constexpr int quitTimeoutMs = 20000;

// The main window's frame: a 4 px resizable border and the 30 px title bar.
constexpr int border = 4;
constexpr int titleBar = 30;

juce::File programFile()
{
    return juce::File (VELKHORN_STANDALONE_BINARY);
}

/** What the program left in its settings file. */
struct SavedSettings
{
    bool exists = false;
    std::unique_ptr<juce::XmlElement> state;
    int windowX = -1;
    int windowY = -1;
};

SavedSettings readSettings (const juce::File& file)
{
    SavedSettings saved;
    saved.exists = file.existsAsFile();
    if (! saved.exists)
        return saved;

    juce::PropertiesFile settings (file, juce::PropertiesFile::Options());
    saved.windowX = settings.getIntValue ("windowX", -1);
    saved.windowY = settings.getIntValue ("windowY", -1);
    juce::MemoryBlock blob;
    if (blob.fromBase64Encoding (settings.getValue ("filterState")) && blob.getSize() > 0)
        saved.state = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    return saved;
}

/** A parameter's plain value in a saved state tree; NaN when it is not there. */
double savedParameter (const juce::XmlElement& state, const juce::String& id)
{
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->getDoubleAttribute ("value");
    return std::numeric_limits<double>::quiet_NaN();
}

/** Writes a settings file whose saved state has one parameter changed from its default. */
void seedSettings (const juce::File& file, const juce::String& parameterId, float plainValue)
{
    PluginProcessor processor;
    auto* parameter = processor.getParameterTree().getParameter (parameterId);
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    juce::PropertiesFile settings (file, juce::PropertiesFile::Options());
    settings.setValue ("filterState", blob.toBase64Encoding());
    ASSERT_TRUE (settings.save());
}

/** The home folder, config folder and display the program gets. */
class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE (desktop.isOpen());
        ASSERT_TRUE (programFile().existsAsFile()) << programFile().getFullPathName();
        // Keep the pointer away from the windows the tests look at.
        desktop.movePointer ({ 2, 2 });
    }

    /** The program's configuration folder: $XDG_CONFIG_HOME (away from ~/.config, so the
        two cannot be mixed up) or, without it, ~/.config. */
    juce::File configHome (bool configHomeSet = true) const
    {
        return home.getFolder().getChildFile (configHomeSet ? "xdg-config" : ".config");
    }

    juce::File settingsFile (bool configHomeSet = true) const
    {
        return configHome (configHomeSet).getChildFile ("Velkhorn").getChildFile ("Velkhorn.settings");
    }

    AppProcess::Environment environment (bool configHomeSet = true) const
    {
        AppProcess::Environment changes;
        changes["HOME"] = home.getFolder().getFullPathName().toStdString();
        if (configHomeSet)
            changes["XDG_CONFIG_HOME"] = configHome().getFullPathName().toStdString();
        else
            changes["XDG_CONFIG_HOME"] = std::nullopt;
        return changes;
    }

    std::unique_ptr<AppProcess> start (const AppProcess::Environment& changes)
    {
        const auto log = home.getFolder().getNonexistentChildFile ("program", ".log", false);
        auto process = std::make_unique<AppProcess> (programFile(), changes, log);
        EXPECT_TRUE (process->started());
        return process;
    }

    std::optional<X11Window> mainWindowOf (AppProcess& process) const
    {
        return desktop.waitForWindowNamed (process.getPid(), "Velkhorn", startTimeoutMs);
    }

    /** Waits until the window holds the editor at its aspect (so the program has taken
        in any outside resize) and keeps its place for a moment; returns that place. */
    std::optional<juce::Rectangle<int>> settledBounds (::Window window) const
    {
        const auto framesTheEditor = [] (juce::Rectangle<int> b)
        {
            const auto contentWidth = b.getWidth() - 2 * border;
            const auto contentHeight = b.getHeight() - 2 * border - titleBar;
            return std::abs (juce::roundToInt (contentWidth / (1711.0 / 1077.0)) - contentHeight) <= 1;
        };

        auto last = desktop.boundsOf (window);
        for (int i = 0; i < 100 && last.has_value(); ++i)
        {
            juce::Thread::sleep (150);
            const auto now = desktop.boundsOf (window);
            if (now == last && framesTheEditor (*now))
                return now;
            last = now;
        }
        return last;
    }

    static void expectCleanExit (AppProcess& process)
    {
        const auto end = process.waitForEnd (quitTimeoutMs);
        ASSERT_TRUE (end.has_value()) << "the program did not end\n" << process.output();
        EXPECT_TRUE (end->exited && end->exitCode == 0) << *end << "\n" << process.output();
    }

    TemporaryHome home;
    X11Desktop desktop;
};

//==============================================================================
enum class QuitBy { closeButton, terminateSignal, interruptSignal, terminateSignalWhileHeldUp };

struct QuitCase
{
    const char* name;
    QuitBy quitBy;
    /** Whether XDG_CONFIG_HOME is set; without it the settings go to ~/.config. */
    bool configHomeSet;
};

class QuitKeepsTheSound : public ProgramTest, public ::testing::WithParamInterface<QuitCase>
{
protected:
    void quit (AppProcess& process, const X11Window& window)
    {
        switch (GetParam().quitBy)
        {
            case QuitBy::closeButton:
            {
                // The close button's circle is centred 18 px from the title bar's right end.
                // The window is raised first, since other tests' windows share the screen; and
                // clicked again should a click have reached another window meanwhile.
                for (int tries = 0; tries < 3 && process.isRunning(); ++tries)
                {
                    const auto bounds = desktop.boundsOf (window.id);
                    if (! bounds.has_value())
                        break;
                    desktop.raise (window.id);
                    desktop.click ({ bounds->getRight() - border - 18, bounds->getY() + border + titleBar / 2 });
                    if (process.waitForEnd (5000).has_value())
                        break;
                }
                break;
            }
            case QuitBy::terminateSignal: process.sendSignal (SIGTERM); break;
            case QuitBy::terminateSignalWhileHeldUp:
                // The program was stopped before the move, so the window system's news of it
                // and the signal reach it at once when it goes on.
                process.sendSignal (SIGTERM);
                process.sendSignal (SIGCONT);
                break;
            case QuitBy::interruptSignal: process.sendSignal (SIGINT); break;
        }
    }
};

TEST_P (QuitKeepsTheSound, StateScaleAndWindowPositionComeBackOnTheNextStart)
{
    const auto configHomeSet = GetParam().configHomeSet;
    const auto settings = settingsFile (configHomeSet);
    seedSettings (settings, "cutoffSemis", 37.5f);

    juce::Rectangle<int> placed;
    {
        auto program = start (environment (configHomeSet));
        const auto window = mainWindowOf (*program);
        ASSERT_TRUE (window.has_value()) << program->output();

        // The restored state opens the editor at scale 1, framed by the border and title bar.
        const auto opened = settledBounds (window->id);
        ASSERT_TRUE (opened.has_value());
        EXPECT_EQ (opened->getWidth(), 1711 + 2 * border);
        EXPECT_EQ (opened->getHeight(), 1077 + 2 * border + titleBar);

        // Moved and made smaller from outside, as a window manager would: the editor
        // follows at its aspect, which changes its scale in the processor's state.
        const bool heldUp = GetParam().quitBy == QuitBy::terminateSignalWhileHeldUp;
        if (heldUp)
            program->sendSignal (SIGSTOP);
        desktop.moveAndResize (window->id, { 200, 150, 1300 + 2 * border, 900 });
        if (heldUp)
        {
            // Stopped, the program cannot answer yet; once it goes on it frames the editor at
            // the height it was given, as a running program does at once.
            const int contentHeight = 900 - 2 * border - titleBar;
            placed = { 200, 150, juce::roundToInt (contentHeight * 1711.0 / 1077.0) + 2 * border, 900 };
        }
        else
        {
            const auto settled = settledBounds (window->id);
            ASSERT_TRUE (settled.has_value());
            placed = *settled;
        }
        ASSERT_NE (placed.getWidth(), opened->getWidth());
        EXPECT_EQ (placed.getPosition(), juce::Point<int> (200, 150));

        quit (*program, *window);
        expectCleanExit (*program);
    }

    const auto contentWidth = placed.getWidth() - 2 * border;
    {
        const auto saved = readSettings (settings);
        ASSERT_TRUE (saved.exists) << settings.getFullPathName();
        ASSERT_NE (saved.state, nullptr);
        EXPECT_DOUBLE_EQ (savedParameter (*saved.state, "cutoffSemis"), 37.5);
        EXPECT_NEAR (saved.state->getDoubleAttribute ("editorScale"), contentWidth / 1711.0, 1e-6);
        EXPECT_EQ (saved.windowX, 200);
        EXPECT_EQ (saved.windowY, 150);
    }

    // The next start opens where the window was, at the size it had, and keeps the state.
    {
        auto program = start (environment (configHomeSet));
        const auto window = mainWindowOf (*program);
        ASSERT_TRUE (window.has_value()) << program->output();
        EXPECT_EQ (settledBounds (window->id), std::optional<juce::Rectangle<int>> (placed));

        program->sendSignal (SIGTERM);
        expectCleanExit (*program);
    }

    const auto saved = readSettings (settings);
    ASSERT_NE (saved.state, nullptr);
    EXPECT_DOUBLE_EQ (savedParameter (*saved.state, "cutoffSemis"), 37.5);
    EXPECT_NEAR (saved.state->getDoubleAttribute ("editorScale"), contentWidth / 1711.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (StandaloneProgram, QuitKeepsTheSound,
                          ::testing::Values (QuitCase { "CloseButton", QuitBy::closeButton, true },
                                             QuitCase { "Sigterm", QuitBy::terminateSignal, true },
                                             QuitCase { "SigtermWhileHeldUp", QuitBy::terminateSignalWhileHeldUp, true },
                                             QuitCase { "SigintWithoutXdgConfigHome", QuitBy::interruptSignal, false }),
                          caseName);

//==============================================================================
TEST_F (ProgramTest, WindowMenuAndSettingsDialogAsShownAndAQuitClosesTheDialog)
{
    auto program = start (environment());
    const auto window = mainWindowOf (*program);
    ASSERT_TRUE (window.has_value()) << program->output();
    const auto bounds = settledBounds (window->id).value_or (window->bounds);

    // The running window as the X server shows it, above other tests' windows and once painted:
    // the border, the title bar and its bottom line, the three dots at the left.
    const auto framed = [] (const juce::Image& image)
    {
        return pixelIs (image, 0, 300, Palette::outline, 1) && pixelIs (image, 60, border + 10, Palette::headerBackground, 1)
               && pixelIs (image, 60, border + titleBar - 1, Palette::outline, 1)
               && ! pixelIs (image, border + 18, border + titleBar / 2, Palette::headerBackground, 8);
    };
    desktop.raise (window->id);
    const auto image = desktop.captureOnceShown (window->id, framed, 5000);
    ASSERT_TRUE (image.isValid());
    EXPECT_TRUE (saveScreenshot (image, "standalone-window"));
    EXPECT_TRUE (pixelIs (image, 0, 300, Palette::outline, 1));
    EXPECT_TRUE (pixelIs (image, 60, border + 10, Palette::headerBackground, 1));
    EXPECT_TRUE (pixelIs (image, 60, border + titleBar - 1, Palette::outline, 1));
    EXPECT_FALSE (pixelIs (image, border + 18, border + titleBar / 2, Palette::headerBackground, 8));

    // The menu opens below the menu button; its first item opens the settings dialog.
    desktop.click ({ bounds.getX() + border + 18, bounds.getY() + border + titleBar / 2 });
    const auto menu = desktop.waitForWindow (program->getPid(), [] (const X11Window& w) { return w.overrideRedirect; },
                                             5000);
    ASSERT_TRUE (menu.has_value());
    juce::Thread::sleep (200);
    EXPECT_TRUE (saveScreenshot (desktop.capture (menu->id), "standalone-menu"));
    EXPECT_GE (menu->bounds.getY(), bounds.getY() + border + titleBar - 1);
    EXPECT_LE (menu->bounds.getX(), bounds.getX() + border + 18);

    desktop.click ({ menu->bounds.getX() + menu->bounds.getWidth() / 2, menu->bounds.getY() + 6 + 12 });
    const auto dialog = desktop.waitForWindowNamed (program->getPid(), "Audio/MIDI Settings", 5000);
    ASSERT_TRUE (dialog.has_value()) << program->output();
    juce::Thread::sleep (300);
    EXPECT_TRUE (saveScreenshot (desktop.capture (dialog->id), "standalone-settings-dialog"));
    // 500 wide inside the 1 px border of a window that is not resizable.
    EXPECT_EQ (dialog->bounds.getWidth(), 500 + 2);

    // The quit cancels the dialog, saves and ends.
    settingsFile().deleteFile();
    program->sendSignal (SIGTERM);
    expectCleanExit (*program);
    const auto saved = readSettings (settingsFile());
    EXPECT_NE (saved.state, nullptr);
}

TEST_F (ProgramTest, TheEditorsCornerGripResizesTheWindow)
{
    auto program = start (environment());
    const auto window = mainWindowOf (*program);
    ASSERT_TRUE (window.has_value()) << program->output();
    const auto opened = settledBounds (window->id);
    ASSERT_TRUE (opened.has_value());

    // The grip is the editor's bottom-right 16 x 16, inside the window's border; 100 px
    // to the right makes the editor 1811 x 1140, and the window follows it.
    const juce::Point<int> grip { opened->getRight() - border - 8, opened->getBottom() - border - 8 };
    desktop.drag (grip, grip + juce::Point<int> (100, 0));
    const auto resized = desktop.waitForWindow (program->getPid(), [&] (const X11Window& w)
                                                { return w.id == window->id && w.bounds.getWidth() != opened->getWidth(); },
                                                5000);
    ASSERT_TRUE (resized.has_value());
    const auto settled = settledBounds (window->id);
    ASSERT_TRUE (settled.has_value());
    EXPECT_EQ (settled->getWidth(), 1811 + 2 * border);
    EXPECT_EQ (settled->getHeight(), 1140 + 2 * border + titleBar);
    EXPECT_EQ (settled->getPosition(), opened->getPosition());

    program->sendSignal (SIGTERM);
    expectCleanExit (*program);
    const auto saved = readSettings (settingsFile());
    ASSERT_NE (saved.state, nullptr);
    EXPECT_NEAR (saved.state->getDoubleAttribute ("editorScale"), 1811.0 / 1711.0, 1e-6);
}

TEST_F (ProgramTest, TwoCopiesStartAndQuitCleanly)
{
    auto first = start (environment());
    auto second = start (environment());
    ASSERT_TRUE (mainWindowOf (*first).has_value()) << first->output();
    ASSERT_TRUE (mainWindowOf (*second).has_value()) << second->output();

    first->sendSignal (SIGTERM);
    second->sendSignal (SIGTERM);
    expectCleanExit (*first);
    expectCleanExit (*second);

    // Both wrote the one settings file; it is whole.
    const auto saved = readSettings (settingsFile());
    ASSERT_TRUE (saved.exists);
    ASSERT_NE (saved.state, nullptr);
    EXPECT_TRUE (saved.state->hasTagName ("VELKHORN"));
}

//==============================================================================
struct NoDisplayCase
{
    const char* name;
    /** A display the program cannot open; nullptr leaves DISPLAY unset. */
    const char* display;
    int quitSignal;
};

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase>
{
};

TEST_P (NoDisplay, SaysSoOpensNothingAndQuitsWithCodeZero)
{
    const auto& param = GetParam();
    // Without DISPLAY, X clients try display :0.
    if (param.display == nullptr && juce::File ("/tmp/.X11-unix/X0").exists())
        GTEST_SKIP() << "an X server runs on display :0";

    TemporaryHome home;
    AppProcess::Environment changes;
    changes["HOME"] = home.getFolder().getFullPathName().toStdString();
    changes["XDG_CONFIG_HOME"] = home.getFolder().getChildFile (".config").getFullPathName().toStdString();
    if (param.display != nullptr)
        changes["DISPLAY"] = param.display;
    else
        changes["DISPLAY"] = std::nullopt;

    AppProcess program (programFile(), changes, home.getFolder().getChildFile ("program.log"));
    ASSERT_TRUE (program.started());

    const auto said = [&] { return program.output().contains ("no display found"); };
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeoutMs;
    while (! said() && program.isRunning() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);

    EXPECT_TRUE (said()) << program.output();
    ASSERT_TRUE (program.isRunning()) << program.output();
    // One line for the person at the terminal.
    EXPECT_EQ (juce::StringArray::fromLines (program.output().trim()).size(), 1) << program.output();

    program.sendSignal (param.quitSignal);
    const auto end = program.waitForEnd (quitTimeoutMs);
    ASSERT_TRUE (end.has_value());
    EXPECT_TRUE (end->exited && end->exitCode == 0) << *end;
    // Nothing was made, so nothing was saved.
    EXPECT_FALSE (home.getFolder().getChildFile (".config/Velkhorn/Velkhorn.settings").exists());
}

INSTANTIATE_TEST_SUITE_P (StandaloneProgram, NoDisplay,
                          ::testing::Values (NoDisplayCase { "DisplayUnsetSigint", nullptr, SIGINT },
                                             NoDisplayCase { "DisplayUnreachableSigterm", ":7321", SIGTERM }),
                          caseName);
} // namespace
