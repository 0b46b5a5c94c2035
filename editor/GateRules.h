#pragma once

#include "ui/Gateable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

/** One gate rule: opens its controls while its predicate holds for any watched value,
    and closes them otherwise. Owned by the editor, which destroys its rules before any
    of their targets. */
struct GateRule
{
    /** One per watched ID that names a parameter, in ID order. */
    std::vector<std::unique_ptr<juce::ParameterAttachment>> attachments;
    /** The last plain value of each watched ID, in ID order; 0 until its first update. */
    std::vector<float> lastValues;
    std::function<bool (float)> isOpen;
    /** Not owned: controls of the editor. */
    std::vector<velkhorn::ui::Gateable*> targets;
};
