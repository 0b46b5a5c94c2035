// Stand-ins for the widgets the editor holds but that do not exist yet: each keeps its
// member's place, name and order in the editor. A widget's line goes when its own class
// arrives (its header is then included in its place).
#pragma once

#include "ui/Gateable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velkhorn::ui
{
struct WaveGlow
{
    WaveGlow (juce::Colour colourToUse, float strengthToUse) : colour (colourToUse), strength (strengthToUse) {}

    juce::Colour colour;
    float strength;
};

using TitleReadout = juce::Component;
using SpectrumMeter = juce::Component;
using CorrelationMeter = juce::Component;
using NoteLoudnessMeter = juce::Component;
} // namespace velkhorn::ui
