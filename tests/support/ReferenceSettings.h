#pragma once

// The reference sounds that the render benchmarks time and the renderer parity
// test compares, so both always measure the same thing.
#include "processor/PluginProcessor.h"
#include "support/Parameters.h"

#include <utility>
#include <vector>

namespace velkhorn::test
{
using ParameterSettings = std::vector<std::pair<const char*, float>>;

/** Every parameter back at its default, then the given plain values, told to the host as automation is. */
inline void applyDefaultsAnd (PluginProcessor& processor, const ParameterSettings& settings)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    for (const auto& [id, value] : settings)
        setPlain (processor, id, value);
}

/** The most expensive sound: seven voices, chorus, widener, knock, drop, a long sub
    release and every modulation depth in use, the LFO fast on the resonance. */
inline ParameterSettings heavySettings()
{
    return {
        { "uniVoices", 7.0f }, { "uniDetune", 25.0f }, { "uniSpread", 100.0f },
        { "chorusOn", 1.0f }, { "chorusStereo", 1.0f }, { "chorusMix", 60.0f }, { "chorusDepth", 80.0f },
        { "haasMs", 12.0f }, { "haasLevel", 80.0f },
        { "knock", 70.0f }, { "grindDrop", 12.0f }, { "subWave", 1.0f }, { "subOct", 1.0f },
        { "subRelOfs", 200.0f }, { "subDrive", 60.0f },
        { "lfoSync", 0.0f }, { "lfoRate", 7.0f }, { "lfoShape", 1.0f },
        { "lfoToPos", 40.0f }, { "lfoToCut", 12.0f }, { "lfoToRes", 30.0f }, { "lfoToDrv", 25.0f },
        { "envToPos", 30.0f }, { "envToCut", 36.0f }, { "envToRes", 20.0f }, { "envToDrv", 30.0f },
        { "wheelToPos", 20.0f }, { "wheelToCut", 12.0f }, { "wheelToRes", 10.0f }, { "wheelToDrv", 20.0f },
        { "res", 70.0f }, { "fltDrive", 18.0f }, { "shapeDrive", 24.0f }, { "shapeBias", 20.0f },
        { "cleanupMode", 0.0f },
    };
}
} // namespace velkhorn::test
