// The editor in real windows on the X display (Xvfb under the test command): built by
// the processor in-process, and through the built plug-in as a VST3 host opens it, with
// the message loop run between steps as a host's UI thread runs it.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/GuiTestSupport.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace
{
using namespace velkhorn::test;

TEST (EditorWindow, OpensOnTheDesktopAtTheDesignSizeAndCloses)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display";

    TemporaryHome home;
    PluginProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<PluginEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getBounds().getWidth(), 1711);
    EXPECT_EQ (editor->getHeight(), 1077);
    EXPECT_TRUE (editor->isResizable());

    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    ASSERT_NE (editor->getPeer(), nullptr);
    runMessageLoopFor (100);

    // Painting into an image goes through the same code the window's repaint runs.
    auto snapshot = snapshotOf (*editor);
    EXPECT_EQ (snapshot.getWidth(), 1711);

    editor->removeFromDesktop();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

/** The built Velkhorn.vst3 loaded through JUCE's VST3 hosting. */
class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no X display";

        const auto bundle = juce::File (VELKHORN_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());
        ASSERT_EQ (types.size(), 1);
        description = *types[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> makeInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** The host's window around the plug-in's view, on the desktop as a host shows it. */
    static std::unique_ptr<juce::AudioProcessorEditor> openWindow (juce::AudioPluginInstance& instance)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (instance.createEditorIfNeeded());
        if (window == nullptr)
            return nullptr;
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
        runMessageLoopFor (150);
        return window;
    }

    static void closeWindow (std::unique_ptr<juce::AudioProcessorEditor>& window)
    {
        window.reset();
        runMessageLoopFor (50);
    }

    TemporaryHome home;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

TEST_F (HostedEditor, OpensAtTheStoredScaleAndFollowsTheHostWithinItsLimits)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->hasEditor());

    auto window = openWindow (*instance);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getWidth(), 1711);
    EXPECT_EQ (window->getHeight(), 1077);

    // The host asks for sizes; the plug-in's view, which reports itself resizable, holds
    // the aspect and the limits (a view that could not resize would keep 1711 x 1077).
    struct Request
    {
        const char* what;
        int width, height;
        int expectedWidth, expectedHeight;
    };
    const Request requests[] { { "one and a half times", 2567, 1616, 2566, 1616 },
                               { "past the upper limits", 4000, 3000, 2566, 1616 },
                               { "the design size again", 1711, 1077, 1711, 1077 } };
    for (const auto& request : requests)
    {
        window->setSize (request.width, request.height);
        runMessageLoopUntil ([&] { return window->getWidth() == request.expectedWidth
                                          && window->getHeight() == request.expectedHeight; });
        EXPECT_EQ (window->getWidth(), request.expectedWidth) << request.what;
        EXPECT_EQ (window->getHeight(), request.expectedHeight) << request.what;
    }

    window->setSize (300, 200);
    runMessageLoopUntil ([&] { return window->getWidth() >= 856 && window->getHeight() >= 538; });
    EXPECT_GE (window->getWidth(), 856);
    EXPECT_GE (window->getHeight(), 538);
    EXPECT_LE (window->getWidth(), 857);
    EXPECT_NEAR ((double) window->getWidth() / window->getHeight(), 1711.0 / 1077.0, 0.004);

    // The plug-in keeps the last width as its scale (width / 1711): the next window opens
    // at that width, with the height that scale gives (1077 x 2566 / 1711 = 1615.2).
    window->setSize (2567, 1616);
    runMessageLoopFor (100);
    closeWindow (window);
    window = openWindow (*instance);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getWidth(), 2566);
    EXPECT_EQ (window->getHeight(), 1615);
    closeWindow (window);
}

TEST_F (HostedEditor, OpensClosesAndReopensWithTwoInstancesAtOnce)
{
    auto first = makeInstance();
    auto second = makeInstance();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    for (int round = 0; round < 3; ++round)
    {
        auto a = openWindow (*first);
        auto b = openWindow (*second);
        ASSERT_NE (a, nullptr);
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (a->getWidth(), 1711);
        EXPECT_EQ (b->getWidth(), 1711);
        runMessageLoopFor (100);

        // Close them in either order; the remaining one keeps working.
        if (round % 2 == 0)
            closeWindow (a);
        else
            closeWindow (b);
        runMessageLoopFor (80);
        closeWindow (round % 2 == 0 ? b : a);
        EXPECT_EQ (first->getActiveEditor(), nullptr);
        EXPECT_EQ (second->getActiveEditor(), nullptr);
    }

    // An instance released while another still shows its editor.
    auto b = openWindow (*second);
    ASSERT_NE (b, nullptr);
    first.reset();
    runMessageLoopFor (80);
    closeWindow (b);
    second.reset();
}
} // namespace
