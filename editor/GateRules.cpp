// The rules that open and close controls by the values of other parameters: a closed
// control stays in place, dimmed, and ignores the mouse; its parameter keeps working.
#include "editor/GateRules.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

bool PluginEditor::isUnisonOn (float voices) { return voices > 1.5f; }
bool PluginEditor::isDropOn (float semitones) { return semitones > 0.0f; }
bool PluginEditor::isShaperOn (float mixPercent) { return mixPercent > 0.05f; }
bool PluginEditor::isChorusOn (float on) { return on > 0.5f; }
bool PluginEditor::isWidenerOn (float milliseconds) { return milliseconds > 0.005f; }
bool PluginEditor::isCleanupFixed (float mode) { return mode > 0.5f; }
bool PluginEditor::isSubOn (float decibels) { return decibels > -59.95f; }

void PluginEditor::addGateRule (std::vector<juce::String> parameterIds, std::function<bool (float)> isOpen,
                                std::vector<velkhorn::ui::Gateable*> targets)
{
    auto* rule = gateRules.add (std::make_unique<GateRule>());
    rule->isOpen = std::move (isOpen);
    rule->targets = std::move (targets);
    rule->lastValues.assign (parameterIds.size(), 0.0f);

    auto& tree = processor.getParameterTree();
    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (auto* parameter = tree.getParameter (parameterIds[i]))
            rule->attachments.push_back (std::make_unique<juce::ParameterAttachment> (
                *parameter, [this, rule, i] (float value) { onGateValue (*rule, i, value); }, nullptr));

    // The targets take their state now, before the editor is first shown, so nothing fades.
    for (auto& attachment : rule->attachments)
        attachment->sendInitialUpdate();
}

void PluginEditor::onGateValue (GateRule& rule, size_t index, float value)
{
    rule.lastValues[index] = value;

    // Open while the predicate holds for any watched value.
    bool open = false;
    for (const auto watched : rule.lastValues)
    {
        if (rule.isOpen (watched))
        {
            open = true;
            break;
        }
    }

    for (auto* target : rule.targets)
        if (target != nullptr)
            target->setGateOpen (open);
}

void PluginEditor::buildGateRules()
{
    addGateRule ({ "uniVoices" }, isUnisonOn, { uniDetuneKnob, uniSpreadKnob });
    addGateRule ({ "grindDrop" }, isDropOn, { grindDropMsKnob });
    addGateRule ({ "shapeMix" }, isShaperOn, { shapeFlavorControl, shapeDriveKnob, shapeBiasKnob });
    addGateRule ({ "chorusOn" }, isChorusOn, { chorusRateKnob, chorusDepthKnob, chorusMixKnob, chorusStereoSwitch });
    addGateRule ({ "haasMs" }, isWidenerOn, { haasLevelKnob });
    addGateRule ({ "cleanupMode" }, isCleanupFixed, { cleanupHzKnob });
    addGateRule ({ "subLevel" }, isSubOn, subGateTargets);
}
