// The editor opens in a real window on the X display (Xvfb in CI), both from the
// processor directly and through the built plug-in as a VST3 host opens it.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

TEST (EditorWindow, OpensOnTheDesktopAndCloses)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display";

    PluginProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);

    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    EXPECT_TRUE (editor->isOnDesktop());
    ASSERT_NE (editor->getPeer(), nullptr);

    // Painting into an image goes through the same code the window's repaint runs.
    auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (snapshot.getWidth(), editor->getWidth());

    editor->removeFromDesktop();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST (EditorWindow, TheHostedPluginOpensItsEditor)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display";

    const auto bundle = juce::File (VELKHORN_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    ASSERT_EQ (types.size(), 1);

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    EXPECT_TRUE (editor->isOnDesktop());
    EXPECT_GT (editor->getWidth(), 0);
    editor.reset();
    instance.reset();
}
} // namespace
