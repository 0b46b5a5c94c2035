// Read access to the editor's private lists and glows for the editor tests; the editor
// names this struct its friend.
#pragma once

#include "editor/PluginEditor.h"

#include <vector>

struct PluginEditorInspector
{
    static const std::vector<Caption>& grindCaptions (const PluginEditor& e) { return e.grindCaptions; }
    static const std::vector<GuideLine>& grindGuides (const PluginEditor& e) { return e.grindGuides; }
    static const std::vector<Caption>& modGroupTitles (const PluginEditor& e) { return e.modGroupTitles; }
    static const std::vector<GuideLine>& modGuides (const PluginEditor& e) { return e.modGuides; }
    static const std::vector<Caption>& matrixColumnHeaders (const PluginEditor& e) { return e.matrixColumnHeaders; }
    static const std::vector<Caption>& matrixRowLabels (const PluginEditor& e) { return e.matrixRowLabels; }
    static juce::Rectangle<int> subGlowArea (const PluginEditor& e) { return e.subGlow.getArea(); }
    static juce::Rectangle<int> grindGlowArea (const PluginEditor& e) { return e.grindGlow.getArea(); }
    static juce::Component& panel (PluginEditor& e) { return e.panel; }
};
