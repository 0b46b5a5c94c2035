#include "processor/engine/grind/GrindVoices.h"

#include <cmath>
#include <cstdint>

namespace velkhorn::engine
{
double stepGrindDrop (UnisonVoices& voices, double& dropEnvelope, double& dropPhase,
                      double dropSemitones, double dropCoefficient,
                      double fundamentalHz, double sampleRate) noexcept
{
    const double ratio = std::pow (2.0, dropSemitones * dropEnvelope / 12.0);
    const double excess = (ratio - 1.0) * fundamentalHz / sampleRate;
    dropPhase = fractionalPart (dropPhase + excess);
    for (auto& v : voices)
        v.dropPhase = fractionalPart (v.dropPhase + v.detuneRatio * excess);

    dropEnvelope *= dropCoefficient;
    if (dropEnvelope < 0.0001)
        dropEnvelope = 0.0;
    return ratio;
}

void resetDropPhases (UnisonVoices& voices) noexcept
{
    for (auto& v : voices)
        v.dropPhase = 0.0;
}

void clearVoiceProcessing (UnisonVoices& voices) noexcept
{
    for (auto& v : voices)
        v.clearProcessing();
}
} // namespace velkhorn::engine
