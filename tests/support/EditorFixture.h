// A processor with its editor, built in-process as a host builds them, for the editor
// tests. The editor goes before the processor, as in every host.
#pragma once

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/GuiTestSupport.h"
#include "support/TemporaryHome.h"

#include <memory>

namespace velkhorn::test
{
class EditorFixture
{
public:
    EditorFixture() : processor (std::make_unique<PluginProcessor>()) {}

    ~EditorFixture()
    {
        closeEditor();
        processor.reset();
    }

    /** The editor through the processor, as JUCE's wrappers ask for it. */
    PluginEditor& openEditor()
    {
        closeEditor();
        editor.reset (processor->createEditorIfNeeded());
        auto* pluginEditor = dynamic_cast<PluginEditor*> (editor.get());
        EXPECT_NE (pluginEditor, nullptr);
        return *pluginEditor;
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        if (editor->isOnDesktop())
            editor->removeFromDesktop();
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    PluginEditor* getEditor() const { return dynamic_cast<PluginEditor*> (editor.get()); }

    /** Restores a state whose root carries the given scale, as a host restores a project. */
    void restoreEditorScale (double scale)
    {
        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("editorScale", scale);
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        processor->setStateInformation (changed.getData(), (int) changed.getSize());
    }

    TemporaryHome home;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace velkhorn::test
